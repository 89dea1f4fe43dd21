// Large blocks of memory that the program fills over a whole run: the
// tree's nodes and texts, the table of paths. Touched page by page, a
// block of small pages costs one fault per page and one translation entry
// per page in every later access; where the system offers huge pages, the
// blocks ask for them.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

/// The size and alignment of a huge page: the blocks come in multiples of it.
inline constexpr std::size_t huge_page_size = std::size_t{2} << 20;

/// Gives back a block of allocate_large_block.
struct LargeBlockDelete {
  void operator()(std::byte* bytes) const noexcept {
    ::operator delete (bytes, std::align_val_t{huge_page_size});
  }
};
using LargeBlock = std::unique_ptr<std::byte[], LargeBlockDelete>;

/// A block of at least `size` bytes (a multiple of huge_page_size), aligned
/// to huge_page_size, whose bytes are undefined; the system is asked to back
/// it with huge pages where it can. Running out of memory ends the program
/// as every allocation does.
LargeBlock allocate_large_block(std::size_t size);

/// An allocator for containers that grow large, such as a hash table's
/// slots: allocations of a huge page or more come from huge pages.
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n * sizeof(T) < huge_page_size) return std::allocator<T>().allocate(n);
    return reinterpret_cast<T*>(allocate_large_block(n * sizeof(T)).release());
  }
  void deallocate(T* items, std::size_t n) noexcept {
    if (n * sizeof(T) < huge_page_size) return std::allocator<T>().deallocate(items, n);
    LargeBlockDelete()(reinterpret_cast<std::byte*>(items));
  }
  /// An item made without a value is left as default-initialized, which
  /// leaves a number or a pointer undefined: an array that is filled before
  /// it is read need not first be set to zeros.
  template <typename U>
  void construct(U* item) noexcept(noexcept(::new (static_cast<void*>(item)) U)) {
    ::new (static_cast<void*>(item)) U;
  }
  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};
