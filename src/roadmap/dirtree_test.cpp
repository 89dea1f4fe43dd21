// The virtual directory tree: how paths are cut, where new nodes go, what
// they own, and what lookups find.
#include "roadmap/dirtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "unit_support.h"

namespace {

using Description = std::optional<std::string_view>;

/// The number of nodes below `root` whose `parent` is not the node whose
/// first_child or next_sibling holds them, or whose `directory` is not the
/// node whose chain of children they are in. Iterative, for deep trees.
std::size_t bad_links(const DirNode& root) {
  std::size_t bad = root.parent != nullptr;
  std::vector<const DirNode*> todo = {&root};
  while (!todo.empty()) {
    const DirNode* n = todo.back();
    todo.pop_back();
    if (const DirNode* c = n->first_child) {
      bad += c->parent != n || c->directory != n;
      todo.push_back(c);
    }
    if (const DirNode* s = n->next_sibling) {
      bad += s->parent != n || s->directory != n->directory;
      todo.push_back(s);
    }
  }
  return bad;
}

/// The path of `node`, found through the parent links alone: a parent
/// whose first child is the node is its directory, any other parent is
/// the sibling before it. "(null)" for no node, "" for the root.
std::string path_of(const DirNode* node) {
  if (!node) return "(null)";
  std::vector<std::string_view> names = {node->name};
  for (const DirNode* n = node; n->parent; n = n->parent) {
    if (n->parent->first_child == n && n->parent->parent) names.push_back(n->parent->name);
  }
  if (!node->parent) return "";
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) (path += "/") += *it;
  return path;
}

/// The child of `dir` named `name`, looked up below `dir` itself.
const DirNode* child_of(const DirNode& dir, std::string_view name) {
  return find_virtual_path(dir, "/" + std::string(name));
}

std::vector<std::string> child_names(const DirNode& dir) {
  std::vector<std::string> names;
  for (const DirNode* c = dir.first_child; c; c = c->next_sibling) names.emplace_back(c->name);
  return names;
}

TEST(InitRootNode, MakesAnEmptyRootNamedSlash) {
  DirNode node;
  init_root_node(node);
  insert_virtual_path(node, "/a/b", std::nullopt);
  node.name = "old";
  node.description = "text";
  DirNode other;
  node.parent = &other;
  EXPECT_EQ(&init_root_node(node), &node);
  EXPECT_EQ(node.name, "/");
  EXPECT_FALSE(has_description(node));
  EXPECT_EQ(node.parent, nullptr);
  EXPECT_EQ(node.first_child, nullptr);
  EXPECT_EQ(node.next_sibling, nullptr);
  // What was below it is gone: a new path starts a fresh chain.
  insert_virtual_path(node, "/c", std::nullopt);
  EXPECT_EQ(dump(node), std::vector<std::string>{"/c"});
}

struct InsertCase {
  std::vector<std::pair<std::string, Description>> inserts;
  std::vector<std::string> tree;  ///< dump() of the tree afterwards
};

const std::vector<InsertCase> insert_cases = {
    // Chains keep the order of first appearance; nothing is sorted.
    {{{"/a", {}}, {"/b", {}}, {"/c", {}}}, {"/a", "/b", "/c"}},
    {{{"/c", {}}, {"/b", {}}, {"/a", {}}}, {"/c", "/b", "/a"}},
    {{{"/b", {}}, {"/a/x", {}}, {"/c", {}}}, {"/b", "/a", "/a/x", "/c"}},
    {{{"/x/y", {}}, {"/w", {}}, {"/x/z", {}}, {"/x/y/q", {}}},
     {"/x", "/x/y", "/x/y/q", "/x/z", "/w"}},
    // Every node one insertion creates carries the description; nodes that
    // exist keep theirs, null included.
    {{{"/a/b/c", "T"}}, {"/a=T", "/a/b=T", "/a/b/c=T"}},
    {{{"/a", "A"}, {"/a", "B"}}, {"/a=A"}},
    {{{"/pub/tools", "T"}, {"/pub", "P"}}, {"/pub=T", "/pub/tools=T"}},
    {{{"/pub", "P"}, {"/pub/tools", "T"}, {"/pub/util/x", "U"}},
     {"/pub=P", "/pub/tools=T", "/pub/util=U", "/pub/util/x=U"}},
    {{{"/a", {}}, {"/a/b", "D"}, {"/a", "E"}}, {"/a", "/a/b=D"}},
    {{{"/a", ""}}, {"/a="}},
    {{{"/a", "line\nfeed"}}, {"/a=line\nfeed"}},
    // Names are compared byte for byte.
    {{{"/Files", {}}, {"/files", {}}, {"/FILES", {}}, {"/files", {}}},
     {"/Files", "/files", "/FILES"}},
    {{{"/a b/\xe4\xff", {}}, {"/a", {}}}, {"/a b", "/a b/\xe4\xff", "/a"}},
    // Empty components: a doubled "/", a trailing "/", "/" alone.
    {{{"/a//b", {}}}, {"/a", "/a/", "/a//b"}},
    {{{"/a/", {}}, {"/a", {}}}, {"/a", "/a/"}},
    {{{"/", {}}}, {"/"}},
    {{{"//", {}}}, {"/", "//"}},
    {{{"", "E"}}, {}},
    // The first byte is a separator, whatever it is; only "/" separates later.
    {{{"files/tools", {}}}, {"/iles", "/iles/tools"}},
    {{{"x", {}}}, {"/"}},
    {{{"\\a/b", {}}}, {"/a", "/a/b"}},
    {{{"/a\\b", {}}}, {"/a\\b"}},
};

TEST(InsertVirtualPath, InsertionTable) {
  for (const InsertCase& c : insert_cases) {
    std::string shown;
    for (const auto& [path, d] : c.inserts) shown += "[" + path + "] ";
    SCOPED_TRACE(shown);
    DirNode root;
    init_root_node(root);
    for (const auto& [path, description] : c.inserts) insert_virtual_path(root, path, description);
    EXPECT_EQ(dump(root), c.tree);
    EXPECT_EQ(bad_links(root), 0u);
    EXPECT_EQ(root.name, "/");
    EXPECT_FALSE(has_description(root));
  }
}

TEST(InsertVirtualPath, LaterChildrenLinkBackToThePreviousSibling) {
  DirNode root;
  init_root_node(root);
  for (const char* p : {"/a", "/b", "/c", "/a/x/y", "/a/z"}) insert_virtual_path(root, p, {});
  const DirNode* a = root.first_child;
  ASSERT_NE(a, nullptr);
  const DirNode* b = a->next_sibling;
  ASSERT_NE(b, nullptr);
  const DirNode* c = b->next_sibling;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->next_sibling, nullptr);
  EXPECT_EQ(a->parent, &root);
  EXPECT_EQ(b->parent, a);
  EXPECT_EQ(c->parent, b);

  const DirNode* x = a->first_child;
  ASSERT_NE(x, nullptr);
  const DirNode* z = x->next_sibling;
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(x->parent, a);
  EXPECT_EQ(z->parent, x);  // not a
  ASSERT_NE(x->first_child, nullptr);
  EXPECT_EQ(x->first_child->parent, x);
  EXPECT_EQ(z->first_child, nullptr);
}

TEST(InsertVirtualPath, KeepsCopiesOfWhatItWasGiven) {
  DirNode root;
  init_root_node(root);
  {
    std::string path = "/pub/tools";
    std::string description = "Tools";
    insert_virtual_path(root, path, std::string_view(description));
    path.assign(path.size(), '#');
    description.assign(description.size(), '#');
  }
  EXPECT_EQ(dump(root), (std::vector<std::string>{"/pub=Tools", "/pub/tools=Tools"}));
}

// The start directory takes the start path as typed for its name: the
// tree keeps its own copy, as it does of every name it was given.
TEST(RenameNode, KeepsItsOwnCopyOfTheName) {
  DirNode root;
  init_root_node(root);
  DirNode& pub = insert_virtual_path(root, "/pub/tools", std::nullopt);
  {
    std::string typed = "/pub";
    rename_node(insert_virtual_path(root, "/pub", std::nullopt), typed);
    typed.assign(typed.size(), '#');
  }
  EXPECT_EQ(root.first_child->name, "/pub");
  EXPECT_EQ(pub.name, "tools");
}

// Descriptions lie in the tree's blocks beside the nodes, and a long one
// in a block of its own: texts on either side of each size that changes
// where they go, of every byte value, come back whole, and every node lies
// where a node may lie, whatever the length of the text in front of it.
TEST(InsertVirtualPath, DescriptionsOfEveryLengthComeBackWhole) {
  DirNode root;
  init_root_node(root);
  std::vector<std::string> texts;
  for (std::size_t size :
       {0,     1,     7,     8,     9,      127,    128,    129,     16383,   16384,
        16385, 32767, 32768, 32769, 524287, 524288, 524289, 2097151, 2097152, 3000000}) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + size);
    texts.push_back(text);
    insert_virtual_path(root, "/d" + std::to_string(size), std::string_view(text));
  }
  std::size_t i = 0;
  for (const DirNode* c = root.first_child; c; c = c->next_sibling, ++i) {
    ASSERT_LT(i, texts.size());
    ASSERT_TRUE(has_description(*c));
    EXPECT_TRUE(c->description == texts[i]) << c->name;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c) % alignof(DirNode), 0u) << c->name;
  }
  EXPECT_EQ(i, texts.size());
}

/// A tree with intermediate nodes, empty names and near-miss names.
DirNode& lookup_tree(DirNode& root) {
  init_root_node(root);
  for (const char* p : {"/pub/tools", "/pub", "/a/b", "/Files", "/x//y", "/e/", "/ub/c"})
    insert_virtual_path(root, p, {});
  return root;
}

TEST(FindVirtualPath, LookupTable) {
  DirNode root;
  lookup_tree(root);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/pub", "/pub"},
      {"/pub/tools", "/pub/tools"},
      {"/a", "/a"},  // exists only as an intermediate node
      {"/a/b", "/a/b"},
      {"/Files", "/Files"},
      {"/x//y", "/x//y"},
      {"/x/", "/x/"},
      {"/e/", "/e/"},
      {"/e", "/e"},
      {"pub", "/ub"},  // the first byte is taken as the separator
      {"Xpub/tools", "/pub/tools"},
      {"", "(null)"},
      {"/", "(null)"},      // the root has no child with the empty name
      {"/pub/", "(null)"},  // nor has pub
      {"/files", "(null)"},
      {"/pu", "(null)"},
      {"/pubx", "(null)"},
      {"/nope/tools", "(null)"},
      {"/pub/nope", "(null)"},
      {"/a/b/c", "(null)"},  // b has no children
      {"/a/b/", "(null)"},
      {"/x/y", "(null)"},
      {"/ub/c/", "(null)"},
  };
  for (const auto& [path, found] : cases) {
    SCOPED_TRACE("[" + path + "]");
    EXPECT_EQ(path_of(find_virtual_path(root, path)), found);
  }
}

TEST(FindVirtualPath, SlashFindsTheEmptyNamedChild) {
  DirNode root;
  init_root_node(root);
  insert_virtual_path(root, "/a", {});
  insert_virtual_path(root, "/", {});
  const DirNode* found = find_virtual_path(root, "/");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "");
  EXPECT_EQ(found, root.first_child->next_sibling);
}

TEST(FindVirtualPath, BelowAnyDirectoryComparesWholeNamesByteForByte) {
  DirNode root;
  lookup_tree(root);
  const DirNode* pub = find_virtual_path(root, "/pub");
  ASSERT_NE(pub, nullptr);
  EXPECT_EQ(child_of(root, "pub"), pub);
  EXPECT_EQ(path_of(child_of(*find_virtual_path(root, "/x"), "")), "/x/");
  for (std::string_view miss : {"", "Pub", "pu", "pubs", "/pub", "files", "tools"}) {
    SCOPED_TRACE(miss);
    EXPECT_EQ(child_of(root, miss), nullptr);
  }
  EXPECT_EQ(child_of(*find_virtual_path(root, "/a/b"), "b"), nullptr);  // no children
}

/// A directory of `width` children, inserted in an order that is not the
/// order of their names, some created as intermediate nodes, with repeats
/// mixed in: chain order, parent links and lookups must not depend on how
/// wide it is.
void check_wide_directory(const std::string& prefix, std::size_t width) {
  SCOPED_TRACE(prefix + " width " + std::to_string(width));
  DirNode root;
  init_root_node(root);
  std::vector<std::string> order;
  for (std::size_t i = 0; i < width; ++i) {
    std::string name = 'n' + std::to_string((i * 7919) % width);
    if (i % 5 == 3) {
      insert_virtual_path(root, prefix + "/" + name + "/sub", std::string_view("deep " + name));
    } else {
      insert_virtual_path(root, prefix + "/" + name, std::string_view("desc " + name));
    }
    order.push_back(name);
    insert_virtual_path(root, prefix + "/" + order[i / 2], "again");
  }
  const DirNode& dir = prefix.empty() ? root : *find_virtual_path(root, prefix);
  ASSERT_EQ(child_names(dir), order);
  EXPECT_EQ(bad_links(root), 0u);

  std::size_t i = 0;
  for (const DirNode* c = dir.first_child; c; c = c->next_sibling, ++i) {
    bool deep = i % 5 == 3;
    EXPECT_EQ(c->description, (deep ? "deep " : "desc ") + std::string(c->name));
    EXPECT_EQ(child_of(dir, c->name), c);
    EXPECT_EQ(find_virtual_path(root, prefix + "/" + std::string(c->name)), c);
    EXPECT_EQ(find_virtual_path(root, prefix + "/" + std::string(c->name) + "/sub") != nullptr,
              deep);
  }
  for (std::string_view miss : {"", "N0", "n", "n00"}) EXPECT_EQ(child_of(dir, miss), nullptr);
  EXPECT_EQ(child_of(dir, 'n' + std::to_string(width)), nullptr);

  // Names that differ from every child only in case, or are empty, are
  // new children at the end of the chain.
  const DirNode* last = dir.first_child;
  while (last->next_sibling) last = last->next_sibling;
  insert_virtual_path(root, prefix + "/N0", {});
  insert_virtual_path(root, prefix + "/", {});
  const DirNode* upper = child_of(dir, "N0");
  const DirNode* empty = child_of(dir, "");
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(last->next_sibling, upper);
  EXPECT_EQ(upper->parent, last);
  EXPECT_EQ(upper->next_sibling, empty);
  EXPECT_EQ(empty->parent, upper);
  EXPECT_EQ(empty->next_sibling, nullptr);
}

TEST(InsertVirtualPath, NamesThatDifferOnlyInTheTopBitAreDifferentChildren) {
  // Every byte from 0x01 to 0xFF but "/", as a one-byte name and as the
  // last byte of a longer one: far past the width at which a directory's
  // children are found by their hash. A byte and its twin with the top bit
  // set (a and 0xE1) must hash and compare as different names.
  DirNode root;
  init_root_node(root);
  std::vector<std::string> names;
  for (int b = 1; b < 256; ++b) {
    if (b == '/') continue;
    names.push_back(std::string(1, static_cast<char>(b)));
    names.push_back("name" + std::string(1, static_cast<char>(b)));
  }
  for (const std::string& name : names)
    insert_virtual_path(root, "/" + name, std::string_view(name));
  for (const std::string& name : names) insert_virtual_path(root, "/" + name, "again");
  ASSERT_EQ(child_names(root), names);
  for (const std::string& name : names) {
    const DirNode* child = child_of(root, name);
    ASSERT_NE(child, nullptr) << "name " << name;
    EXPECT_EQ(child->name, name);
    EXPECT_EQ(child->description, name);
  }
  EXPECT_EQ(bad_links(root), 0u);
}

TEST(InsertVirtualPath, WideDirectoriesBehaveAsNarrowOnes) {
  for (std::size_t width : {1, 2, 3, 7, 8, 9, 10, 16, 17, 100, 3000})
    check_wide_directory("", width);
  check_wide_directory("/pub", 3000);
  check_wide_directory("/pub/x/", 2500);
}

TEST(InsertVirtualPath, MillionLevelsDeep) {
  constexpr std::size_t depth = 1000000;
  std::string path;
  path.reserve(2 * depth);
  for (std::size_t i = 1; i < depth; ++i) path += "/d";
  path += "/z";
  {
    DirNode root;
    init_root_node(root);
    insert_virtual_path(root, path, "text");
    const DirNode* deepest = find_virtual_path(root, path);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->name, "z");
    EXPECT_EQ(deepest->first_child, nullptr);
    EXPECT_EQ(deepest->description, "text");

    // Up the parent links: every step is a first child, so the way back
    // to the root has exactly `depth` steps.
    std::size_t steps = 0;
    const DirNode* n = deepest;
    for (; n->parent; n = n->parent) {
      if (n->parent->first_child != n) break;
      ++steps;
    }
    EXPECT_EQ(n, &root);
    EXPECT_EQ(steps, depth);
  }  // the whole tree is destroyed here
}

/// The tree as the insertion rules describe it, built the plain way: each
/// insertion from the given node down, each child found by a search along
/// its directory's children.
struct ModelNode {
  std::string name;
  std::optional<std::string> description;
  std::vector<std::unique_ptr<ModelNode>> children;
};

ModelNode& model_insert(ModelNode& node, std::string_view path, const Description& description) {
  ModelNode* dir = &node;
  for (std::size_t at = 0; at < path.size();) {
    std::size_t end = std::min(path.find('/', at + 1), path.size());
    std::string_view name = path.substr(at + 1, end - at - 1);
    ModelNode* child = nullptr;
    for (auto& c : dir->children)
      if (c->name == name) child = c.get();
    if (!child) {
      dir->children.push_back(std::make_unique<ModelNode>());
      child = dir->children.back().get();
      child->name = name;
      if (description) child->description = std::string(*description);
    }
    dir = child;
    at = end;
  }
  return *dir;
}

void model_dump(const ModelNode& dir, const std::string& above, std::vector<std::string>& out) {
  for (const auto& c : dir.children) {
    std::string path = above + "/" + c->name;
    out.push_back(c->description ? path + "=" + *c->description : path);
    model_dump(*c, path, out);
  }
}

// Paths that share their start with the path before them, by any number of
// components, paths in no order, repeats, prefixes of the last path, empty
// components and other first bytes, and now and then an insertion below a
// directory other than the root: the tree is the one that inserting each
// path by the rules gives, and each returned node is the one the path names.
TEST(InsertVirtualPath, AnySequenceOfPathsBuildsTheTreeTheRulesGive) {
  const std::vector<std::string> names = {"a",   "b", "ab", "", "A", "long-name-of-a-directory",
                                          "\xe4"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    DirNode root;
    init_root_node(root);
    ModelNode model;
    std::vector<std::string> components;  // of the last path
    std::vector<std::string> made;        // paths inserted below the root
    for (int line = 0; line < 400; ++line) {
      const std::size_t kind = below(10);
      if (kind < 6) {  // the last path's start and new components after it
        components.resize(below(components.size() + 1));
        for (std::size_t i = below(3); i > 0; --i) components.push_back(names[below(names.size())]);
      } else if (kind < 8) {  // a new path
        components.clear();
        for (std::size_t i = below(5) + 1; i > 0; --i)
          components.push_back(names[below(names.size())]);
      }  // else the last path again
      std::string path;
      for (const std::string& c : components) path += "/" + c;
      if (!path.empty() && below(8) == 0) path[0] = 'x';
      const std::string text = "line " + std::to_string(line);
      const Description kept = below(2) ? Description(text) : std::nullopt;

      if (below(16) == 0 && !made.empty()) {
        // Below a directory that an earlier line made, found by its path.
        const std::string& at = made[below(made.size())];
        DirNode* dir = find_virtual_path(root, at);
        ASSERT_NE(dir, nullptr) << at;
        ModelNode* model_dir = &model_insert(model, at, std::nullopt);
        const DirNode& got = insert_virtual_path(*dir, path, kept);
        model_insert(*model_dir, path, kept);
        if (!path.empty()) {
          EXPECT_EQ(&got, find_virtual_path(*dir, path)) << at << " " << path;
        }
        continue;
      }
      const DirNode& got = insert_virtual_path(root, path, kept);
      model_insert(model, path, kept);
      if (path.empty()) {
        EXPECT_EQ(&got, &root);
      } else {
        EXPECT_EQ(&got, find_virtual_path(root, path)) << path;
        made.push_back(path);
      }
    }
    std::vector<std::string> expected;
    model_dump(model, "", expected);
    ASSERT_EQ(dump(root), expected);
    EXPECT_EQ(bad_links(root), 0u);
  }
}

}  // namespace
