// Blocks on POSIX systems: transparent huge pages on request.
#include "platform/memory.h"

#include <sys/mman.h>

Block allocate_block(std::size_t size) {
  if (size >= huge_page_size) size = (size + huge_page_size - 1) / huge_page_size * huge_page_size;
  const std::align_val_t alignment = block_alignment(size);
  Block block(static_cast<std::byte*>(::operator new(size, alignment)), {alignment});
#ifdef MADV_HUGEPAGE
  // Only a hint: where the system has no huge pages to give, or does not
  // know the advice, the block stays in small pages and works the same, so
  // a failure is not reported.
  if (size >= huge_page_size) (void)madvise(block.get(), size, MADV_HUGEPAGE);
#endif
  return block;
}
