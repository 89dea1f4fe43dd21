#include "roadmap/dirtree.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <vector>

#include "platform/memory.h"
#include "roadmap/hash_bytes.h"
#include "roadmap/short_bytes.h"

/// Built for a directory when a search passes more than index_threshold
/// children along its chain; from then on it is kept up to date by every
/// insertion below that directory. A directory whose children are only
/// added, never searched, does without. An open-addressing table of the
/// children by a hash of their names: one block of slots instead of one
/// allocation per child, and a probe rarely touches a child other than the
/// one it looks for.
struct ChildIndex {
  // Two arrays of the same size, a power of two, at most three quarters
  // full: the hash of each slot's child (0: free), and the child. A probe
  // reads the four bytes of a hash per slot, and a node only where the
  // hash is the one it looks for; twelve bytes a slot, so the index of a
  // directory of a thousand children takes 24 KB.
  //
  // A flat list's root takes an index of tens of megabytes, probed at
  // random: arrays of a huge page or more lie in huge pages, where one
  // translation entry covers what takes hundreds of small pages, and the
  // index faults in a few times instead of thousands.
  std::vector<std::uint32_t, LargeBlockAllocator<std::uint32_t>> hashes;
  std::vector<DirNode*, LargeBlockAllocator<DirNode*>> nodes;
  std::size_t count = 0;
  bool large = false;  ///< has as many slots as large_index_slots at least
  /// The slots were given back once, when insertion left the directory (no
  /// slots while none are made again): made again, they are kept for good.
  bool given_back = false;

  ChildIndex() = default;
  ChildIndex(const ChildIndex&) = delete;
  ChildIndex& operator=(const ChildIndex&) = delete;
  ~ChildIndex();
};

namespace {

/// A megabyte of slots: more than a core's own cache holds.
constexpr std::size_t large_index_slots =
    (std::size_t{1} << 20) / (sizeof(std::uint32_t) + sizeof(DirNode*));

constexpr std::size_t index_threshold = 8;

/// The index of the children of `dir` while it has slots, else null.
[[gnu::always_inline]] inline ChildIndex* live_index(const DirNode& dir) {
  ChildIndex* index = dir.child_index.get();
  return index && !index->hashes.empty() ? index : nullptr;
}

/// A hash of a directory name, never 0.
///
/// This and the other steps of looking for a child and making one (the
/// probe of an index, the search, the new node, its link and its slot) are
/// always inline where a child is looked for or made: a few dozen
/// instructions each, for which a call and its saved registers cost a
/// third as much again, and left to itself the compiler keeps some apart.
[[gnu::always_inline]] inline std::uint32_t name_hash(std::string_view name) {
  std::uint64_t tail;
  std::uint64_t hash = mix_words(name.size(), name, tail);
  hash = (hash ^ tail) * hash_factor;
  const auto folded = static_cast<std::uint32_t>(hash ^ (hash >> 32));
  return folded ? folded : 1;
}

/// The slot that holds the child named `name`, or the free slot where it
/// would go.
[[gnu::always_inline]] inline std::size_t find_slot(const ChildIndex& index,
                                                    std::string_view name, std::uint32_t hash) {
  const std::size_t mask = index.hashes.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t there = index.hashes[i];
    if (!there || (there == hash && same_bytes(index.nodes[i]->name, name))) return i;
  }
}

/// Moves the children of `index` into `size` slots, a power of two.
void resize_index(ChildIndex& index, std::size_t size) {
  auto old_hashes = std::move(index.hashes);
  auto old_nodes = std::move(index.nodes);
  index.hashes.assign(size, 0);
  // A slot's node is read only where its hash is set: it is not cleared.
  index.nodes.clear();
  index.nodes.resize(size);
  if (!index.large && size >= large_index_slots) {
    index.large = true;
    ++large_child_indexes;
  }
  // The names differ, so each goes to the first free slot from its own.
  for (std::size_t j = 0; j < old_hashes.size(); ++j) {
    if (!old_hashes[j]) continue;
    std::size_t i = old_hashes[j] & (size - 1);
    while (index.hashes[i]) i = (i + 1) & (size - 1);
    index.hashes[i] = old_hashes[j];
    index.nodes[i] = old_nodes[j];
  }
}

/// Whether `count` children fill an index of `size` slots more than it
/// may be filled.
bool index_too_full(std::size_t count, std::size_t size) { return 4 * count > 3 * size; }

/// No slot known: the index is probed for one.
constexpr std::size_t unknown_slot = SIZE_MAX;

/// Files `child`, whose name no other child has and hashes to `hash`, in
/// the index; `slot` is the free slot a search for the name just ended
/// at, or unknown_slot.
[[gnu::always_inline]] inline void add_to_index(ChildIndex& index, DirNode* child,
                                                std::uint32_t hash,
                                                std::size_t slot = unknown_slot) {
  if (index_too_full(index.count + 1, index.hashes.size())) {
    // Four times the slots at each step up to 2,048 (24 KB), twice from
    // there: a board's directories of a thousand children grow in three
    // steps instead of six, each allocating, filling and freeing arrays,
    // and a larger index, which its probes reach all over, still holds
    // no more than twice the slots it needs.
    const std::size_t size = index.hashes.size();
    resize_index(index, size == 0 ? 32 : size < 2048 ? 4 * size : 2 * size);
    slot = unknown_slot;  // the children have moved
  }
  if (slot == unknown_slot) slot = find_slot(index, child->name, hash);
  index.hashes[slot] = hash;
  index.nodes[slot] = child;
  ++index.count;
}

}  // namespace

/// None, which is so for most lists, until an index grows large.
std::size_t large_child_indexes = 0;

ChildIndex::~ChildIndex() {
  if (large) --large_child_indexes;
}

namespace {

#if defined(__has_feature)
#define TVK_HAS_FEATURE(x) __has_feature(x)
#else
#define TVK_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || TVK_HAS_FEATURE(address_sanitizer)
constexpr bool use_pool = false;
#else
constexpr bool use_pool = true;
#endif

/// Where nodes and the bytes of their names and descriptions come from. A
/// list of a million lines makes most of a million nodes, and taking each
/// node and each copy from the general allocator, and giving it back at the
/// end, costs as much as the rest of its insertion. Nodes and copies are
/// laid one after another into large blocks instead, in the order they are
/// made, so that a node lies beside the copies of the line that made it: a
/// list in no order reaches a directory and its path, to compare it, and
/// the writer reaches a node and its texts, in one stretch of memory rather
/// than in two far apart. A freed node's room goes to the next new node.
/// The blocks are huge pages where the system has them: a tree of a
/// million nodes would otherwise cost tens of thousands of page faults. The
/// blocks go back when the last node is gone. The program has one thread.
/// Under AddressSanitizer every node and every copy comes from the general
/// allocator, so that the sanitizer still watches each one.
struct NodePool {
  union Slot {
    Slot* next_free;
    alignas(DirNode) unsigned char bytes[sizeof(DirNode)];
  };
  static constexpr std::size_t block_size = huge_page_size;
  std::vector<LargeBlock> blocks;
  std::vector<std::unique_ptr<char[]>> sanitized_texts;  // one per copy, under the sanitizer
};

/// The pool's blocks. Never destroyed, so that a node freed while the
/// program exits still finds them; reached only when a block is added or
/// the last node goes, and for every copy under the sanitizer.
NodePool& node_pool() {
  static NodePool* pool = new NodePool;
  return *pool;
}

/// Where the pool's next room lies, and its nodes freed and alive: plain
/// words, made before the program starts and never destroyed, so that
/// each of the million takes of room reads them without first asking
/// whether the pool exists.
struct PoolCursor {
  char* free = nullptr;  // the unused end of the last block
  std::size_t left = 0;
  NodePool::Slot* free_slots = nullptr;
  std::size_t live = 0;
};
constinit PoolCursor cursor;

/// Starts a new block of the pool with room for at least `size` bytes.
/// Apart from the path taken a few times a run, so that each of the
/// million takes of room costs a few instructions without a call.
[[gnu::noinline]] void add_block(std::size_t size) {
  NodePool& pool = node_pool();
  const std::size_t block = std::max(NodePool::block_size, size);
  pool.blocks.push_back(allocate_large_block(block));
  cursor.free = reinterpret_cast<char*>(pool.blocks.back().get());
  cursor.left = block;
}

/// Room for `size` bytes at a multiple of `align` (a power of two) in the
/// pool's blocks, never null.
inline char* take_room(std::size_t size, std::size_t align) {
  std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(cursor.free)) & (align - 1);
  if (!cursor.free || pad + size > cursor.left) {
    add_block(size);
    pad = 0;  // a block starts at a huge page
  }
  char* room = cursor.free + pad;
  cursor.free += pad + size;
  cursor.left -= pad + size;
  return room;
}

/// Room for `size` bytes, never null, which lives as long as the nodes made
/// by insertion.
char* take_text_room(std::size_t size) {
  if (!use_pool) {
    NodePool& pool = node_pool();
    pool.sanitized_texts.push_back(std::make_unique_for_overwrite<char[]>(size));
    return pool.sanitized_texts.back().get();
  }
  return take_room(size, 1);
}

/// A copy of `name` in `room`, which has room for it.
[[gnu::always_inline]] inline std::string_view copy_name(char* room, std::string_view name) {
  copy_bytes(room, name.data(), name.size());
  return {room, name.size()};
}

/// A node's own copy of a name.
std::string_view keep_name(std::string_view name) {
  return copy_name(take_text_room(name.size()), name);
}

}  // namespace

[[gnu::always_inline]] inline std::size_t NodeText::kept_size(std::size_t size) {
  std::size_t digits = 1;  // of the length, seven bits each
  for (std::size_t rest = size; rest >= 0x80; rest >>= 7) ++digits;
  return digits + size;
}

[[gnu::always_inline]] inline NodeText NodeText::keep_at(char* room, std::string_view text) {
  char* at = room;
  std::size_t rest = text.size();
  for (; rest >= 0x80; rest >>= 7) *at++ = static_cast<char>((rest & 0x7f) | 0x80);
  *at++ = static_cast<char>(rest);
  copy_bytes(at, text.data(), text.size());
  NodeText kept;
  kept.kept_ = room;
  return kept;
}

NodeText NodeText::keep(std::string_view text) {
  return keep_at(take_text_room(kept_size(text.size())), text);
}

void* DirNode::operator new(std::size_t size) {
  if (!use_pool || size != sizeof(DirNode)) {
    ++cursor.live;
    return ::operator new(size);
  }
  void* room;
  if (NodePool::Slot* slot = cursor.free_slots) {
    cursor.free_slots = slot->next_free;
    room = slot;
  } else {
    room = take_room(sizeof(NodePool::Slot), alignof(NodePool::Slot));
  }
  ++cursor.live;
  return room;
}

void* DirNode::operator new(std::size_t, PooledRoom room) {
  ++cursor.live;
  return room.room;
}

void DirNode::operator delete(void* node, std::size_t size) noexcept {
  if (!use_pool || size != sizeof(DirNode)) {
    ::operator delete(node);
  } else {
    auto* slot = static_cast<NodePool::Slot*>(node);
    slot->next_free = cursor.free_slots;
    cursor.free_slots = slot;
  }
  if (--cursor.live == 0) {
    NodePool& pool = node_pool();
    pool.blocks.clear();
    pool.sanitized_texts.clear();
    cursor = PoolCursor{};
  }
}

void DirNode::operator delete(void*, PooledRoom) noexcept {
  // Only when the constructor fails, which it cannot: the room stays in
  // its block, as the copies do.
  --cursor.live;
}

DirNode::DirNode() = default;

DirNode::~DirNode() {
  // Move every descendant into a flat list first; each then dies with no
  // children and no siblings of its own. A node's first child is taken
  // before its next sibling: depth first, in the order the nodes were made
  // and lie in memory, and the list holds one sibling per level at most.
  std::vector<std::unique_ptr<DirNode>> pending;
  if (next_sibling) pending.push_back(std::move(next_sibling));
  if (first_child) pending.push_back(std::move(first_child));
  while (!pending.empty()) {
    std::unique_ptr<DirNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->next_sibling) pending.push_back(std::move(node->next_sibling));
    if (node->first_child) pending.push_back(std::move(node->first_child));
  }
}

DirNode& init_root_node(DirNode& node) {
  node.name = "/";
  node.description.reset();
  node.parent = nullptr;
  node.first_child.reset();
  node.next_sibling.reset();
  node.last_child = nullptr;
  node.child_index.reset();
  return node;
}

namespace {

/// A node's own copy of `description`, or none.
NodeText kept_description(const std::optional<std::string_view>& description) {
  return description ? NodeText::keep(*description) : NodeText();
}

/// What a search of a directory's children found: the child, or null;
/// `hash` is the name's hash and `slot` the index's slot where the search
/// ended when the directory has an index, `passed` the number of children
/// passed along a chain without one.
struct ChildSearch {
  DirNode* found = nullptr;
  std::uint32_t hash = 0;
  std::size_t slot = unknown_slot;
  std::size_t passed = 0;
};

/// The one search of a directory's children: through the index of a wide
/// directory, else along the chain.
[[gnu::always_inline]] inline ChildSearch search_children(const DirNode& dir,
                                                          std::string_view name) {
  ChildSearch search;
  if (const ChildIndex* index = live_index(dir)) {
    search.hash = name_hash(name);
    search.slot = find_slot(*index, name, search.hash);
    // A free slot holds no node: a new name, the most common search of a
    // board's wide directory, then ends without reading the array of nodes,
    // whose slot is seldom in the cache.
    if (index->hashes[search.slot]) search.found = index->nodes[search.slot];
    return search;
  }
  for (DirNode* child = dir.first_child.get(); child; child = child->next_sibling.get()) {
    if (same_bytes(child->name, name)) {
      search.found = child;
      return search;
    }
    ++search.passed;
  }
  return search;
}

/// A new node named by a copy of `name`, with a copy of `description`.
/// From the pool, the node and the two copies come in one take of room,
/// the copies right behind the node.
[[gnu::always_inline]] inline std::unique_ptr<DirNode> new_node(
    std::string_view name, const std::optional<std::string_view>& description) {
  if (!use_pool) {
    auto node = std::make_unique<DirNode>();
    node->name = keep_name(name);
    node->description = kept_description(description);
    return node;
  }
  const std::size_t text_size = description ? NodeText::kept_size(description->size()) : 0;
  char* room =
      take_room(sizeof(NodePool::Slot) + name.size() + text_size, alignof(NodePool::Slot));
  std::unique_ptr<DirNode> node(new (DirNode::PooledRoom{room}) DirNode);
  char* texts = room + sizeof(NodePool::Slot);
  node->name = copy_name(texts, name);
  if (description) node->description = NodeText::keep_at(texts + name.size(), *description);
  return node;
}

/// A new node named `name` itself, whose bytes live as long as the tree,
/// with `description` itself.
std::unique_ptr<DirNode> new_kept_node(std::string_view name, NodeText description) {
  auto node = std::make_unique<DirNode>();
  node->name = name;
  node->description = description;
  return node;
}

/// Links `node`, a new child with its name and description, at the end of
/// the chain of `dir`, and files it in the directory's index; `hash` and
/// `slot` are what a search of the directory's index for the name gave,
/// when the caller has searched it, else 0 and unknown_slot.
[[gnu::always_inline]] inline DirNode& link_child(DirNode& dir, std::unique_ptr<DirNode> node,
                                                  std::uint32_t hash,
                                                  std::size_t slot = unknown_slot) {
  DirNode* added = node.get();
  if (DirNode* last = dir.last_child) {
    node->parent = last;
    last->next_sibling = std::move(node);
  } else {
    node->parent = &dir;
    dir.first_child = std::move(node);
  }
  dir.last_child = added;

  if (ChildIndex* index = live_index(dir))
    add_to_index(*index, added, hash ? hash : name_hash(added->name), slot);
  return *added;
}

}  // namespace

DirNode& child_named(DirNode& dir, std::string_view name,
                     const std::optional<std::string_view>& description, bool& made) {
  ChildSearch search = search_children(dir, name);
  if (search.passed > index_threshold) {
    // A long chain: from now on the directory's children are probed for.
    // An index given back is made again in its place, and kept.
    if (!dir.child_index) dir.child_index = std::make_unique<ChildIndex>();
    for (DirNode* child = dir.first_child.get(); child; child = child->next_sibling.get())
      add_to_index(*dir.child_index, child, name_hash(child->name));
  }
  made = !search.found;
  if (search.found) return *search.found;
  return link_child(dir, new_node(name, description), search.hash, search.slot);
}

DirNode& add_child(DirNode& dir, std::string_view name,
                   const std::optional<std::string_view>& description) {
  return link_child(dir, new_node(name, description), 0);
}

char* keep_tree_bytes(std::size_t size) { return take_text_room(size); }

DirNode& add_kept_child(DirNode& dir, std::string_view name, NodeText description) {
  return link_child(dir, new_kept_node(name, description), 0);
}

namespace {

/// The component that starts after the separator at `sep`, and the position
/// of the "/" that ends it (npos at the end of the path).
std::string_view next_component(std::string_view path, std::size_t sep, std::size_t& end) {
  end = path.find('/', sep + 1);
  return path.substr(sep + 1, end == std::string_view::npos ? std::string_view::npos
                                                            : end - sep - 1);
}

}  // namespace

bool has_large_child_index(const DirNode& dir) {
  return dir.child_index && dir.child_index->large;
}

std::size_t indexed_children(const DirNode& dir) {
  return dir.child_index ? dir.child_index->count : 0;
}

void give_back_child_index(DirNode& dir) {
  ChildIndex& index = *dir.child_index;
  if (index.given_back) return;
  index.given_back = true;
  // Swapped with empty arrays, which frees them: clear() would keep them.
  decltype(index.hashes)().swap(index.hashes);
  decltype(index.nodes)().swap(index.nodes);
  index.count = 0;
  if (index.large) {
    index.large = false;
    --large_child_indexes;
  }
}

void expect_children(DirNode& dir, std::size_t count) {
  ChildIndex* index = live_index(dir);
  if (!index || !index_too_full(count, index->hashes.size())) return;
  std::size_t size = index->hashes.size();
  while (index_too_full(count, size)) size *= 2;
  resize_index(*index, size);
}

void fetch_child_slot(const DirNode& dir, std::string_view name) {
  if (const ChildIndex* index = live_index(dir)) {
    // The node's slot too: a new child is filed there.
    const std::size_t slot = name_hash(name) & (index->hashes.size() - 1);
    __builtin_prefetch(&index->hashes[slot]);
    __builtin_prefetch(&index->nodes[slot]);
  }
}

DirNode* find_child(const DirNode& dir, std::string_view name) {
  return search_children(dir, name).found;
}

DirNode& insert_virtual_path(DirNode& node, std::string_view path,
                             const std::optional<std::string_view>& description) {
  DirNode* dir = &node;
  std::size_t sep = 0;
  while (sep < path.size()) {
    std::size_t end;
    bool made;
    dir = &child_named(*dir, next_component(path, sep, end), description, made);
    sep = end;  // npos ends the loop
  }
  return *dir;
}

DirNode* find_virtual_path(const DirNode& root, std::string_view path) {
  const DirNode* dir = &root;
  DirNode* found = nullptr;
  std::size_t sep = 0;
  while (sep < path.size()) {
    std::size_t end;
    found = find_child(*dir, next_component(path, sep, end));
    if (!found) return nullptr;
    dir = found;
    sep = end;
  }
  return found;
}
