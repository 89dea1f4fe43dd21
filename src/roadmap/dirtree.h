// The board's virtual directory tree, in first-child/next-sibling form.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct ChildIndex;

/// A node's description: the node's own copy of a text, or none. Eight
/// bytes where an optional view takes twenty-four, which keeps a node to
/// one cache line: the copy's length lies in front of its bytes, seven bits
/// to a byte, the last byte's top bit clear (one byte below 128).
class NodeText {
 public:
  NodeText() = default;
  NodeText(std::nullopt_t) {}
  /// A copy of `text` that lives as long as the nodes made by insertion.
  static NodeText keep(std::string_view text);
  /// The bytes that a copy of a text of `size` bytes takes. The tree's
  /// own, defined inline where it makes nodes.
  static std::size_t kept_size(std::size_t size);
  /// A copy of `text` in `room`, which holds kept_size(text.size()) bytes
  /// and lives as long as the copy is used. The tree's own, defined inline
  /// where it makes nodes: it copies a node's description on every line.
  static NodeText keep_at(char* room, std::string_view text);

  explicit operator bool() const { return kept_ != nullptr; }
  bool has_value() const { return kept_ != nullptr; }
  void reset() { kept_ = nullptr; }
  /// The text; only for a node that has one.
  std::string_view operator*() const {
    const char* at = kept_;
    std::size_t size = 0;
    for (unsigned shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*at++);
      size |= static_cast<std::size_t>(byte & 0x7f) << shift;
      if (byte < 0x80) break;
    }
    return {at, size};
  }
  /// Where the copy lies (its length first), for fetching it ahead of its
  /// use; null for none.
  const char* stored() const { return kept_; }
  bool operator==(std::nullopt_t) const { return !kept_; }
  bool operator==(std::string_view text) const { return kept_ && **this == text; }

 private:
  const char* kept_ = nullptr;  // the length, then the bytes; null: none
};

/// One virtual directory. A node owns its first child and its next sibling,
/// so the root owns the whole tree; nodes are never removed while it lives.
/// Sixty-four bytes: a tree of a million nodes is written to fresh memory,
/// which costs in proportion to its size.
struct DirNode {
  /// One path component; "/" for the root. Insertion copies the bytes into
  /// large blocks beside the descriptions, which go when the last node made
  /// by insertion is gone; a name set from outside must outlive the node.
  std::string_view name;
  NodeText description;                    ///< null for none
  DirNode* parent = nullptr;               ///< the node whose first_child or next_sibling this is
  std::unique_ptr<DirNode> first_child;
  std::unique_ptr<DirNode> next_sibling;
  DirNode* last_child = nullptr;  ///< the end of the chain of children, where a new one goes
  /// Name index of a wide directory; null while the chain of children is
  /// short. It keeps insertion and lookup linear in the size of the list
  /// when one directory holds thousands of subdirectories.
  std::unique_ptr<ChildIndex> child_index;

  DirNode();
  DirNode(const DirNode&) = delete;
  DirNode& operator=(const DirNode&) = delete;
  /// Takes the tree apart without recursion, so no depth or width of tree
  /// can exhaust the stack.
  ~DirNode();

  /// Nodes come from large blocks rather than one allocation each, laid
  /// among the copies of their names and descriptions.
  static void* operator new(std::size_t size);
  static void operator delete(void* node, std::size_t size) noexcept;
  /// Room that the blocks gave for a node together with the copies of its
  /// texts, behind it: one take of room for a new directory instead of
  /// three. Such a node goes back as any other.
  struct PooledRoom {
    void* room;
  };
  static void* operator new(std::size_t size, PooledRoom room);
  static void operator delete(void* node, PooledRoom room) noexcept;
};

/// Makes `node` the root of an empty tree, named "/", and returns it.
DirNode& init_root_node(DirNode& node);

/// Returns the child of `dir` named `name` byte for byte, or null. The one
/// place where children are searched.
DirNode* find_child(const DirNode& dir, std::string_view name);

/// Returns the child of `dir` named `name`, made at the end of the chain
/// with a copy of `description` when there is none; sets `made` to whether
/// it was made.
DirNode& child_named(DirNode& dir, std::string_view name,
                     const std::optional<std::string_view>& description, bool& made);

/// Makes a child of `dir` named `name`, with a copy of `description`, at
/// the end of the chain, without searching: the caller knows that no
/// child of `dir` bears that name.
DirNode& add_child(DirNode& dir, std::string_view name,
                   const std::optional<std::string_view>& description);

/// Whether the children of `dir` are searched through an index too large
/// for the cache, where each search misses unless fetched ahead.
bool has_large_child_index(const DirNode& dir);

/// How many directories of all trees have an index for which
/// has_large_child_index holds; kept by the tree alone.
extern std::size_t large_child_indexes;

/// Whether has_large_child_index holds for any directory of any tree:
/// while it does not, no directory need be asked. Inline, since every
/// line of a list asks it.
inline bool any_large_child_index() { return large_child_indexes > 0; }

/// How many children of `dir` its index holds: all of them when it has
/// an index, else 0.
std::size_t indexed_children(const DirNode& dir);

/// Gives back the memory of the index of the children of `dir`, unless it
/// was given back once before; leave_directory's work.
void give_back_child_index(DirNode& dir);

/// Tells the tree that insertion has left `dir` and will look for or make
/// none of its children for a while, as a list that lists a directory's
/// subdirectories together does once it has passed them. The index of its
/// children, when it has one, is given back: a board's wide directories
/// would otherwise keep memory that is fresh for each of them, though only
/// the one being filled uses it. Should a later search pass more than a
/// few of its children, the index is made again and kept for good, so no
/// order of lines makes a directory's index more than twice.
inline void leave_directory(DirNode& dir) {
  if (dir.child_index) give_back_child_index(dir);
}

/// Makes the index of the children of `dir`, when it has one, large enough
/// for `count` children, so that it need not grow on the way there: an
/// index that grows step by step moves its children into ever larger
/// fresh memory. Does nothing without an index or where `count` fits.
void expect_children(DirNode& dir, std::size_t count);

/// Fetches into the cache where a search of the children of `dir` for
/// `name` starts, when `dir` has an index of them: a search that follows
/// a few lines later then finds it there.
void fetch_child_slot(const DirNode& dir, std::string_view name);

/// Room for `size` bytes, never null, that lives as long as the nodes made
/// by insertion: for names that add_kept_child takes as they are.
char* keep_tree_bytes(std::size_t size);

/// Makes a child of `dir` at the end of the chain, as add_child does, whose
/// name is `name` itself and whose description is `description` itself:
/// `name` lies in bytes of keep_tree_bytes, and `description` is a text
/// kept by NodeText::keep, which several nodes may share.
DirNode& add_kept_child(DirNode& dir, std::string_view name, NodeText description);

/// Inserts the virtual path below `node`: the path's first byte is taken as
/// a separator, and every "/" after it separates components (which may be
/// empty). Missing nodes are created at the end of their chain, each with a
/// copy of `description`; existing nodes keep theirs. Returns the node that
/// the path names (`node` itself for the empty path).
DirNode& insert_virtual_path(DirNode& node, std::string_view path,
                             const std::optional<std::string_view>& description);

/// Returns the node that `path` names below `root`, cut into components as
/// insert_virtual_path cuts it, or null (always for the empty path).
DirNode* find_virtual_path(const DirNode& root, std::string_view path);
