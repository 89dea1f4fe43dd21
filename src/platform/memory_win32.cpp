// Blocks on Windows: its large pages need a privilege that a user's
// program lacks, so every block is a plain aligned allocation.
#include "platform/memory.h"

Block allocate_block(std::size_t size) {
  if (size >= huge_page_size) size = (size + huge_page_size - 1) / huge_page_size * huge_page_size;
  const std::align_val_t alignment = block_alignment(size);
  return Block(static_cast<std::byte*>(::operator new(size, alignment)), {alignment});
}
