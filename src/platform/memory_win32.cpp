// Large blocks on Windows: its large pages need a privilege that a user's
// program lacks, so the blocks are plain aligned allocations.
#include "platform/memory.h"

LargeBlock allocate_large_block(std::size_t size) {
  size = (size + huge_page_size - 1) / huge_page_size * huge_page_size;
  return LargeBlock(
      static_cast<std::byte*>(::operator new (size, std::align_val_t{huge_page_size})));
}
