// Inserting a list's virtual paths one after another, each from the
// directory it shares with the path before it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DirNode;

/// The nodes of the virtual path inserted last. A board lists a directory's
/// subdirectories right behind it, so consecutive paths share all but their
/// last components; the next insertion starts below the deepest directory
/// the two paths share instead of searching every level from the root
/// again. Nodes are never removed while the list is read, so the pointers
/// stay valid.
struct LastPath {
  std::string text;               ///< the path without its first byte (a separator)
  std::vector<std::size_t> ends;  ///< where each component ends in `text`
  std::vector<DirNode*> nodes;    ///< the node each component names
};

/// Inserts `path` below `root` as insert_virtual_path does, starting from
/// the deepest node that `path` shares with `last`, and makes it `last`.
/// Every path handed to it must go below the same root.
void insert_from_last(DirNode& root, std::string_view path,
                      const std::optional<std::string_view>& description, LastPath& last);
