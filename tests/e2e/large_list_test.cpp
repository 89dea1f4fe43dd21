// Roadmaps of large lists of every shape, byte for byte against a plain
// drawing of the same list: a list whose directories come grouped below
// their parents, one that names them in no order, a flat one and a deep
// one, each larger than the blocks in which the list is read and the
// roadmap written. The drawing here knows only what these lists use: the
// first field as the virtual path, the fourth on as the description, "@n"
// as a line break and a trailing access code.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "target.h"

namespace {

/// One list line as the generator writes it.
struct Entry {
  std::string path;    ///< the virtual path, "/" and names
  std::string text;    ///< the description without its access code; "@n" breaks it
  std::string access;  ///< the access code's token without "@r"; empty: none
};

/// The same numbers on every platform.
struct Numbers {
  std::uint64_t state;
  std::size_t below(std::size_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>((state >> 33) % n);
  }
};

std::string text_for(Numbers& numbers, std::size_t i) {
  switch (numbers.below(6)) {
    case 0: return "Files " + std::to_string(i);
    case 1: return "Files " + std::to_string(i) + "@nfor DOS@n";
    case 2: return "";
    case 3:
      return "A description long enough to pass the column by itself, area " + std::to_string(i);
    default: return "Area " + std::to_string(i) + "@n@nafter an empty line";
  }
}

std::string access_for(Numbers& numbers) {
  switch (numbers.below(8)) {
    case 0: return "SYSOP";
    case 1: return "SYSOP,JOHN";
    case 2: return "";
    default: return "all";
  }
}

std::string name_for(Numbers& numbers, std::size_t i) {
  static const char* const words[] = {"UTIL", "GAMES", "DOS", "OS2", "TEXT", "SRC"};
  std::string name = words[numbers.below(6)];
  name += std::to_string(i % 97);
  return name;
}

/// Directories listed right before their subdirectories, a few levels deep,
/// now and then a line repeated.
std::vector<Entry> grouped_list(std::size_t lines) {
  Numbers numbers{1};
  std::vector<Entry> list;
  std::vector<std::string> open = {""};
  for (std::size_t i = 0; list.size() < lines; ++i) {
    if (open.size() > 1 && (open.size() > 6 || numbers.below(3) == 0))
      open.resize(open.size() - 1 - numbers.below(open.size() - 1));
    std::string path = open.back() + "/" + name_for(numbers, i);
    list.push_back({path, text_for(numbers, i), access_for(numbers)});
    if (numbers.below(10) == 0) list.push_back(list.back());
    open.push_back(path);
  }
  return list;
}

/// Each directory below one picked at random among those listed before it.
std::vector<Entry> scattered_list(std::size_t lines) {
  Numbers numbers{2};
  std::vector<Entry> list;
  std::vector<std::string> made = {""};
  for (std::size_t i = 0; i < lines; ++i) {
    std::string path = made[numbers.below(made.size())] + "/" + name_for(numbers, i);
    list.push_back({path, text_for(numbers, i), access_for(numbers)});
    made.push_back(path);
  }
  return list;
}

/// Siblings of one directory, the root.
std::vector<Entry> flat_list(std::size_t lines) {
  Numbers numbers{3};
  std::vector<Entry> list;
  for (std::size_t i = 0; i < lines; ++i)
    list.push_back({"/AREA" + std::to_string(i), text_for(numbers, i), access_for(numbers)});
  return list;
}

/// One chain thousands of levels deep, named in one line, and directories
/// beside it at levels all the way down: the glyphs reach far past the
/// description column.
std::vector<Entry> deep_list(std::size_t depth) {
  Numbers numbers{4};
  std::vector<Entry> list;
  std::string chain;
  std::vector<std::string> levels;
  for (std::size_t i = 0; i < depth; ++i) {
    chain += "/c";
    levels.push_back(chain);
  }
  list.push_back({chain, "the bottom@nof the chain", "all"});
  for (std::size_t i = 0; i < 120; ++i) {
    const std::string& at = levels[numbers.below(depth)];
    list.push_back({at + "/side" + std::to_string(i), text_for(numbers, i), access_for(numbers)});
  }
  return list;
}

std::string list_text(const std::vector<Entry>& list) {
  std::string text;
  for (const Entry& e : list) {
    text += e.path + " C:\\BBS\\AREA 1 " + e.text;
    if (!e.access.empty()) {
      text += e.text.empty() ? "@r" : " @r";
      text += e.access;
    }
    text += '\n';
  }
  return text;
}

/// The directory tree as the list describes it.
struct Node {
  std::string name;
  std::optional<std::string> description;
  std::vector<std::unique_ptr<Node>> children;
};

/// What the roadmap shows of an entry's description: "@n" as a line feed,
/// the access code gone, the blank in front of it kept.
std::string shown(const Entry& e) {
  std::string out;
  for (std::size_t i = 0; i < e.text.size(); ++i) {
    if (e.text.compare(i, 2, "@n") == 0) {
      out += '\n';
      ++i;
    } else {
      out += e.text[i];
    }
  }
  if (!e.access.empty() && !e.text.empty()) out += ' ';
  return out;
}

/// The tree of the entries that `user` may see (none: no -a), with their
/// descriptions when `descriptions` is set.
Node tree_of(const std::vector<Entry>& list, const std::optional<std::string>& user,
             bool descriptions) {
  Node root{"/", std::nullopt, {}};
  for (const Entry& e : list) {
    const bool admitted = e.access.empty() || e.access.find("all") != std::string::npos ||
                          (user && e.access.find(*user) != std::string::npos);
    if (!admitted) continue;
    Node* dir = &root;
    for (std::size_t at = 0; at < e.path.size();) {
      std::size_t end = e.path.find('/', at + 1);
      if (end == std::string::npos) end = e.path.size();
      const std::string name = e.path.substr(at + 1, end - at - 1);
      Node* child = nullptr;
      for (const auto& c : dir->children)
        if (c->name == name) child = c.get();
      if (!child) {
        dir->children.push_back(std::make_unique<Node>());
        child = dir->children.back().get();
        child->name = name;
        if (descriptions) child->description = shown(e);
      }
      dir = child;
      at = end;
    }
  }
  return root;
}

const Node* find(const Node& root, const std::string& path) {
  const Node* dir = &root;
  for (std::size_t at = 0; at < path.size();) {
    std::size_t end = path.find('/', at + 1);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(at + 1, end - at - 1);
    const Node* next = nullptr;
    for (const auto& c : dir->children)
      if (c->name == name) next = c.get();
    if (!next) return nullptr;
    dir = next;
    at = end;
  }
  return dir;
}

/// The lines of the children of `dir`, which lie below `glyphs`.
void draw(std::string& map, const Node& dir, std::string& glyphs, bool ansi) {
  for (std::size_t i = 0; i < dir.children.size(); ++i) {
    const Node& node = *dir.children[i];
    const bool next = i + 1 < dir.children.size();
    for (std::size_t g = 0; g < glyphs.size(); g += 3) {
      if (ansi) map += "\x1b[0m";
      map += glyphs.substr(g, 3);
    }
    if (ansi) map += "\x1b[0m";
    map += next ? "|- " : "`- ";
    if (ansi) map += "\x1b[1m";
    map += node.name;
    if (node.description) {
      const std::string prefix = glyphs + (!next                    ? "    "
                                           : !node.children.empty() ? "|  |    "
                                                                    : "|  ");
      const std::size_t width = glyphs.size() + 3 + node.name.size();
      map += std::string(width < 40 ? 40 - width : 0, ' ');
      if (ansi) map += "\x1b[1;36m";
      for (char c : *node.description) {
        if (c != '\n') {
          map += c;
          continue;
        }
        map += '\n';
        if (ansi) map += "\x1b[0m";
        map += prefix + std::string(prefix.size() < 40 ? 40 - prefix.size() : 0, ' ');
        if (ansi) map += "\x1b[36m";
      }
    }
    map += '\n';
    glyphs += next ? "|  " : "   ";
    draw(map, node, glyphs, ansi);
    glyphs.resize(glyphs.size() - 3);
  }
}

/// The whole roadmap file.
std::string roadmap_of(const Program& p, const Node& tree, const std::optional<std::string>& from,
                       bool ansi) {
  const Node* start = from ? find(tree, *from) : nullptr;
  if (!start) start = &tree;
  std::string body;
  if (!start->children.empty()) {
    body = (start == &tree ? std::string("/") : *from) + "\n";
    std::string glyphs;
    draw(body, *start, glyphs, ansi);
  }
  const std::string reset = ansi ? "\x1b[0m" : "";
  return crlf(reset + "ROADMAP generated by " + p.banner + "\n" + body) + reset;
}

class LargeListTest : public ProgramTest {};

TEST_P(LargeListTest, RoadmapsOfEveryShapeMatchThePlainDrawing) {
  struct Shape {
    const char* name;
    std::vector<Entry> list;
  };
  const std::vector<Entry> grouped = grouped_list(4000);
  const std::vector<Entry> deep = deep_list(2000);
  const std::vector<Shape> shapes = {{"grouped", grouped},
                                     {"scattered", scattered_list(4000)},
                                     {"flat", flat_list(4000)},
                                     {"deep", deep}};
  struct Options {
    std::vector<std::string> words;
    bool descriptions, ansi;
    std::optional<std::string> user, from;
  };
  const std::vector<Options> runs = {
      {{}, false, false, std::nullopt, std::nullopt},
      {{"-d"}, true, false, std::nullopt, std::nullopt},
      {{"-d", "-A"}, true, true, std::nullopt, std::nullopt},
      {{"-d", "-A", "-aJOHN"}, true, true, "JOHN", std::nullopt},
  };
  TempDir dir;
  for (const Shape& shape : shapes) {
    const std::string text = list_text(shape.list);
    ASSERT_GT(text.size(), 128u * 1024) << shape.name;
    write_file(dir / "filedirg.000", text);
    // A start directory some levels down, as -f names it.
    const std::vector<Entry>& source = shape.list;
    std::string from = source[source.size() / 3].path;
    if (shape.name == std::string("deep")) from = source[0].path.substr(0, 2 * 1000);
    std::vector<Options> all = runs;
    all.push_back({{"-d", "-f" + from}, true, false, std::nullopt, from});
    for (const Options& o : all) {
      std::string shown_words;
      for (const std::string& w : o.words) (shown_words += ' ') += w.substr(0, 40);
      SCOPED_TRACE(std::string(shape.name) + shown_words);
      std::vector<std::string> args = o.words;
      args.push_back("-rmap.txt");
      args.push_back("filedirg.000");
      RunResult r = run_program(program().path, {.args = args, .cwd = dir.path()});
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, 0);
      const Node tree = tree_of(shape.list, o.user, o.descriptions);
      const std::string expected = roadmap_of(program(), tree, o.from, o.ansi);
      const std::string got = read_file(dir / "map.txt").value_or("(no roadmap file)");
      if (got != expected) {
        std::size_t at = 0;
        while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
        ADD_FAILURE() << "roadmaps differ from byte " << at << " of " << expected.size()
                      << ": got \"" << got.substr(at > 80 ? at - 80 : 0, 160) << "\", expected \""
                      << expected.substr(at > 80 ? at - 80 : 0, 160) << "\"";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, LargeListTest, ::testing::ValuesIn(all_programs()),
                         program_test_name);

}  // namespace
