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
/// without carriage returns, split after every line feed, each line's text
/// ending at its first NUL byte.
Lines model_lines(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\x1a'));
  std::erase(text, '\r');
  Lines lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    const std::string line = text.substr(pos, end - pos);
    lines.push_back(line.substr(0, line.find('\0')));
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
    {"a\n\x1a"
     "b\n",
     {"a\n"}},  // the first Ctrl-Z ends the text
    {"ab\x1a\ncd", {"ab"}},
    {"a\r\x1a\rb\n", {"a"}},
    {"\x1a", {}},
    {"\x1a\x1a"
     "a",
     {}},
    // A NUL byte ends its line's text; the line's bytes behind it are
    // read past, the next line counts.
    {"a\0b\n\0\n"s, {"a", ""}},
    {"a\0b\nc\0"s, {"a", "c"}},
    {"\0\0\0"s, {""}},
    {"a\0\r\x1a\nb"s, {"a"}},
    // A UTF-8 byte-order mark at the very start is skipped; elsewhere, or
    // made by text mode, its bytes are text.
    {"\xEF\xBB\xBF"
     "a\n",
     {"a\n"}},
    {"\xEF\xBB\xBF", {}},
    {"\xEF\xBB\xBF\r\n", {"\n"}},
    {"a\xEF\xBB\xBF", {"a\xEF\xBB\xBF"}},
    {"\xEF\xBB\r\xBF", {"\xEF\xBB\xBF"}},
    {"\xEF\xBB", {"\xEF\xBB"}},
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

TEST(TextInputMemory, ByteOrderMarks) {
  const std::vector<std::pair<std::string, TextMark>> cases = {
      {"", TextMark::none},         {"ab", TextMark::none},        {"\xEF\xBB\xBF", TextMark::utf8},
      {"\xEF\xBB", TextMark::none}, {"\xFF\xFE", TextMark::utf16}, {"\xFE\xFF/\0", TextMark::utf16},
      {"\xFF", TextMark::none},     {"a\xFF\xFE", TextMark::none},
  };
  for (const auto& [bytes, mark] : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    TextInput in;
    open_text_input_memory(in, bytes);
    EXPECT_EQ(in.mark, mark);
  }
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

TEST_F(TextInputFile, NulByteAtEitherEndOfABlock) {
  // A NUL byte at either end of a block, or in a line that runs across
  // blocks, ends its line there, and the lines behind it are whole.
  for (std::size_t at : {std::size_t{0}, block - 1, block, 2 * block - 1}) {
    SCOPED_TRACE(at);
    std::string bytes(2 * block + 10, 'n');
    for (std::size_t nl = 100; nl < bytes.size(); nl += 100) bytes[nl] = '\n';
    bytes[block + 50] = 'x';  // a line across the first block's end: no line feed near it
    bytes[block] = 'n';
    bytes[at] = '\0';
    const Lines lines = read_file(bytes);
    const Lines expected = model_lines(bytes);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
  }
}

TEST_F(TextInputFile, BytesBehindANulByteAreNotHeld) {
  // A list zero-filled after a crash: megabytes of NUL bytes without a line
  // feed, then good lines. The zeros are passed a block at a time; the
  // room held stays that of a block, not of the zeros.
  const std::string bytes = "/first\n" + std::string(40 * block, '\0') + "\n/next\n\r\n/last";
  TextInput in;
  ASSERT_TRUE(open_text_input(in, write(bytes)));
  EXPECT_EQ(read_all(in), (Lines{"/first\n", "", "/next\n", "\n", "/last"}));
  EXPECT_LT(in.capacity, 2 * block);
  EXPECT_TRUE(in.whole);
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
      {1, false},
      {1, true},
      {(64 << 10) - 1, false},
      {64 << 10, false},
      {64 << 10, true},
      {(64 << 10) + 1, false},
      {(64 << 10) + 1, true},
      {block - 2, false},
  };
  for (const auto& [held, crs] : starts) {
    SCOPED_TRACE(::testing::Message() << held << (crs ? " with carriage returns" : ""));
    std::string bytes(block - held - 1, 'a');
    bytes += '\n';
    for (std::size_t i = 0; i < held + 10; ++i)
      bytes += crs && i % 97 == 5 ? '\r' : char('b' + i % 23);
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

TEST_F(TextInputFile, FailuresAreReportedWithTheFileName) {
  const std::vector<std::pair<std::string, std::string>> unopenable = {
      {dir_ + "/missing", "tvk: " + dir_ + "/missing: No such file or directory\n"},
      {dir_ + "/missing/list", "tvk: " + dir_ + "/missing/list: No such file or directory\n"},
      {"", "tvk: : No such file or directory\n"},
  };
  for (const auto& [name, report] : unopenable) {
    SCOPED_TRACE("[" + name + "]");
    TextInput in;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(open_text_input(in, name));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), report);
    std::string_view line;
    EXPECT_FALSE(read_text_line(in, line));
    EXPECT_FALSE(in.whole);
  }

  // A directory opens, but reading it fails: reported once, and the text
  // ends there. Windows refuses to open a directory as a file at all.
  TextInput in;
  testing::internal::CaptureStderr();
#ifdef _WIN32
  EXPECT_FALSE(open_text_input(in, dir_));
  const std::string report = "tvk: " + dir_ + ": Permission denied\n";
#else
  EXPECT_TRUE(open_text_input(in, dir_));
  const std::string report = "tvk: " + dir_ + ": Is a directory\n";
#endif
  EXPECT_EQ(read_all(in), Lines{});
  std::string_view line;
  EXPECT_FALSE(read_text_line(in, line));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), report);
  EXPECT_FALSE(in.whole);
}

}  // namespace

namespace {

/// Lines of many lengths up to `size` bytes, without carriage returns.
std::string plain_lines(std::size_t size) {
  std::string bytes;
  for (std::size_t n = 0; bytes.size() < size; ++n)
    bytes += std::string(n * 37 % 211, char('a' + n % 26)) + "\n";
  return bytes;
}

// A carriage return, a Ctrl-Z or a NUL byte that turns up in a later block
// of a large file: the lines are those of the text rule, wherever the byte
// and the line around it stand.
TEST_F(TextInputFile, TextModeBytesInALaterBlock) {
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
        for (std::size_t i = 0; i < lines.size(); ++i)
          ASSERT_EQ(lines[i], expected[i]) << "line " << i;
      }
    }
    SCOPED_TRACE(size);
    EXPECT_EQ(read_file(plain), model_lines(plain));
  }
}

// A file that gains bytes while it is read: they are read too, but the
// text is not what the file held at any one time, and the reader says so.
TEST_F(TextInputFile, FileThatGrowsWhileReadIsReportedAsChanged) {
  const std::string first = plain_lines(3 * block) + "runs on";
  const std::string name = write(first);
  TextInput in;
  ASSERT_TRUE(open_text_input(in, name));
  std::ofstream(name, std::ios::binary | std::ios::app) << " into more\nlast\r\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_all(in), model_lines(first + " into more\nlast\r\n"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tvk: " + name + ": changed while it was read\n");
  EXPECT_FALSE(in.whole);
}

// Another program cuts the file short while it is read: the lines read are
// the file's own bytes (never zeros in place of the lost ones), and the
// reader says that the file changed.
TEST_F(TextInputFile, FileCutShortWhileReadIsReportedAsChanged) {
  const std::string bytes = plain_lines(8 * block);
  const std::string name = write(bytes);
  TextInput in;
  ASSERT_TRUE(open_text_input(in, name));
  std::string_view line;
  ASSERT_TRUE(read_text_line(in, line));
  std::string text(line);
  const std::size_t cut = 2 * block + 12345;
  std::filesystem::resize_file(name, cut);
  testing::internal::CaptureStderr();
  while (read_text_line(in, line)) text += line;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tvk: " + name + ": changed while it was read\n");
  EXPECT_FALSE(in.whole);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(text, bytes.substr(0, text.size()));
  EXPECT_GE(text.size(), cut);  // the bytes of the first blocks were read before the cut
}

// A file that is read whole without a change says nothing.
TEST_F(TextInputFile, UnchangedFileIsWhole) {
  const std::string bytes = plain_lines(3 * block);
  TextInput in;
  ASSERT_TRUE(open_text_input(in, write(bytes)));
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_all(in), model_lines(bytes));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(in.whole);
}

}  // namespace
