#include "roadmap/dirtree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/memory.h"

namespace {

/// The tree's first block: a small list takes no more.
constexpr std::size_t first_block_size = 64 * 1024;

/// One entry of the index of children: a child and the hash of its
/// directory and its name.
struct Slot {
  DirNode* node = nullptr;  ///< null: free
  std::uint64_t hash = 0;
};

}  // namespace

/// What the root keeps for its tree.
///
/// Every node below the root is filed in one index by its directory and
/// its name, so that finding a child costs the same whether the directory
/// holds three subdirectories or a million: no width of tree makes the
/// insertion of a list slower than linear.
///
/// A board lists a directory's subdirectories right behind it, so a path
/// mostly shares all but its last component with the path before it; the
/// insertion starts below the deepest directory that the two share, found
/// by comparing their texts, and looks up only the components after it.
struct TreeStore {
  // Nodes and texts lie in blocks, one allocation for many. The first is
  // small and each next one twice the last, up to a huge page: a small
  // list touches little memory, a large one takes huge pages. A node made
  // there is never destroyed: it owns nothing.
  std::vector<Block> blocks;
  std::size_t block_size = first_block_size;
  char* room_at = nullptr;
  std::size_t room_left = 0;

  /// Open addressing with linear probing; a power of two in size, at most
  /// half full, doubled when it would be fuller.
  std::vector<Slot, BlockAllocator<Slot>> slots = std::vector<Slot, BlockAllocator<Slot>>(1024);
  std::size_t filed = 0;

  /// One component of a path: where it ends, and the node it names.
  struct Level {
    std::size_t end;
    DirNode* node;
  };
  /// The last insertion: the node it started below, its path, and its levels.
  const DirNode* last_start = nullptr;
  std::string last_path;
  std::vector<Level> last_levels;
};

namespace {

/// The hash of a name is built a byte at a time as its component is read
/// (FNV-1a), so that a path is passed over once.
constexpr std::uint64_t name_hash_start = 0xcbf29ce484222325u;
constexpr std::uint64_t add_to_name_hash(std::uint64_t hash, char byte) {
  return (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
}

/// Where the child of `dir` whose name hashes to `name_hash` is filed: the
/// hash of both.
std::uint64_t hash_of(const DirNode& dir, std::uint64_t name_hash) {
  std::uint64_t hash = name_hash ^ reinterpret_cast<std::uintptr_t>(&dir) * 0x9e3779b97f4a7c15u;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdu;
  return hash ^ (hash >> 33);
}

/// The child of `dir` named `name`, whose hash_of is `hash`, or null.
DirNode* find_child(const TreeStore& store, const DirNode& dir, std::string_view name,
                    std::uint64_t hash) {
  const std::size_t mask = store.slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = store.slots[i];
    if (!slot.node) return nullptr;
    if (slot.hash == hash && slot.node->directory == &dir && slot.node->name == name)
      return slot.node;
  }
}

void file_child(std::vector<Slot, BlockAllocator<Slot>>& slots, const Slot& entry) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = entry.hash & mask;
  while (slots[i].node) i = (i + 1) & mask;
  slots[i] = entry;
}

void grow_index(TreeStore& store) {
  std::vector<Slot, BlockAllocator<Slot>> slots(store.slots.size() * 2);
  for (const Slot& slot : store.slots)
    if (slot.node) file_child(slots, slot);
  store.slots = std::move(slots);
}

/// Room for `size` bytes in the tree's blocks, at a multiple of eight.
char* take_room(TreeStore& store, std::size_t size) {
  size = (size + 7) & ~std::size_t{7};
  if (size > store.room_left) {
    if (size > store.block_size / 4) {
      // A long text takes a block of its own; the open block stays open.
      store.blocks.push_back(allocate_block(size));
      return reinterpret_cast<char*>(store.blocks.back().get());
    }
    store.blocks.push_back(allocate_block(store.block_size));
    store.room_at = reinterpret_cast<char*>(store.blocks.back().get());
    store.room_left = store.block_size;
    if (store.block_size < huge_page_size) store.block_size *= 2;
  }
  char* at = store.room_at;
  store.room_at += size;
  store.room_left -= size;
  return at;
}

/// A copy of `text` in the tree's blocks.
std::string_view keep_text(TreeStore& store, std::string_view text) {
  if (text.empty()) return "";  // no bytes, but a description
  char* at = take_room(store, text.size());
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

/// Makes a child of `dir` named `name` at the end of its chain and files
/// it in the index; the caller knows that `dir` has no child of that name.
DirNode& add_child(TreeStore& store, DirNode& dir, std::string_view name, std::uint64_t hash,
                   const std::optional<std::string_view>& description) {
  // The name lies right behind the node: a search that reaches the node
  // finds the name's bytes in the same stretch of memory.
  char* room = take_room(store, sizeof(DirNode) + name.size());
  DirNode& child = *new (room) DirNode;
  char* name_at = room + sizeof(DirNode);
  if (!name.empty()) std::memcpy(name_at, name.data(), name.size());
  child.name = {name_at, name.size()};
  if (description) child.description = *description;
  child.directory = &dir;
  if (dir.last_child) {
    dir.last_child->next_sibling = &child;
    child.parent = dir.last_child;
  } else {
    dir.first_child = &child;
    child.parent = &dir;
  }
  dir.last_child = &child;
  if (2 * (store.filed + 1) > store.slots.size()) grow_index(store);
  file_child(store.slots, {&child, hash});
  ++store.filed;
  return child;
}

/// The root of the tree that `node` belongs to. The program inserts below
/// the root itself; from any other node the back links lead up to it.
template <typename Node>
Node& root_of(Node& node) {
  Node* root = &node;
  while (root->parent) root = root->parent;
  return *root;
}

}  // namespace

DirNode::DirNode() = default;
DirNode::~DirNode() = default;

DirNode& init_root_node(DirNode& node) {
  node.name = "/";
  node.description = {};
  node.parent = node.first_child = node.next_sibling = node.last_child = node.directory = nullptr;
  node.store = std::make_unique<TreeStore>();
  return node;
}

namespace {

/// The component after the separator at `at`: its name, and that name's
/// hash. It ends at the next "/" or at the end of the path; a path's first
/// byte separates whatever it is.
struct Component {
  std::string_view name;
  std::uint64_t name_hash;
};

Component read_component(std::string_view path, std::size_t at) {
  std::uint64_t hash = name_hash_start;
  std::size_t end = at + 1;
  for (; end < path.size() && path[end] != '/'; ++end) hash = add_to_name_hash(hash, path[end]);
  return {path.substr(at + 1, end - at - 1), hash};
}

}  // namespace

DirNode& insert_virtual_path(DirNode& node, std::string_view path,
                             const std::optional<std::string_view>& description) {
  if (path.empty()) return node;
  TreeStore& store = *root_of(node).store;
  std::vector<TreeStore::Level>& levels = store.last_levels;
  if (store.last_start != &node) {
    levels.clear();
    store.last_start = &node;
  }

  // The levels of the last path that this one shares name the same nodes
  // again: those whose components end before the first byte where the two
  // paths differ (from their second byte on, as the first separates
  // whatever it is), and the one that ends there if this path's component
  // ends there too.
  const std::string_view last = store.last_path;
  const std::size_t common = std::min(path.size(), last.size());
  std::size_t same = 1;
  while (same < common && path[same] == last[same]) ++same;
  std::size_t level = 0;
  while (level < levels.size() && levels[level].end < same) ++level;
  if (level < levels.size() && levels[level].end == same &&
      (same == path.size() || path[same] == '/'))
    ++level;
  DirNode* dir = level == 0 ? &node : levels[level - 1].node;
  std::size_t at = level == 0 ? 0 : levels[level - 1].end;  // the separator before the component
  // The path is the last one or leads to one of its directories, and the
  // last path's levels stay.
  if (at == path.size()) return *dir;
  levels.resize(level);
  store.last_path.assign(path);

  // Every node that this insertion makes shares one copy of the description.
  std::optional<std::string_view> kept;
  while (at < path.size()) {
    const Component component = read_component(path, at);
    const std::uint64_t hash = hash_of(*dir, component.name_hash);
    DirNode* child = dir->first_child ? find_child(store, *dir, component.name, hash) : nullptr;
    if (!child) {
      if (description && !kept) kept = keep_text(store, *description);
      child = &add_child(store, *dir, component.name, hash, kept);
    }
    at += 1 + component.name.size();
    levels.push_back({at, child});
    dir = child;
  }
  return *dir;
}

DirNode* find_virtual_path(const DirNode& root, std::string_view path) {
  if (path.empty() || !root.first_child) return nullptr;
  const TreeStore& store = *root_of(root).store;  // a node with children has one
  const DirNode* dir = &root;
  DirNode* found = nullptr;  // a path that is not empty has a component
  for (std::size_t at = 0; at < path.size();) {
    const Component component = read_component(path, at);
    found = find_child(store, *dir, component.name, hash_of(*dir, component.name_hash));
    if (!found) return nullptr;
    dir = found;
    at += 1 + component.name.size();
  }
  return found;
}

void rename_node(DirNode& node, std::string_view name) {
  node.name = keep_text(*root_of(node).store, name);
}
