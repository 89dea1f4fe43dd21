// Blocks of memory that the program fills over a whole run: the tree's
// nodes and texts, the index of children. A small list touches little: a
// block below huge_page_size is a plain allocation. Touched page by page, a
// large block of small pages costs one fault per page and one translation
// entry per page in every later access; where the system offers huge
// pages, a block of huge_page_size or more asks for them.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

/// The size of a huge page: large blocks come in multiples of it.
inline constexpr std::size_t huge_page_size = std::size_t{2} << 20;

/// The alignment of a block of `size` bytes: a huge page's from
/// huge_page_size on, else what any object needs.
inline std::align_val_t block_alignment(std::size_t size) {
  return std::align_val_t{size < huge_page_size ? alignof(std::max_align_t) : huge_page_size};
}

/// Gives back a block of allocate_block, by the alignment it was made with.
struct BlockDelete {
  std::align_val_t alignment = block_alignment(0);
  void operator()(std::byte* bytes) const noexcept { ::operator delete(bytes, alignment); }
};
using Block = std::unique_ptr<std::byte[], BlockDelete>;

/// A block of at least `size` bytes, aligned for any object, whose bytes
/// are undefined. From huge_page_size on, the size is rounded up to a
/// multiple of it, the block is aligned to it and the system is asked to
/// back it with huge pages where it can. Running out of memory ends the
/// program as every allocation does.
Block allocate_block(std::size_t size);

/// An allocator for containers that grow large, such as a hash table's
/// slots: their storage comes from allocate_block.
template <typename T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <typename U>
  BlockAllocator(const BlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    return reinterpret_cast<T*>(allocate_block(n * sizeof(T)).release());
  }
  void deallocate(T* items, std::size_t n) noexcept {
    ::operator delete(items, block_alignment(n * sizeof(T)));
  }
  template <typename U>
  bool operator==(const BlockAllocator<U>&) const noexcept {
    return true;
  }
};
