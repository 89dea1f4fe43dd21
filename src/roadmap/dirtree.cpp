#include "roadmap/dirtree.h"

#include <functional>
#include <vector>

/// Built for a directory once its chain of children passes
/// index_threshold nodes; from then on it is kept up to date by every
/// insertion below that directory. An open-addressing table of the
/// children by a hash of their names: one block of slots instead of one
/// allocation per child, and a probe rarely touches a child other than the
/// one it looks for.
struct ChildIndex {
  struct Slot {
    std::size_t hash = 0;
    DirNode* node = nullptr;  // null: free
  };
  std::vector<Slot> slots;  // a power of two in size, at most half full
  std::size_t count = 0;
  DirNode* last = nullptr;
};

namespace {

constexpr std::size_t index_threshold = 8;

std::size_t name_hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

/// The slot that holds the child named `name`, or the free slot where it
/// would go.
std::size_t find_slot(const ChildIndex& index, std::string_view name, std::size_t hash) {
  const std::size_t mask = index.slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const ChildIndex::Slot& slot = index.slots[i];
    if (!slot.node || (slot.hash == hash && slot.node->name == name)) return i;
  }
}

/// Files `child`, whose name no other child has, in the index.
void add_to_index(ChildIndex& index, DirNode* child) {
  if (2 * (index.count + 1) > index.slots.size()) {
    std::vector<ChildIndex::Slot> old = std::move(index.slots);
    index.slots.assign(old.empty() ? 32 : 2 * old.size(), {});
    for (const ChildIndex::Slot& slot : old)
      if (slot.node) index.slots[find_slot(index, slot.node->name, slot.hash)] = slot;
  }
  std::size_t hash = name_hash(child->name);
  index.slots[find_slot(index, child->name, hash)] = {hash, child};
  ++index.count;
}

}  // namespace

DirNode::DirNode() = default;

DirNode::~DirNode() {
  // Move every descendant into a flat list first; each then dies with no
  // children and no siblings of its own.
  std::vector<std::unique_ptr<DirNode>> pending;
  if (first_child) pending.push_back(std::move(first_child));
  if (next_sibling) pending.push_back(std::move(next_sibling));
  while (!pending.empty()) {
    std::unique_ptr<DirNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->first_child) pending.push_back(std::move(node->first_child));
    if (node->next_sibling) pending.push_back(std::move(node->next_sibling));
  }
}

DirNode& init_root_node(DirNode& node) {
  node.name = std::string(1, '/');  // not = "/": GCC 12 at -O3 warns falsely (-Wrestrict)
  node.description.reset();
  node.parent = nullptr;
  node.first_child.reset();
  node.next_sibling.reset();
  node.child_index.reset();
  return node;
}

DirNode* find_child(const DirNode& dir, std::string_view name) {
  if (const ChildIndex* index = dir.child_index.get())
    return index->slots[find_slot(*index, name, name_hash(name))].node;
  for (DirNode* child = dir.first_child.get(); child; child = child->next_sibling.get())
    if (child->name == name) return child;
  return nullptr;
}

namespace {

/// Links a new child named `name` at the end of `dir`'s chain.
DirNode& append_child(DirNode& dir, std::string_view name,
                      const std::optional<std::string_view>& description) {
  auto node = std::make_unique<DirNode>();
  node->name = name;
  if (description) node->description.emplace(*description);
  DirNode* added = node.get();

  if (!dir.first_child) {
    node->parent = &dir;
    dir.first_child = std::move(node);
    return *added;
  }
  DirNode* last = nullptr;
  std::size_t count = 0;
  if (dir.child_index) {
    last = dir.child_index->last;
  } else {
    for (last = dir.first_child.get(); last->next_sibling; last = last->next_sibling.get())
      ++count;
    ++count;
  }
  node->parent = last;
  last->next_sibling = std::move(node);

  if (dir.child_index) {
    add_to_index(*dir.child_index, added);
    dir.child_index->last = added;
  } else if (count + 1 > index_threshold) {
    auto index = std::make_unique<ChildIndex>();
    for (DirNode* child = dir.first_child.get(); child; child = child->next_sibling.get())
      add_to_index(*index, child);
    index->last = added;
    dir.child_index = std::move(index);
  }
  return *added;
}

/// The component that starts after the separator at `sep`, and the position
/// of the "/" that ends it (npos at the end of the path).
std::string_view next_component(std::string_view path, std::size_t sep, std::size_t& end) {
  end = path.find('/', sep + 1);
  return path.substr(sep + 1, end == std::string_view::npos ? std::string_view::npos
                                                            : end - sep - 1);
}

}  // namespace

DirNode& insert_virtual_path(DirNode& node, std::string_view path,
                             const std::optional<std::string_view>& description) {
  DirNode* dir = &node;
  std::size_t sep = 0;
  while (sep < path.size()) {
    std::size_t end;
    std::string_view component = next_component(path, sep, end);
    DirNode* child = find_child(*dir, component);
    if (!child) child = &append_child(*dir, component, description);
    dir = child;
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
