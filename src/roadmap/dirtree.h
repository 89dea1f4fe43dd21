// The board's virtual directory tree, in first-child/next-sibling form.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TreeStore;

/// One virtual directory. Nodes are made by insertion, in blocks that the
/// tree owns, and are never removed while the tree lives.
struct DirNode {
  /// One path component; "/" for the root. Insertion points it at the
  /// tree's own copy; a name set from outside must outlive the node.
  std::string_view name;
  /// The tree's own copy of the description. A node without one views
  /// nothing (its data is null); an empty description views no bytes at
  /// some place. See has_description.
  std::string_view description;
  DirNode* parent = nullptr;  ///< the node whose first_child or next_sibling this is
  DirNode* first_child = nullptr;
  DirNode* next_sibling = nullptr;
  DirNode* last_child = nullptr;  ///< the end of the chain of children, where a new one goes
  DirNode* directory = nullptr;   ///< the node whose child this is; null for the root
  /// What the root keeps for the whole tree: the nodes and texts, the
  /// index of children by name, the last path inserted. Null in every
  /// other node.
  std::unique_ptr<TreeStore> store;

  DirNode();
  DirNode(const DirNode&) = delete;
  DirNode& operator=(const DirNode&) = delete;
  ~DirNode();
};

/// Whether `node` has a description, an empty one included.
inline bool has_description(const DirNode& node) { return node.description.data() != nullptr; }

/// Makes `node` the root of an empty tree, named "/", and returns it.
/// Whatever tree `node` held before is gone.
DirNode& init_root_node(DirNode& node);

/// Inserts the virtual path below `node`: the path's first byte is taken as
/// a separator, and every "/" after it separates components (which may be
/// empty). Missing nodes are created at the end of their chain, each with a
/// copy of `description`; existing nodes keep theirs. Returns the node that
/// the path names (`node` itself for the empty path). `node` belongs to a
/// tree made by init_root_node.
DirNode& insert_virtual_path(DirNode& node, std::string_view path,
                             const std::optional<std::string_view>& description);

/// Returns the node that `path` names below `root`, cut into components as
/// insert_virtual_path cuts it, or null (always for the empty path).
DirNode* find_virtual_path(const DirNode& root, std::string_view path);

/// Gives `node`, a node of a tree made by init_root_node, a copy of `name`
/// that the tree keeps. The index of children still files the node under
/// its old name: a search by name does not find it under the new one.
void rename_node(DirNode& node, std::string_view name);
