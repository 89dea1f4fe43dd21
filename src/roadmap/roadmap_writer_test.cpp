// Drawing the roadmap: the writer's bytes against the drawing rules, on
// trees of every shape, and its output when writes go out or fail.
#include "roadmap/roadmap_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_output.h"
#include "roadmap/dirtree.h"

namespace {

/// A tree below a root named "/".
struct Tree {
  std::unique_ptr<DirNode> root = std::make_unique<DirNode>();
  std::vector<std::string> paths;  // of every node made, in the order made
  Tree() { init_root_node(*root); }
  /// Makes the child `name` of the node of `paths[parent]` (the root for
  /// -1), which must not exist yet.
  void add(std::ptrdiff_t parent, const std::string& name,
           const std::optional<std::string>& description) {
    std::string path = (parent < 0 ? "" : paths[static_cast<std::size_t>(parent)]) + "/" + name;
    std::optional<std::string_view> text;
    if (description) text = *description;
    insert_virtual_path(*root, path, text);
    paths.push_back(path);
  }
};

/// A small generator of the same numbers on every platform.
struct Numbers {
  std::uint64_t state;
  std::size_t below(std::size_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>((state >> 33) % n);
  }
};

/// A name, now and then long enough to reach column 40 by itself.
std::string name_for(Numbers& numbers, std::size_t i) {
  std::string name = 'D' + std::to_string(i);
  if (numbers.below(10) == 0) name += std::string(30 + numbers.below(12), 'n');
  return name;
}

/// None, an empty one, or text with line feeds anywhere in it: first,
/// last, two in a row; now and then bytes the drawing must leave alone.
std::optional<std::string> description_for(Numbers& numbers) {
  switch (numbers.below(8)) {
    case 0: return std::nullopt;
    case 1: return "";
    case 2: return "\n";
    case 3: return "two lines\nand a last one\n";
    case 4: return "\n\nafter two line feeds";
    case 5: return "100% \t\x80\xff %s";
    default: return std::string(numbers.below(60), 'x') + "\n" + std::string(numbers.below(9), 'y');
  }
}

/// The roadmap below `start` drawn straight from the rules, one node at a
/// time, with "\n" line ends.
void draw(std::string& map, const DirNode* node, std::string& glyphs, bool ansi) {
  for (; node; node = node->next_sibling) {
    const bool next = node->next_sibling != nullptr;
    for (std::size_t i = 0; i < glyphs.size(); i += 3) {
      if (ansi) map += "\x1b[0m";
      map += glyphs.substr(i, 3);
    }
    if (ansi) map += "\x1b[0m";
    map += next ? "|- " : "`- ";
    if (ansi) map += "\x1b[1m";
    map += node->name;
    if (has_description(*node)) {
      std::string prefix = glyphs + (!next ? "    " : node->first_child ? "|  |    " : "|  ");
      std::size_t width = glyphs.size() + 3 + node->name.size();
      if (width < 40) map += std::string(40 - width, ' ');
      if (ansi) map += "\x1b[1;36m";
      for (char c : node->description) {
        if (c != '\n') {
          map += c;
          continue;
        }
        map += '\n';
        if (ansi) map += "\x1b[0m";
        map += prefix;
        if (prefix.size() < 40) map += std::string(40 - prefix.size(), ' ');
        if (ansi) map += "\x1b[36m";
      }
    }
    map += '\n';
    glyphs += next ? "|  " : "   ";
    draw(map, node->first_child, glyphs, ansi);
    glyphs.resize(glyphs.size() - 3);
  }
}

/// What the roadmap stream stores for the drawing: CR LF for each line end.
std::string expected_roadmap(const DirNode& start, bool ansi) {
  if (!start.first_child) return {};
  std::string map = std::string(start.name) + "\n", glyphs;
  draw(map, start.first_child, glyphs, ansi);
  std::string stored;
  for (char c : map) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

std::string written_roadmap(const DirNode& start, bool ansi) {
  TextOutput out;  // no file: everything stays pending
  write_roadmap(out, start, ansi);
  return out.pending;
}

/// Each new directory below one chosen at random among those made before
/// it: the nodes lie in memory in another order than they are drawn.
Tree scattered_tree(std::size_t nodes, std::uint64_t seed) {
  Tree tree;
  Numbers numbers{seed};
  for (std::size_t i = 0; i < nodes; ++i) {
    std::ptrdiff_t parent = static_cast<std::ptrdiff_t>(numbers.below(i + 1)) - 1;
    tree.add(parent, name_for(numbers, i), description_for(numbers));
  }
  return tree;
}

/// A chain `depth` levels deep, every level with a few more directories
/// after it, some of them with children of their own: the glyphs reach far
/// past column 40, and many walks end at once at the bottom.
Tree deep_tree(std::size_t depth, std::uint64_t seed) {
  Tree tree;
  Numbers numbers{seed};
  std::ptrdiff_t parent = -1;
  for (std::size_t level = 0; level < depth; ++level) {
    tree.add(parent, 'L' + std::to_string(level), description_for(numbers));
    const auto chain = static_cast<std::ptrdiff_t>(tree.paths.size()) - 1;
    for (std::size_t s = 0; s < numbers.below(4); ++s) {
      tree.add(parent, 'S' + std::to_string(s), description_for(numbers));
      if (numbers.below(2) != 0)
        tree.add(static_cast<std::ptrdiff_t>(tree.paths.size()) - 1, "C", description_for(numbers));
    }
    parent = chain;
  }
  return tree;
}

/// One directory with thousands of subdirectories, a few of them with a
/// subtree of their own.
Tree wide_tree(std::size_t width, std::uint64_t seed) {
  Tree tree;
  Numbers numbers{seed};
  tree.add(-1, "WIDE", description_for(numbers));
  for (std::size_t i = 0; i < width; ++i) {
    tree.add(0, name_for(numbers, i), description_for(numbers));
    if (numbers.below(50) == 0) {
      const auto below = static_cast<std::ptrdiff_t>(tree.paths.size()) - 1;
      for (std::size_t j = 0; j < 5; ++j)
        tree.add(below, "sub" + std::string(1, char('0' + j)), std::nullopt);
    }
  }
  tree.add(-1, "LAST", std::nullopt);
  return tree;
}

/// Descriptions longer than a block of the stream, deep enough for long
/// glyphs: one line of text larger than the room the writer reserves,
/// and ten thousand continuation lines in one description.
Tree long_text_tree(std::uint64_t seed) {
  Tree tree;
  Numbers numbers{seed};
  std::ptrdiff_t parent = -1;
  for (std::size_t level = 0; level < 30; ++level) {
    tree.add(parent, 'L' + std::to_string(level), description_for(numbers));
    parent = static_cast<std::ptrdiff_t>(tree.paths.size()) - 1;
  }
  tree.add(parent, "ONE", std::string(200000, 'w'));
  std::string lines;
  for (std::size_t i = 0; i < 10000; ++i) lines += std::string(numbers.below(80), 'z') + '\n';
  tree.add(parent, "MANY", lines);
  tree.add(parent, "LAST", std::string(70000, 'v') + "\n" + std::string(70000, 'u'));
  return tree;
}

TEST(WriteRoadmap, TreesOfEveryShapeAreDrawnByTheRules) {
  struct Case {
    const char* shape;
    Tree tree;
  };
  std::vector<Case> cases;
  cases.push_back({"one node", scattered_tree(1, 1)});
  cases.push_back({"scattered", scattered_tree(20000, 2)});
  cases.push_back({"scattered, other seed", scattered_tree(3000, 3)});
  cases.push_back({"deep", deep_tree(200, 4)});
  cases.push_back({"wide", wide_tree(5000, 5)});
  cases.push_back({"long descriptions", long_text_tree(9)});
  for (const Case& c : cases) {
    for (bool ansi : {false, true}) {
      SCOPED_TRACE(std::string(c.shape) + (ansi ? ", with colour" : ""));
      std::string expected = expected_roadmap(*c.tree.root, ansi);
      ASSERT_FALSE(expected.empty());
      EXPECT_TRUE(written_roadmap(*c.tree.root, ansi) == expected);
    }
  }
}

TEST(WriteRoadmap, TextsOfEveryLengthWithALineFeedAnywhere) {
  // Lengths on both sides of each size the drawing copies and searches
  // texts in, a line feed at each end and inside, two in a row, and bytes
  // that differ from a line feed by one bit.
  Tree tree;
  std::size_t made = 0;
  for (std::size_t size : {0,  1,  2,  3,  4,  5,  7,  8,  9,  15,  16,  17,  20,  31, 32,
                           33, 40, 47, 48, 49, 63, 64, 65, 80, 127, 128, 129, 130, 300}) {
    std::vector<std::string> texts;
    std::string plain;
    for (std::size_t i = 0; i < size; ++i)
      plain += i % 3 == 0 ? '\x8a' : i % 3 == 1 ? '\x0b' : static_cast<char>('a' + i % 26);
    texts.push_back(plain);
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, size / 2, size - 2, size - 1}) {
      if (at >= size) continue;
      std::string text = plain;
      text[at] = '\n';
      texts.push_back(text);
      if (at + 1 < size) {
        text[at + 1] = '\n';
        texts.push_back(text);
      }
    }
    for (const std::string& text : texts) {
      // By turns at the top and two levels down, with and without a next
      // sibling and children: every kind of continuation line.
      std::string name = "T";
      name += std::to_string(made++);
      tree.add(-1, name, text);
      const auto top = static_cast<std::ptrdiff_t>(tree.paths.size()) - 1;
      tree.add(top, "a", text);
      tree.add(static_cast<std::ptrdiff_t>(tree.paths.size()) - 1, "b", text);
      tree.add(top, "c", text);
    }
  }
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "with colour" : "plain");
    const std::string expected = expected_roadmap(*tree.root, ansi);
    EXPECT_TRUE(written_roadmap(*tree.root, ansi) == expected);
  }
}

TEST(WriteRoadmap, StartNodeBelowTheRoot) {
  Tree tree = scattered_tree(5000, 6);
  // Found before any is renamed: the search goes by the names.
  std::vector<std::pair<DirNode*, std::string>> starts;
  for (std::size_t i : {0, 1, 7, 100, 4999}) {
    DirNode* start = find_virtual_path(*tree.root, tree.paths[i]);
    ASSERT_NE(start, nullptr) << tree.paths[i];
    // As the run shows the start path; a line feed in it, which a command
    // line may hold, is stored as CR LF as well.
    starts.emplace_back(start, '\n' + tree.paths[i].substr(1));
  }
  std::size_t drawn = 0;
  for (auto& [start, typed] : starts) {
    SCOPED_TRACE(typed);
    start->name = typed;
    for (bool ansi : {false, true}) {
      std::string expected = expected_roadmap(*start, ansi);
      EXPECT_TRUE(written_roadmap(*start, ansi) == expected);
      if (!expected.empty()) {
        ++drawn;
        EXPECT_EQ(expected.substr(0, 2), "\r\n");
      }
    }
  }
  EXPECT_GT(drawn, 0u);

  // A start node without children: not even its name.
  Tree lone;
  lone.add(-1, "alone", "text");
  EXPECT_EQ(written_roadmap(*lone.root->first_child, false), "");
  EXPECT_EQ(written_roadmap(*lone.root->first_child, true), "");
}

/// Stretches of directories made in the order they are drawn, as a board
/// lists them, by turns with stretches of directories below ones picked at
/// random: the drawing goes from nodes that lie one after the other in
/// memory to nodes scattered over it and back, many times over.
Tree mixed_tree(std::size_t stretches, std::uint64_t seed) {
  Tree tree;
  Numbers numbers{seed};
  for (std::size_t s = 0; s < stretches; ++s) {
    std::ptrdiff_t parent = -1;
    for (std::size_t i = 0; i < 300; ++i) {
      std::string name = 'S' + std::to_string(s);
      name += name_for(numbers, i);
      tree.add(parent, name, description_for(numbers));
      // Down one level now and then, else a sibling of the one made last.
      if (numbers.below(4) == 0) parent = static_cast<std::ptrdiff_t>(tree.paths.size()) - 1;
    }
    for (std::size_t i = 0; i < 300; ++i) {
      const auto parent = static_cast<std::ptrdiff_t>(numbers.below(tree.paths.size()));
      tree.add(parent, 'R' + std::to_string(s) + '_' + std::to_string(i), description_for(numbers));
    }
  }
  return tree;
}

TEST(WriteRoadmap, TreesInDrawingOrderAndScatteredByTurns) {
  Tree tree = mixed_tree(20, 11);
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "with colour" : "plain");
    const std::string expected = expected_roadmap(*tree.root, ansi);
    EXPECT_TRUE(written_roadmap(*tree.root, ansi) == expected);
  }
}

/// Stands in for the platform's write: takes everything into `taken`, or
/// fails every call with ENOSPC.
struct FakeWrites {
  static inline std::string taken;
  static inline std::size_t calls = 0;
  static std::ptrdiff_t take(FileHandle, const char* bytes, std::size_t size) {
    ++calls;
    taken.append(bytes, size);
    return static_cast<std::ptrdiff_t>(size);
  }
  static std::ptrdiff_t fail(FileHandle, const char*, std::size_t) {
    ++calls;
    errno = ENOSPC;
    return -1;
  }
};

TEST(WriteRoadmap, BlocksWrittenOnTheWayHoldTheWholeRoadmap) {
  Tree scattered = scattered_tree(20000, 7), long_text = long_text_tree(10);
  for (auto [tree, ansi] : {std::pair{&scattered, false}, std::pair{&scattered, true},
                            std::pair{&long_text, false}, std::pair{&long_text, true}}) {
    SCOPED_TRACE(std::string(tree == &scattered ? "scattered" : "long descriptions") +
                 (ansi ? ", with colour" : ""));
    FakeWrites::taken.clear();
    FakeWrites::calls = 0;
    TextOutput out;
    out.file = standard_output_file();  // never written: the fake takes the blocks
    out.write_block = FakeWrites::take;
    put_text(out, "header\n");
    write_roadmap(out, *tree->root, ansi);
    close_text_output(out);
    EXPECT_FALSE(out.failed);
    EXPECT_GT(FakeWrites::calls, 10u);
    EXPECT_TRUE(FakeWrites::taken == "header\r\n" + expected_roadmap(*tree->root, ansi));
  }
}

TEST(WriteRoadmap, FailedWriteIsReportedOnceAndTheRestIsNotHeld) {
  Tree tree = scattered_tree(20000, 8);
  const std::size_t size = expected_roadmap(*tree.root, false).size();
  FakeWrites::calls = 0;
  TextOutput out;
  out.file = standard_output_file();
  out.write_block = FakeWrites::fail;
  testing::internal::CaptureStderr();
  write_roadmap(out, *tree.root, false);
  // The lines after the failure are dropped as they come, not gathered.
  EXPECT_LT(out.pending.size(), size / 4);
  close_text_output(out);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("tvk: ") + std::strerror(ENOSPC) + "\n");
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(FakeWrites::calls, 1u);
}

}  // namespace
