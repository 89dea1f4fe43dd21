// The list reader: how a list line splits into its fields, and which of
// its lines reach the disk check and the tree.
#include "dirlist/list_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/options.h"
#include "dirlist/filter.h"
#include "platform/text_input.h"
#include "roadmap/dirtree.h"
#include "unit_support.h"

namespace {

// A list file, and a roadmap, may pass 2 GiB on a 32-bit system as well.
static_assert(sizeof(off_t) == 8, "file offsets must be 64 bits wide");

using namespace std::string_literals;  // lines with NUL bytes
using Text = std::optional<std::string>;

TEST(ExtractSecondWord, Table) {
  const std::string long_path(5000, 'd');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/x C:\\X 1 Some text", "C:\\X"},
      {"/x C:\\X 1 Some text\n", "C:\\X"},
      {"/x\tC:\\X\t1", "C:\\X"},
      {"/x  \t C:\\X \t 1", "C:\\X"},
      {"/x\vC:\\X\f1", "C:\\X"},
      {"/x C:\\X", "C:\\X"},  // two words
      {"/x C:\\X\n", "C:\\X"},
      {"/x C:\\X\r", "C:\\X"},
      {"/x /board/files", "/board/files"},
      {"/x \xe4\xff\x80 1", "\xe4\xff\x80"},
      {" a b c", "b"},  // the first byte belongs to the first word
      {"\ta b c", "b"},
      {"  a b c", "a"},
      {" \t a b", "a"},
      {"/x", ""},
      {"/x ", ""},
      {"/x\n", ""},
      {"/x \n", ""},
      {"", ""},
      {"\n", ""},
      {" ", ""},
      {"x", ""},
      {"/x " + long_path + " 1", long_path},
  };
  for (const auto& [line, word] : cases) {
    SCOPED_TRACE("[" + line + "]");
    EXPECT_EQ(extract_second_word(line), word);
  }
}

struct ReadCase {
  std::string file;   ///< the list file's bytes
  bool descriptions;  ///< -d
  Text user;          ///< -a
  std::vector<std::string> tree;
};

const std::vector<ReadCase> read_cases = {
    // Field splitting: blanks, tabs and runs of them separate fields alike.
    {"/a C:\\A 1 Alpha\n", true, {}, {"/a=Alpha"}},
    {"/a\tC:\\A\t1\tAlpha\n", true, {}, {"/a=Alpha"}},
    {"/a   C:\\A \t 1\t\t Alpha  beta\n", true, {}, {"/a=Alpha  beta"}},
    {"/a C:\\A 1 one@ntwo\n", true, {}, {"/a=one\ntwo"}},
    // Leading whitespace leaves the virtual path empty: nothing is inserted.
    {" /a C:\\A 1 Alpha\n", true, {}, {}},
    {"  /a C:\\A 1 Alpha\n", true, {}, {}},
    {"\t/a C:\\A 1 Alpha\n", true, {}, {}},
    // Short lines: the missing fields are empty.
    {"/a C:\\A\n", true, {}, {"/a="}},
    {"/a\n", true, {}, {"/a="}},
    {"\n\n/a C 1 x\n\n", true, {}, {"/a=x"}},
    {"", true, {}, {}},
    // The line feed is no part of the line's last field, and the last line
    // may lack it.
    {"/a C 1 Alpha", true, {}, {"/a=Alpha"}},
    {"/a C 1 Alpha\n/b C 1 Beta", true, {}, {"/a=Alpha", "/b=Beta"}},
    {"/a", true, {}, {"/a="}},
    // Text mode: carriage returns vanish, Ctrl-Z ends the list.
    {"/a C 1 x\r\n/b C 1 y\r\n", true, {}, {"/a=x", "/b=y"}},
    {"/a C 1 x\n\x1a/b C 1 y\n", true, {}, {"/a=x"}},
    // Lines in file order; an earlier deeper path makes the intermediate node.
    {"/a/b C 1 x\n/a C 1 y\n/c C 1 z\n", true, {}, {"/a=x", "/a/b=x", "/c=z"}},
    // The root's own line never reaches the tree; /x and // are ordinary.
    {"/ C 1 Root\n", true, {}, {}},
    {"/\tC 1 Root\n", true, {}, {}},
    {"/\n", true, {}, {}},
    {"/", true, {}, {}},
    {"/x C 1 X\n", true, {}, {"/x=X"}},
    {"// C 1 D\n", true, {}, {"/=D", "//=D"}},
    {"/ C 1 Root\n/b C 1 B\n", true, {}, {"/b=B"}},
    // A NUL byte ends the line's text for every field.
    {"/a\0b C 1 x\n"s, true, {}, {"/a="}},
    {"/a C\0 1 x\n"s, true, {}, {"/a="}},
    {"/a C 1 ok\0more\n/b C 1 y\n"s, true, {}, {"/a=ok", "/b=y"}},
    {"/a C 1 ok\0 @rsysop\n"s, true, {}, {"/a=ok"}},
    {"/a C 1 ok @rsysop\0 all\n"s, true, {}, {}},
    {"/\0x C 1 r\n"s, true, {}, {}},
    {"\0/a C 1 x\n"s, true, {}, {}},
    // A UTF-8 byte-order mark at the very start is no part of the first
    // line; anywhere else its bytes are ordinary ones.
    {"\xEF\xBB\xBF/a C 1 x\n", true, {}, {"/a=x"}},
    // (The first byte of a virtual path is taken as its first separator.)
    {"\xEF\xBB\xBF\xEF\xBB\xBF/a C 1 x\n", true, {}, {"/\xBB\xBF=x", "/\xBB\xBF/a=x"}},
    {"/a C 1 x\n\xEF\xBB\xBF/b C 1 y\n", true, {}, {"/a=x", "/\xBB\xBF=y", "/\xBB\xBF/b=y"}},
    {"\xEF\xBB", true, {}, {"/\xBB="}},
    // Access codes decide with and without -d; without it the tree gets no
    // descriptions.
    {"/a C 1 @rsysop A\n/b C 1 @rall B\n/c C 1 C\n", true, {}, {"/b=B", "/c=C"}},
    {"/a C 1 @rsysop A\n/b C 1 @rall B\n/c C 1 C\n", true, "sysop", {"/a=A", "/b=B", "/c=C"}},
    {"/a C 1 @rsysop A\n/b C 1 @rall B\n/c C 1 C\n", false, {}, {"/b", "/c"}},
    {"/a C 1 @rsysop A\n/b C 1 @rall B\n/c C 1 C\n", false, "sysop", {"/a", "/b", "/c"}},
    {"/a/b C 1 @rsysop\n/a C 1 A\n", true, {}, {"/a=A"}},
    {"/a C 1 A\n/a C 1 A2\n/a/b\n", false, {}, {"/a", "/a/b"}},
};

TEST(ReadDirList, LinesIntoTheTree) {
  for (const ReadCase& c : read_cases) {
    SCOPED_TRACE("[" + c.file + "]" + (c.descriptions ? " -d" : "") +
                 (c.user ? " -a" + *c.user : ""));
    RunOptions opts{.roadmap_file = "map", .access_user = c.user, .descriptions = c.descriptions};
    DirNode root;
    init_root_node(root);
    TextInput in;
    open_text_input_memory(in, c.file);
    EXPECT_TRUE(read_dir_list_from(in, opts, &root));
    EXPECT_EQ(opts.tree, &root);
    EXPECT_EQ(dump(root), c.tree);
  }
}

TEST(ReadDirList, PathsThatDifferInOneTopBitAreDifferentDirectories) {
  // Each insertion may start below the directories that the line shares
  // with the line before. Here consecutive paths differ in one byte's top
  // bit ("p" against 0xF0), at each of the first seventeen places.
  for (std::size_t at = 0; at < 17; ++at) {
    const std::string base = "/" + std::string(20, 'p');
    std::string twin = base;
    twin[1 + at] = '\xf0';
    SCOPED_TRACE(::testing::Message() << "differ at " << at);
    const std::string file = base + "/c X 1 A\n" + twin + "/c X 1 B\n" + base + "/d X 1 C\n";
    RunOptions opts{.roadmap_file = "map", .descriptions = true};
    DirNode root;
    init_root_node(root);
    TextInput in;
    open_text_input_memory(in, file);
    read_dir_list_from(in, opts, &root);
    EXPECT_EQ(dump(root), (std::vector<std::string>{base + "=A", base + "/c=A", base + "/d=C",
                                                    twin + "=B", twin + "/c=B"}));
  }
}

TEST(ReadDirList, WithoutARoadmapNothingIsInserted) {
  const std::string file = "/a C 1 A\n/b/c C 1 B\n";
  RunOptions opts{.descriptions = true};
  DirNode root;
  init_root_node(root);
  TextInput in;
  open_text_input_memory(in, file);
  read_dir_list_from(in, opts, &root);
  EXPECT_EQ(root.first_child, nullptr);
  EXPECT_EQ(opts.tree, &root);

  // A roadmap with no tree to grow: the tree stays null.
  RunOptions no_root{.roadmap_file = "map"};
  TextInput again;
  open_text_input_memory(again, file);
  read_dir_list_from(again, no_root, nullptr);
  EXPECT_EQ(no_root.tree, nullptr);
}

using ReadDirListFile = ScratchDir;

TEST_F(ReadDirListFile, ReadsANamedFileAndReportsAMissingOne) {
  std::string name = dir_ + "/filedirg.000";
  std::ofstream(name, std::ios::binary) << "/a C 1 A\r\n/b C 1 B";
  RunOptions opts{.list_file = name, .roadmap_file = "map", .descriptions = true};
  DirNode root;
  init_root_node(root);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(read_dir_list(opts, &root));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(opts.tree, &root);
  EXPECT_EQ(dump(root), (std::vector<std::string>{"/a=A", "/b=B"}));

  RunOptions missing{.list_file = dir_ + "/nope", .roadmap_file = "map"};
  DirNode empty;
  init_root_node(empty);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(read_dir_list(missing, &empty));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tvk: " + dir_ + "/nope: No such file or directory\n");
  EXPECT_EQ(missing.tree, &empty);
  EXPECT_EQ(empty.first_child, nullptr);
}

TEST_F(ReadDirListFile, UTF16ListIsNotRead) {
  // Read as bytes, such a list would give a tree of names with NUL bytes
  // in them and odd disk paths: it is reported, and nothing is checked.
  const std::string name = dir_ + "/filedirg.000";
  for (const std::string mark : {"\xFF\xFE", "\xFE\xFF"}) {
    SCOPED_TRACE(::testing::PrintToString(mark));
    std::ofstream(name, std::ios::binary) << mark + "/\0a\0 \0" + dir_ + "\0\n\0";
    RunOptions opts{.list_file = name, .roadmap_file = "map", .check = true, .ask = false};
    DirNode root;
    init_root_node(root);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_dir_list(opts, &root));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tvk: " + name + ": UTF-16 text is not read; save the list as plain text\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(opts.tree, &root);
    EXPECT_EQ(root.first_child, nullptr);
  }
}

/// The tree that the lines of `bytes` make one by one, each cut at its line
/// feed (and at a NUL byte), filtered alone and inserted from the root, in
/// a text without carriage returns.
std::vector<std::string> tree_line_by_line(const std::string& bytes, const Text& user,
                                           bool descriptions) {
  std::string text = bytes;
  std::erase(text, '\r');
  DirNode root;
  init_root_node(root);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    std::string_view line(text.data() + at, end - at);
    at = end;
    line = line.substr(0, line.find('\0'));
    const std::string_view path = line.substr(0, line.find_first_of(" \t\n\v\f\r"));
    if (path == "/") continue;
    std::string description;
    if (!filter_description(line, user, description)) continue;
    std::optional<std::string_view> shown;
    if (descriptions) shown = description;
    insert_virtual_path(root, path, shown);
  }
  return dump(root);
}

TEST_F(ReadDirListFile, LinesTakenFromTheBlockOrOneByOneMakeOneTree) {
  // The file is read a block at a time, and lines run across the blocks'
  // ends: the tree is that of the lines taken one by one, over many blocks,
  // with carriage returns, long lines, codes whose names stand in the next
  // line, a NUL byte, and a last line without a line feed.
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < (5u << 19); ++i) {
    const std::string n = std::to_string(i);
    switch (i % 9) {
      case 0: bytes += "/a" + std::to_string(i % 50) + "/b" + n + " C:\\X 1 Text " + n; break;
      case 1: bytes += "/a" + std::to_string(i % 50) + "/k C 1 kept @rsysop"; break;
      case 2: bytes += "/s" + std::to_string(i % 13); break;
      case 3: bytes += "/r" + n + " C 1 x @rsy"; break;
      case 4: bytes += "sop all /q" + n + " C 1 y"; break;
      case 5: bytes += "/a" + std::to_string(i % 50) + " C 1 \t"; break;
      case 6: bytes += "/ C 1 root"; break;
      case 7: bytes += "/t" + n + " C 1 one@ntwo @x three @rall\r"; break;
      default:
        bytes += "/long" + n + " C 1 ";
        bytes += std::string(i % 2 ? 3000 + i % 4000 : 40 + i % 100, char('a' + i % 26));
        bytes += " @rall";
    }
    bytes += '\n';
    if (bytes.size() > (9u << 18) && bytes.find('\0') == std::string::npos)
      bytes += std::string("/nul C 1 cut\0 @rsysop\n", 23);
  }
  bytes += "/last C 1 end @rall";
  const std::string name = dir_ + "/filedirg.000";
  std::ofstream(name, std::ios::binary) << bytes;
  for (const Text& user : {Text(), Text("sysop")}) {
    for (bool descriptions : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << (user ? "-asysop" : "no -a") << (descriptions ? " -d" : ""));
      RunOptions opts{.list_file = name,
                      .roadmap_file = "map",
                      .access_user = user,
                      .descriptions = descriptions};
      DirNode root;
      init_root_node(root);
      ASSERT_TRUE(read_dir_list(opts, &root));
      const std::vector<std::string> tree = dump(root);
      const std::vector<std::string> expected = tree_line_by_line(bytes, user, descriptions);
      ASSERT_EQ(tree.size(), expected.size());
      for (std::size_t i = 0; i < tree.size(); ++i) ASSERT_EQ(tree[i], expected[i]) << i;
    }
  }
}

using HandleListLineCheck = ScratchDir;

/// With -c -y every line's disk path goes to the check, which creates the
/// missing directory and says so: the root's line, a line kept out by its
/// access code and a line with a NUL byte among them.
TEST_F(HandleListLineCheck, EveryLineIsCheckedFirst) {
  const std::string& s = dir_;
  if (s.find_first_of(" \t\n\v\f\r") != std::string::npos)
    GTEST_SKIP() << "the temporary directory's path holds whitespace: " << s;
  std::string dots;
  for (int i = 0; i < 2000; ++i) dots += "./";
  const std::string long_path = s + "/" + dots + "long";  // thousands of bytes
  const std::string file = "/ " + s + "/root 1 Root\n" + "/x " + s + "/denied 1 @rsysop\n" + "/y " +
                           s + "/y 1 Y\n" + "/n\0 "s + s + "/nul 1 N\n" + "/m " + s +
                           "/cut\0tail 1 M\n"s + "\n" + " /p " + s + "/second " + s + "/third\n" +
                           "  " + s + "/first " + s + "/other\n" + "/l " + long_path + " 1 L";
  const std::string made = "made dir: <" + s + "/root>\n" + "made dir: <" + s + "/denied>\n" +
                           "made dir: <" + s + "/y>\n" + "made dir: <" + s + "/cut>\n" +
                           "made dir: <" + s + "/second>\n" + "made dir: <" + s + "/first>\n" +
                           "made dir: <" + long_path + ">\n";
  const std::vector<std::string> created = {"cut",  "denied", "first", "long",
                                            "root", "second", "y"};
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(s))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };

  {
    RunOptions opts{.roadmap_file = "map", .check = true, .ask = false, .descriptions = true};
    DirNode root;
    init_root_node(root);
    TextInput in;
    open_text_input_memory(in, file);
    testing::internal::CaptureStdout();
    read_dir_list_from(in, opts, &root);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), made);
    EXPECT_EQ(listing(), created);
    EXPECT_EQ(dump(root), (std::vector<std::string>{"/y=Y", "/n=", "/m=", "/l=L"}));
  }

  // Without a roadmap the same lines are checked, and no tree exists.
  std::filesystem::current_path("/");
  for (const std::string& name : created) std::filesystem::remove(s + "/" + name);
  {
    RunOptions opts{.check = true, .ask = false};
    TextInput in;
    open_text_input_memory(in, file);
    testing::internal::CaptureStdout();
    read_dir_list_from(in, opts, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), made);
    EXPECT_EQ(listing(), created);
    EXPECT_EQ(opts.tree, nullptr);
  }
}

}  // namespace
