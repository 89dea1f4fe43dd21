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
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 256 TiB: more than a 64-bit process's address space holds, so the
  // allocation fails at once (a smaller one keeps wine searching for
  // seconds) instead of exhausting the machine.
  EXPECT_EXIT(
      {
        install_out_of_memory_handler();
        volatile char* block = new char[std::size_t{1} << 48];
        block[0] = 1;
      },
      ::testing::ExitedWithCode(3), "^tvk: out of memory\r?\n$");
#endif
}

}  // namespace
