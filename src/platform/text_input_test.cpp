// Reading list files in text mode, from memory and from real files.
#include "platform/text_input.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace std::string_literals;  // bytes with NUL in them
using Lines = std::vector<std::string>;

/// The layer reads files in blocks of this size.
constexpr std::size_t block = text_input_block_size;

/// The lines that `bytes` hold by the text rule: cut at the first Ctrl-Z,
/// without carriage returns, split after every line feed.
Lines model_lines(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\x1a'));
  std::erase(text, '\r');
  Lines lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

Lines read_all(TextInput& in) {
  Lines lines;
  std::string_view line;
  while (read_text_line(in, line)) lines.emplace_back(line);
  return lines;
}

/// A fresh directory, removed with what is in it.
class TextInputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_scratch_directory();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  /// Writes `bytes` to a file in the directory and returns its name.
  std::string write(const std::string& bytes) {
    std::string name = dir_ + "/list" + std::to_string(files_++);
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
  }
  /// The lines of `bytes`, read through a real file.
  Lines read_file(const std::string& bytes) {
    TextInput in;
    EXPECT_TRUE(open_text_input(in, write(bytes)));
    return read_all(in);
  }
  std::string dir_;

 private:
  int files_ = 0;
};

const std::vector<std::pair<std::string, Lines>> text_cases = {
    {"", {}},
    {"a\nb\n", {"a\n", "b\n"}},
    {"a\nb", {"a\n", "b"}},  // the last line without line feed
    {"\n\n", {"\n", "\n"}},
    {"a\r\nb\r\n", {"a\n", "b\n"}},
    {"\ra\rb\r\r\nc", {"ab\n", "c"}},  // carriage returns go wherever they stand
    {"\r", {}},
    {"\r\n", {"\n"}},
    {"a\n\x1a", {"a\n"}},
    {"a\n\x1a" "b\n", {"a\n"}},  // the first Ctrl-Z ends the text
    {"ab\x1a\ncd", {"ab"}},
    {"a\r\x1a\rb\n", {"a"}},
    {"\x1a", {}},
    {"\x1a\x1a" "a", {}},
    {"a\0b\n\0\n"s, {"a\0b\n"s, "\0\n"s}},  // NUL bytes are passed on
    {"\xff\x80\x1b\n", {"\xff\x80\x1b\n"}},
};

TEST(TextInputMemory, Table) {
  for (const auto& [bytes, lines] : text_cases) {
    SCOPED_TRACE("[" + bytes + "]");
    TextInput in;
    open_text_input_memory(in, bytes);
    EXPECT_EQ(read_all(in), lines);
    std::string_view line;
    EXPECT_FALSE(read_text_line(in, line));  // and the end stays the end
  }
}

TEST(TextInputMemory, LinesTakenFromTheHeldTextAreHandedOut) {
  // The held text is the text mode's bytes from the next line on; lines
  // taken from it are not handed out again, and the lines behind them are.
  TextInput in;
  open_text_input_memory(in, "a\r\nbb\nccc\ndd");
  EXPECT_EQ(held_text(in), "a\nbb\nccc\ndd");
  take_held_lines(in, 5);
  std::string_view line;
  ASSERT_TRUE(read_text_line(in, line));
  EXPECT_EQ(line, "ccc\n");
  EXPECT_EQ(held_text(in), "dd");
  take_held_lines(in, 2);
  EXPECT_EQ(held_text(in), "");
  EXPECT_FALSE(read_text_line(in, line));
}

TEST_F(TextInputFile, HeldTextEndsWhereTheBlockEnds) {
  // Nothing is held before the first read; then a block's text, whose last
  // line goes on in the next block.
  std::string bytes;
  for (std::size_t n = 0; bytes.size() < block + 500; ++n) bytes += std::string(n % 90, 'x') + "\n";
  TextInput in;
  ASSERT_TRUE(open_text_input(in, write(bytes)));
  EXPECT_EQ(held_text(in), "");
  std::string_view line;
  ASSERT_TRUE(read_text_line(in, line));
  const std::size_t first = line.size();
  const std::string_view held = held_text(in);
  EXPECT_EQ(held, std::string_view(bytes).substr(first, block - first));
  EXPECT_FALSE(in.at_end);
  // Take every whole line held; the next line read is the one that the
  // block's end cut.
  const std::size_t whole = held.rfind('\n') + 1;
  take_held_lines(in, whole);
  ASSERT_TRUE(read_text_line(in, line));
  const std::size_t at = first + whole;
  EXPECT_EQ(line, std::string_view(bytes).substr(at, bytes.find('\n', at) + 1 - at));
}

TEST_F(TextInputFile, Table) {
  for (const auto& [bytes, lines] : text_cases) {
    SCOPED_TRACE("[" + bytes + "]");
    EXPECT_EQ(read_file(bytes), lines);
  }
}

TEST_F(TextInputFile, LinesAcrossBlocks) {
  // A line of three blocks and more, read whole, and the one behind it.
  std::string huge(3 * block + 123, 'x');
  Lines lines = read_file(huge + "\nnext");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), huge.size() + 1);
  EXPECT_EQ(lines[0], huge + "\n");
  EXPECT_EQ(lines[1], "next");

  // CR LF split by the end of a block, CRs at the start of the next one,
  // and a Ctrl-Z in a later block.
  std::string a(block - 1, 'a');
  std::string b(block - 2, 'b');
  lines = read_file(a + "\r\n" + "\r\r" + b + "\r\n" + "c\r\x1a" + "d\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], a + "\n");
  EXPECT_EQ(lines[1], b + "\n");
  EXPECT_EQ(lines[2], "c");

  // A Ctrl-Z that is the first byte of a block.
  lines = read_file(std::string(block - 1, 'z') + "\n\x1a" + "more\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), block);
}

TEST_F(TextInputFile, NulByteIsNotedInWhicheverBlockItStands) {
  // The reader searches lines for a NUL byte only once one has come: one
  // at either end of a block must be noted before its line is handed out.
  for (std::size_t at : {block - 1, block, 2 * block - 1}) {
    SCOPED_TRACE(at);
    std::string bytes(2 * block + 10, 'n');
    for (std::size_t nl = 100; nl < bytes.size(); nl += 100) bytes[nl] = '\n';
    bytes[at] = '\0';
    TextInput in;
    ASSERT_TRUE(open_text_input(in, write(bytes)));
    std::string_view line;
    std::size_t read = 0;
    while (read_text_line(in, line)) {
      read += line.size();
      if (read > at) break;  // the line holding the NUL byte
    }
    ASSERT_GT(read, at);
    EXPECT_NE(line.find('\0'), std::string_view::npos);
    EXPECT_TRUE(in.nul_seen);
  }
}

TEST_F(TextInputFile, ManyLinesAgreeWithTheTextRule) {
  // Lines of many lengths over several blocks, with carriage returns here
  // and there and a Ctrl-Z deep in the file; what comes out must be the
  // bytes cut at the first Ctrl-Z, without carriage returns, split after
  // every line feed.
  std::string bytes;
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  while (bytes.size() < 3 * block + block / 2) {
    std::size_t len = next() % 7 == 0 ? next() % 300000 : next() % 200;
    std::size_t start = bytes.size();
    bytes.append(len, char('a' + next() % 26));
    for (std::size_t crs = len / 50; crs > 0; --crs) bytes[start + next() % len] = '\r';
    // Runs of carriage returns, and lines that end in one.
    if (next() % 11 == 0) bytes.append(next() % 4, '\r');
    bytes += next() % 3 == 0 ? "\r\n" : "\n";
  }
  bytes.insert(3 * block + 777, 1, '\x1a');
  bytes += "after the end\n";

  Lines expected = model_lines(bytes);
  Lines lines = read_file(bytes);
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], expected[i]) << "line " << i;
  }
}

TEST_F(TextInputFile, ALineRunningIntoTheNextBlockKeepsItsBytes) {
  // The start of a line that runs past a block's end moves to the front of
  // the buffer, and the next block is read behind it: into the room left
  // when the start is short (64 KiB), into a larger buffer when it is not.
  // Each case: the bytes of the line before the first block ends, with
  // carriage returns or without.
  const std::vector<std::pair<std::size_t, bool>> starts = {
      {1, false},          {1, true},           {(64 << 10) - 1, false}, {64 << 10, false},
      {64 << 10, true},    {(64 << 10) + 1, false}, {(64 << 10) + 1, true}, {block - 2, false},
  };
  for (const auto& [held, crs] : starts) {
    SCOPED_TRACE(::testing::Message() << held << (crs ? " with carriage returns" : ""));
    std::string bytes(block - held - 1, 'a');
    bytes += '\n';
    for (std::size_t i = 0; i < held + 10; ++i) bytes += crs && i % 97 == 5 ? '\r' : char('b' + i % 23);
    bytes += crs ? "\r\n" : "\n";
    // Lines behind it over two more blocks, the last without a line feed.
    for (std::size_t n = 0; bytes.size() < 3 * block; ++n)
      bytes += std::string(n % 150, char('c' + n % 19)) + (crs && n % 3 == 0 ? "\r\n" : "\n");
    bytes += "last";
    const Lines expected = model_lines(bytes);
    const Lines lines = read_file(bytes);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
  }
}

TEST_F(TextInputFile, FailuresAreReportedUnderTheLabel) {
  const std::vector<std::pair<std::string, std::string>> unopenable = {
      {dir_ + "/missing", "tvk: No such file or directory\n"},
      {dir_ + "/missing/list", "tvk: No such file or directory\n"},
      {"", "tvk: No such file or directory\n"},
  };
  for (const auto& [name, report] : unopenable) {
    SCOPED_TRACE("[" + name + "]");
    TextInput in;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(open_text_input(in, name));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), report);
    std::string_view line;
    EXPECT_FALSE(read_text_line(in, line));
  }

  // A directory opens, but reading it fails: reported once, and the text
  // ends there. Windows refuses to open a directory as a file at all.
  TextInput in;
  testing::internal::CaptureStderr();
#ifdef _WIN32
  EXPECT_FALSE(open_text_input(in, dir_));
  const std::string report = "tvk: Permission denied\n";
#else
  EXPECT_TRUE(open_text_input(in, dir_));
  const std::string report = "tvk: Is a directory\n";
#endif
  EXPECT_EQ(read_all(in), Lines{});
  std::string_view line;
  EXPECT_FALSE(read_text_line(in, line));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), report);
}

}  // namespace

namespace {

// The size as opened, which sizes the insertion's table: a file's bytes,
// carriage returns and all, and a block's bytes in memory.
TEST_F(TextInputFile, KnowsTheSizeItWasOpenedWith) {
  TextInput file;
  ASSERT_TRUE(open_text_input(file, write("a\r\nbc\r\n")));
  EXPECT_EQ(file.size, 7);
  EXPECT_EQ(read_all(file), (Lines{"a\n", "bc\n"}));
  EXPECT_EQ(file.size, 7);

  TextInput memory;
  open_text_input_memory(memory, "a\r\nb");
  EXPECT_EQ(memory.size, 4);
}

// A reader cuts lines at a NUL byte only once one has arrived: every line
// that holds one must come after the input says so, also when it arrives in
// a later block than the first.
TEST_F(TextInputFile, TellsANulByteBeforeTheLineThatHoldsIt) {
  const std::string line_of_text = "/dir C:\\DIR 1 text\n";
  std::string plain;
  while (plain.size() < block + 100) plain += line_of_text;
  TextInput without;
  ASSERT_TRUE(open_text_input(without, write(plain)));
  EXPECT_FALSE(without.nul_seen);
  EXPECT_EQ(read_all(without).size(), plain.size() / line_of_text.size());
  EXPECT_FALSE(without.nul_seen);

  for (const std::string& bytes : {"/a\0b C 1 x\n"s + plain, plain + "/a C 1 x\0y\n"s + plain}) {
    TextInput in;
    ASSERT_TRUE(open_text_input(in, write(bytes)));
    std::string_view line;
    std::size_t with_nul = 0;
    while (read_text_line(in, line)) {
      if (line.find('\0') == std::string_view::npos) continue;
      ++with_nul;
      EXPECT_TRUE(in.nul_seen);
    }
    EXPECT_EQ(with_nul, 1u);
  }
}

/// Lines of many lengths up to `size` bytes, without carriage returns.
std::string plain_lines(std::size_t size) {
  std::string bytes;
  for (std::size_t n = 0; bytes.size() < size; ++n)
    bytes += std::string(n * 37 % 211, char('a' + n % 26)) + "\n";
  return bytes;
}

// A large file is read from a mapping while its bytes need nothing of text
// mode. A carriage return, a Ctrl-Z or a NUL byte that turns up in a later
// block sends the text on through the buffer, from the line that runs into
// that block on; the lines must be those of the text rule all the same,
// wherever the byte and the line around it stand. The largest file is
// longer than the stretch behind which the mapped bytes are let go of.
TEST_F(TextInputFile, TextModeBytesInALaterBlockOfAMappedFile) {
  for (std::size_t size : {3 * block, (std::size_t{9} << 20) + 5}) {
    const std::string plain = plain_lines(size);
    for (const char* what : {"\r", "\x1a", "\0"}) {
      for (std::size_t at : {block, 2 * block - 1, 2 * block, 2 * block + 1, plain.size() - 1}) {
        SCOPED_TRACE(::testing::Message() << size << " bytes, byte " << int(*what) << " at " << at);
        std::string bytes = plain;
        bytes.insert(at, 1, *what);
        bytes += "the end";
        const Lines expected = model_lines(bytes);
        const Lines lines = read_file(bytes);
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
      }
    }
    SCOPED_TRACE(size);
    EXPECT_EQ(read_file(plain), model_lines(plain));
  }
}

// The bytes that a file gains after it was opened are read too, behind
// those that were mapped, as a file read block by block would give them.
TEST_F(TextInputFile, BytesAddedAfterTheFileWasOpenedAreRead) {
  const std::string first = plain_lines(3 * block) + "runs on";
  const std::string name = write(first);
  TextInput in;
  ASSERT_TRUE(open_text_input(in, name));
  ASSERT_EQ(in.size, static_cast<std::int64_t>(first.size()));
  std::ofstream(name, std::ios::binary | std::ios::app) << " into more\nlast\r\n";
  EXPECT_EQ(read_all(in), model_lines(first + " into more\nlast\r\n"));
}

// Another program cuts the file short while it is mapped: the pages past
// its new end would stop the program when read. They read as zeros
// instead, so the line that runs into them holds a NUL byte, which the
// reader is told of; every line before it is read as it was.
TEST_F(TextInputFile, AFileCutShortWhileMappedReadsOnWithoutStopping) {
#ifdef _WIN32
  GTEST_SKIP() << "files are read block by block on Windows, not mapped";
#endif
  if (std::getenv("TVK_UNDER_EMULATOR"))
    GTEST_SKIP() << "under qemu-user the read past the file's end does not reach the handler";
  const std::string bytes = plain_lines(8 * block);
  const std::string name = write(bytes);
  TextInput in;
  ASSERT_TRUE(open_text_input(in, name));
  ASSERT_NE(in.mapped.bytes, nullptr);
  std::string_view line;
  ASSERT_TRUE(read_text_line(in, line));
  std::string text(line);
  const std::size_t cut = 2 * block + 12345;
  std::filesystem::resize_file(name, cut);
  while (read_text_line(in, line)) text += line;
  EXPECT_TRUE(in.nul_seen);
  const std::size_t nul = text.find('\0');
  ASSERT_NE(nul, std::string::npos);
  EXPECT_GE(nul, cut);  // the zeros start at the cut, or at the page it lies in
  EXPECT_EQ(text.substr(0, cut), bytes.substr(0, cut));
  EXPECT_EQ(text.find_first_not_of('\0', nul), std::string::npos);
}

}  // namespace
