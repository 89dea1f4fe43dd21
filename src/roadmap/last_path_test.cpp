// Inserting paths from the one inserted before: the tree must be exactly
// the one that inserting every path from the root gives.
#include "roadmap/last_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roadmap/dirtree.h"
#include "unit_support.h"

namespace {

/// Inserts `paths` with insert_from_last into one tree and from the root
/// into another, each with its own description, and compares the two,
/// parent links included: the first child's is its directory, a later
/// child's is the sibling before it.
void expect_same_tree_as_from_root(const std::vector<std::string>& paths) {
  DirNode built;
  init_root_node(built);
  LastPath last;
  DirNode expected;
  init_root_node(expected);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string description = "line" + std::to_string(i);
    insert_from_last(built, paths[i], description, last);
    insert_virtual_path(expected, paths[i], description);
  }

  EXPECT_EQ(dump(built), dump(expected));
  std::vector<const DirNode*> open = {&built};
  while (!open.empty()) {
    const DirNode* dir = open.back();
    open.pop_back();
    const DirNode* before = dir;
    for (const DirNode* c = dir->first_child.get(); c; c = c->next_sibling.get()) {
      EXPECT_EQ(c->parent, before) << c->name;
      before = c;
      open.push_back(c);
    }
  }
}

TEST(InsertFromLast, ConsecutivePathsBuildTheSameTreeAsInsertingEachFromTheRoot) {
  expect_same_tree_as_from_root({
      "/pub/tools/packers", "/pub/tools", "/pub/tools/packers", "/pub/toolsets/x",
      "/pub/tool", "/pub", "/pu", "/pub/tools/packers/arj", "/pub//tools", "/pub/",
      "/pub/tools/", "xpub/tools", "/pub/tools", "/a_long_component_name/b",
      "/a_long_component_name_too/b", "/a_long_component_name/b/c", "/", "x", "y", "",
      "/pub/tools/packers", "//", "///", "/pub/tools/packers/arj/more",
      "/pub/tools/packers/arj",
  });
}

}  // namespace
