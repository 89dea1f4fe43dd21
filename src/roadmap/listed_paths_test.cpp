// Inserting a list's paths one after another, from the path before or from
// a parent found by its whole path: the tree must be exactly the one that
// inserting every path from the root gives.
#include "roadmap/listed_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "roadmap/dirtree.h"
#include "unit_support.h"

namespace {

/// How full the table of an insertion ended.
struct TableFill {
  std::size_t count = 0;  ///< directories filed
  std::size_t slots = 0;
};

/// Inserts `paths` with insert_listed_path into one tree and from the root
/// into another, each with its own description, and compares the two,
/// parent links included: the first child's is its directory, a later
/// child's is the sibling before it. The comparison comes after what the
/// insertion kept is gone, since the tree's names must outlive it. Returns
/// how full the table ended, which it checks to be at most seven tenths.
/// With `list_bytes`, the insertion is told that the list has that many
/// bytes, of which each line takes its path's and a line feed.
TableFill expect_same_tree_as_from_root(const std::vector<std::string>& paths,
                                        std::uint64_t list_bytes = 0) {
  DirNode built;
  init_root_node(built);
  DirNode expected;
  init_root_node(expected);
  TableFill fill;
  {
    ListedPaths listed;
    listed.list_bytes = list_bytes;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      std::string description = "line" + std::to_string(i);
      listed.bytes_read += paths[i].size() + 1;
      insert_listed_path(built, paths[i], description, listed);
      insert_virtual_path(expected, paths[i], description);
    }
    finish_listed_paths(built, listed);
    fill = {listed.table.count, listed.table.slots.size()};
  }
  EXPECT_LE(10 * fill.count, 7 * fill.slots);

  EXPECT_EQ(dump(built), dump(expected));
  // Node by node as well: the dump joins names with "/", which a name
  // cut wrongly at a "/" would match.
  std::vector<std::pair<const DirNode*, const DirNode*>> pairs = {{&built, &expected}};
  std::string differs;  // the first difference found
  while (!pairs.empty() && differs.empty()) {
    auto [b, e] = pairs.back();
    pairs.pop_back();
    const DirNode* c = b->first_child.get();
    const DirNode* x = e->first_child.get();
    for (; c && x && differs.empty(); c = c->next_sibling.get(), x = x->next_sibling.get()) {
      const bool same_text = c->description ? x->description == *c->description : !x->description;
      if (c->name != x->name || !same_text)
        differs = "child \"" + std::string(c->name) + "\" for \"" + std::string(x->name) + "\"";
      pairs.emplace_back(c, x);
    }
    if (differs.empty() && (c == nullptr) != (x == nullptr))
      differs = "another number of children below \"" + std::string(b->name) + "\"";
  }
  EXPECT_EQ(differs, "");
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
  return fill;
}

TEST(InsertListedPath, ConsecutivePathsBuildTheSameTreeAsInsertingEachFromTheRoot) {
  expect_same_tree_as_from_root({
      "/pub/tools/packers", "/pub/tools", "/pub/tools/packers", "/pub/toolsets/x",
      "/pub/tool", "/pub", "/pu", "/pub/tools/packers/arj", "/pub//tools", "/pub/",
      "/pub/tools/", "xpub/tools", "/pub/tools", "/a_long_component_name/b",
      "/a_long_component_name_too/b", "/a_long_component_name/b/c", "/", "x", "y", "",
      "/pub/tools/packers", "//", "///", "/pub/tools/packers/arj/more",
      "/pub/tools/packers/arj",
  });
  // The last path is kept from line to line in a buffer that only grows,
  // and a line rewrites only its bytes behind those it shares with the
  // path before: paths longer than any before it, that differ from the
  // last one in a single byte anywhere, or that are short after long ones.
  const std::string long_name(300, 'n');
  expect_same_tree_as_from_root({
      "/a", "/a/" + long_name, "/a/" + long_name + "x", "/a/" + long_name + "y/z",
      "/a/" + long_name + "y", "/a/" + long_name.substr(1) + "m", "/a/" + long_name, "/a/b",
      "/a/" + long_name + "y/z/" + long_name, "/a/" + long_name + "y/z/" + long_name + "/q",
      "/a/" + long_name + "y/z", "/b", "/a/bcdefghij/vwxyz", "/a/bcdefghik", "/a/bcdefghij/k",
  });
}

/// A list in no order: each line names a directory below one picked at
/// random among those named before (the root included), with names that
/// recur below many parents, long ones among them; some lines repeat an
/// earlier path, some name a directory whose parent no line named, some
/// have empty components or another first byte than "/".
TEST(InsertListedPath, ScatteredPathsBuildTheSameTreeAsInsertingEachFromTheRoot) {
  std::uint64_t state = 12345;
  auto below = [&](std::size_t n) {
    state = state * 6364136223846793005 + 1442695040888963407;
    return static_cast<std::size_t>((state >> 33) % n);
  };
  const std::vector<std::string> names = {"UTIL", "DOS", "A", "", "GAMES_AND_DEMOS_OF_1994",
                                          "GAMES_AND_DEMOS_OF_1995", "x/y"};
  std::vector<std::string> listed_dirs = {""};  // the root
  std::vector<std::string> paths;
  for (int i = 0; i < 4000; ++i) {
    std::string path;
    std::size_t kind = below(20);
    if (kind < 3 && paths.size() > 1) {
      path = paths[below(paths.size())];  // a repeat
    } else {
      path = listed_dirs[below(listed_dirs.size())] + "/" + names[below(names.size())];
      if (kind == 3) path += "/" + names[below(names.size())];  // below an unnamed parent
      listed_dirs.push_back(path);
    }
    if (kind == 4 && !path.empty()) path[0] = 'x';  // any first byte separates
    paths.push_back(path);
  }
  TableFill grown = expect_same_tree_as_from_root(paths);
  // The lines found their parents by their whole paths, too.
  EXPECT_GT(grown.count, 1000u);

  // Told the list's size, the table grows to the size that the whole list
  // is expected to need once a share of it is read, six tenths full then:
  // the guess from the share is near here, so the table ends at least
  // four tenths full, and no larger than without the size. Told a size far
  // too large, it grows to the cap, which keeps it below 1.5 times that
  // size. Either way the tree is the same.
  std::uint64_t bytes = 0;
  for (const std::string& path : paths) bytes += path.size() + 1;
  TableFill sized = expect_same_tree_as_from_root(paths, bytes);
  EXPECT_GE(10 * sized.count, 4 * sized.slots);
  EXPECT_LE(sized.slots, grown.slots);
  TableFill capped = expect_same_tree_as_from_root(paths, 10 * bytes);
  EXPECT_GT(capped.slots, sized.slots);
  EXPECT_LE(capped.slots * sizeof(PathTable::Slot), 15 * bytes);

  // A list whose first three quarters of bytes repeat two long paths, and
  // whose rest is the list above: each guess from the share read is too
  // small, and the table grows past it in steps.
  std::vector<std::string> repeated(2, "/");
  repeated[0].append(300, 'a').append("/b");
  repeated[1].append(300, 'c').append("/d");
  std::vector<std::string> late;
  std::uint64_t late_bytes = bytes;
  while (late_bytes < 4 * bytes) {
    late.push_back(repeated[late.size() % 2]);
    late_bytes += late.back().size() + 1;
  }
  late.insert(late.end(), paths.begin(), paths.end());
  TableFill outgrown = expect_same_tree_as_from_root(late, late_bytes);
  EXPECT_EQ(outgrown.count, grown.count + 4);

  // The first directory that the table files has the empty path: the
  // root's child with the empty name, which "/" makes.
  paths.insert(paths.begin(), "/");
  expect_same_tree_as_from_root(paths);
}

/// Components of every length up to seventeen below components of every
/// length up to nine, so that the "/" that ends one lies at every place of
/// an eight-byte word, in the path's last eight bytes too. The names hold
/// bytes next to "/" in value ('.', '0', and '/' with its top bit set),
/// and a "." right behind a "/", which a sloppy search for "/" in a word
/// takes for one. Grouped, and in no order, which fills the table.
TEST(InsertListedPath, ComponentsEndAtTheirSlashWhereverItFalls) {
  const std::string fill = ".0\xaf.x0\xaf";
  auto name = [&](std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += fill[i % fill.size()];
    return text;
  };
  auto path = [&](std::initializer_list<std::size_t> sizes) {
    std::string text;
    for (std::size_t size : sizes) text.append(1, '/').append(name(size));
    return text;
  };
  std::vector<std::string> paths;
  for (std::size_t a = 0; a <= 9; ++a) {
    paths.push_back(path({a}));
    for (std::size_t b = 0; b <= 17; ++b) {
      paths.push_back(path({a, b}));
      paths.push_back(path({a, b, 17 - b, 0}));
    }
  }
  expect_same_tree_as_from_root(paths);
  std::uint64_t state = 99;
  std::vector<std::string> scattered;
  for (std::size_t left = paths.size(); left > 0; --left) {
    state = state * 6364136223846793005 + 1442695040888963407;
    std::size_t pick = static_cast<std::size_t>((state >> 33) % left);
    scattered.push_back(paths[pick]);
    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(pick));
  }
  // Repeated, so that the searches off the last path outnumber the
  // directories made enough to fill the table.
  const std::vector<std::string> once = scattered;
  for (int round = 0; round < 3; ++round) scattered.insert(scattered.end(), once.begin(), once.end());
  EXPECT_GT(expect_same_tree_as_from_root(scattered).count, 0u);
}

/// Paths of every length from 1 to 70 bytes, so that each boundary where
/// the insertion changes how it compares a path with the last one and cuts
/// it (16 and 48 bytes, and the words of eight) lies between two lines.
/// Each path comes with variants that differ from it in one byte, at every
/// place: another letter, a letter made "/" (one component cut in two) and
/// a "/" made a letter (two made one), each followed by the path again;
/// then a child and its parent, and the next length follows on the last of
/// them. Every line goes in from the path before it: the lines of each
/// length go into a tree of their own, which keeps the table unused.
TEST(InsertListedPath, PathsOfEveryLengthAroundTheMaskedOnesBuildTheSameTree) {
  std::vector<std::string> all;
  for (std::size_t size = 1; size <= 70; ++size) {
    std::string path = "/";
    for (std::size_t i = 1; i < size; ++i)
      path += i % 7 == 3 || i % 11 == 0 ? '/' : static_cast<char>('a' + i % 26);
    std::vector<std::string> paths = {path};
    for (std::size_t at = 1; at < size; ++at) {
      std::string other = path;
      other[at] = other[at] == '/' ? 'Q' : '/';
      paths.push_back(other);
      paths.push_back(path);
      other[at] = path[at] == '/' ? '/' : 'Z';
      paths.push_back(other);
      paths.push_back(path);
    }
    paths.push_back(path + "/child");
    paths.push_back(path.substr(0, size / 2));
    SCOPED_TRACE("paths of " + std::to_string(size) + " bytes");
    EXPECT_EQ(expect_same_tree_as_from_root(paths).count, 0u);
    all.insert(all.end(), paths.begin(), paths.end());
  }
  // All of them in one tree, the longest first, each shorter than the
  // last; the table comes into use on the way.
  expect_same_tree_as_from_root({all.rbegin(), all.rend()});
  // A path too long for the masks, whose components a path of their
  // lengths then keeps in part: at the byte where "a/a/" ends its second
  // component, a path before had ended its fourth.
  const std::string c60(60, 'c');
  EXPECT_EQ(expect_same_tree_as_from_root({"/////dddddddddddddddd", "/a/a/" + c60,
                                           "/a/a/ccccccccccccccc", "/a/a/xxxxxxxxxxxxxxxx",
                                           "/a/a/ccccccccccccccc/e"})
                .count,
            0u);
}

/// Directories of tens of thousands of children, whose index is too large
/// for the cache: the insertion fetches ahead for lines that wait, and
/// what it guessed for their parents must not matter. The root's children
/// and then a directory's come one after another, with repeats, lines
/// below a child, lines that go elsewhere, and another first byte than
/// "/" between them.
TEST(InsertListedPath, WideDirectoriesBuildTheSameTreeAsInsertingEachFromTheRoot) {
  std::vector<std::string> paths;
  for (const std::string parent : {"", "/wide/dir"}) {
    auto child = [&](int i) {
      std::string path = parent;
      path += "/N";
      path += std::to_string(i * 7919 % 60000);
      return path;
    };
    for (int i = 0; i < 60000; ++i) {
      paths.push_back(child(i));
      if (i % 1000 == 999) paths.push_back(child(i / 2));  // a repeat
      if (i % 1500 == 1) paths.push_back(child(i) + "/below");
      if (i % 2000 == 2) paths.push_back("/elsewhere" + child(i));
      if (i % 2500 == 3) paths.push_back(child(i));
      if (i % 2500 == 3) paths.back()[0] = 'x';
    }
  }
  expect_same_tree_as_from_root(paths);
  // Told of a list of 64 bytes a line, the insertion makes the root's
  // index ready for all the list's lines once it is large, and the rest of
  // the children go into that index.
  expect_same_tree_as_from_root(paths, 64 * paths.size());
}

/// A board lists each directory's children together, but comes back to a
/// directory it left: a few lines later with a repeated line, or much
/// later. Directories of more than a few children, each left for many
/// others, then come back to with children they have and new ones, one
/// line at a time in turn with another such directory, and one left a
/// moment before: the tree is the same, the index of a directory left long
/// ago is given back, and that of one come back to is there again.
TEST(InsertListedPath, DirectoriesLeftAndComeBackToBuildTheSameTree) {
  auto dir = [](int d) { return "/area" + std::to_string(d); };
  auto child = [&](int d, int c) { return dir(d) + "/c" + std::to_string(c); };
  const int dirs = 3 * static_cast<int>(ListedPaths().left.size());
  std::vector<std::string> paths;
  for (int d = 0; d < dirs; ++d) {
    paths.push_back(dir(d));
    for (int c = 0; c < 40; ++c) paths.push_back(child(d, c));
    paths.push_back(child(d, 3) + "/below");
    if (d > 0) paths.push_back(child(d - 1, 7));  // the directory left just now
  }
  const std::size_t first_part = paths.size();
  for (int c = 35; c < 60; ++c) {
    paths.push_back(child(0, c));
    paths.push_back(child(1, c));
  }
  expect_same_tree_as_from_root(paths);

  DirNode root;
  init_root_node(root);
  ListedPaths listed;
  auto indexed = [&](int d) { return indexed_children(*find_virtual_path(root, dir(d))); };
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i == first_part) {
      EXPECT_EQ(indexed(2), 0u);  // given back
      EXPECT_EQ(indexed(dirs - 2), 40u);
      EXPECT_EQ(indexed(dirs - 1), 40u);
    }
    insert_listed_path(root, paths[i], std::nullopt, listed);
  }
  finish_listed_paths(root, listed);
  EXPECT_EQ(indexed(0), 60u);
  EXPECT_EQ(indexed(1), 60u);
}

/// Lines that wait for two wide directories in turn, the root and
/// "/wide/dir", each line below the other directory than the line before:
/// the searches off the last path then pass twice the directories made,
/// and the insertion turns to the table while lines still wait, queued
/// without what the table needs of them. Every line after the directories
/// are made repeats one.
TEST(InsertListedPath, TurningToTheTableWhileLinesWaitBuildsTheSameTree) {
  auto root_child = [](std::uint64_t i) {
    std::string path = "/R";
    path += std::to_string(i * 7919 % 50000);
    return path;
  };
  auto wide_child = [](std::uint64_t i) {
    std::string path = "/wide/dir/N";
    path += std::to_string(i * 104729 % 50000);
    return path;
  };
  std::vector<std::string> paths;
  for (std::uint64_t i = 0; i < 50000; ++i) paths.push_back(root_child(i));
  for (std::uint64_t i = 0; i < 50000; ++i) paths.push_back(wide_child(i));
  for (std::uint64_t i = 0; i < 80000; ++i) {
    paths.push_back(wide_child(3 * i + 1));
    paths.push_back(root_child(5 * i + 2));
  }
  EXPECT_GT(expect_same_tree_as_from_root(paths).count, 100000u);
}

}  // namespace
