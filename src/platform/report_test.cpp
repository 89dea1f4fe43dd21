// Reports on standard error, and the end of the program when memory runs
// out.
#include "platform/report.h"
#include "platform/sanitizer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

namespace {

TEST(OutOfMemoryDeathTest, EndsTheProgramWithExitCodeThreeAndOneReport) {
#ifdef TVK_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer ends an allocation this large itself";
#else
  // A 32-bit address space has no size that surely fails at once; the
  // end-to-end machine test runs such a program out of memory instead.
  if constexpr (sizeof(std::size_t) < 8) GTEST_SKIP() << "a 32-bit address space";
  // The death test's child is a fork, not a new start of the test program:
  // under qemu-user the test program cannot be started again directly.
  // (Windows starts it again its own way.)
  // 256 TiB: more than a 64-bit process's address space holds, so the
  // allocation fails at once (a smaller one keeps wine searching for
  // seconds) instead of exhausting the machine.
  constexpr std::size_t huge = std::size_t{1} << (sizeof(std::size_t) < 8 ? 0 : 48);
  EXPECT_EXIT(
      {
        install_out_of_memory_handler();
        volatile char* block = new char[huge];
        block[0] = 1;
      },
      ::testing::ExitedWithCode(3), "^tvk: out of memory\r?\n$");
#endif
}

}  // namespace
