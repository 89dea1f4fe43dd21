// Large blocks on POSIX systems: transparent huge pages on request.
#include "platform/memory.h"

#include <sys/mman.h>

LargeBlock allocate_large_block(std::size_t size) {
  size = (size + huge_page_size - 1) / huge_page_size * huge_page_size;
  LargeBlock block(
      static_cast<std::byte*>(::operator new (size, std::align_val_t{huge_page_size})));
#ifdef MADV_HUGEPAGE
  // Only a hint: where the system has no huge pages to give, or does not
  // know the advice, the block stays in small pages and works the same, so
  // a failure is not reported.
  (void)madvise(block.get(), size, MADV_HUGEPAGE);
#endif
  return block;
}
