// Writing the roadmap in text mode: to memory, to files, to the console.
#include "platform/text_output.h"

#include "unit_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace std::string_literals;  // bytes with NUL in them

TEST(IsConsoleName, Table) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"CON", true},   {"con", true},     {"Con:", true},          {"cOn", true},
      {"CON:", true},  {"CON::", false},  {"CONX", false},         {"co", false},
      {"", false},     {"CO:", false},    {"CON ", false},         {" CON", false},
      {":CON", false}, {"./con", false},  {"con.", false},         {"c0n", false},
      {"NUL", false},  {"CON\0"s, false}, {"\xc3\xcf\xce", false},
  };
  for (const auto& [name, console] : cases) {
    SCOPED_TRACE("[" + name + "]");
    EXPECT_EQ(is_console_name(name), console);
  }
}

TEST(PutText, LineFeedsBecomeCrLf) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"a\nb\n"}, "a\r\nb\r\n"},
      {{"\n\n"}, "\r\n\r\n"},
      {{"a"}, "a"},
      {{""}, ""},
      {{"a", "\n", "", "b"}, "a\r\nb"},
      {{"a\r\n"}, "a\r\r\n"},  // a carriage return of its own is kept
      {{"\x1b[0m\n\x1a\n"}, "\x1b[0m\r\n\x1a\r\n"},
      {{"a\0b\n"s}, "a\0b\r\n"s},
  };
  for (const auto& [pieces, stored] : cases) {
    std::string shown;
    for (const std::string& p : pieces) shown += "[" + p + "] ";
    SCOPED_TRACE(shown);
    TextOutput out;  // no file: everything stays pending
    for (const std::string& p : pieces) put_text(out, p);
    EXPECT_EQ(out.pending, stored);
    EXPECT_FALSE(out.failed);
  }

  // Far more than is ever written out at once.
  TextOutput out;
  std::string line(1000, 'x');
  for (int i = 0; i < 500; ++i) put_text(out, line + "\n");
  EXPECT_EQ(out.pending.size(), 500 * 1002u);
  EXPECT_EQ(out.pending.substr(out.pending.size() - 3), "x\r\n");
}

/// A scratch directory for files written in text mode.
using TextOutputFile = ScratchDir;

TEST_F(TextOutputFile, WritesWholeConvertedText) {
  std::string name = dir_ + "/map.txt";
  std::ofstream(name, std::ios::binary) << std::string(1000000, 'o');  // replaced, not kept

  // Pieces of many sizes, some far larger than one write, most with line feeds.
  std::string text;
  TextOutput out;
  ASSERT_TRUE(open_text_output(out, name));
  for (std::size_t i = 0; i < 400; ++i) {
    std::string piece(i * 37 % 2000, char('a' + i % 26));
    if (i % 3 != 0) piece += '\n';
    if (i == 200) piece = std::string(300000, 'L') + "\n\n";
    put_text(out, piece);
    text += piece;
  }
  close_text_output(out);
  EXPECT_FALSE(out.failed);
  const std::string stored = crlf(text);
  std::string written = contents(name);
  EXPECT_EQ(written.size(), stored.size());
  EXPECT_TRUE(written == stored);
}

TEST_F(TextOutputFile, TextComesOutInOrderWhetherKeptOrWrittenInBlocks) {
  // Pieces below, at and far above a block, with and without line feeds,
  // come out in order, whether the stream keeps everything or writes its
  // blocks out.
  const std::string big(3 * text_block_size + 5, 's');
  const std::vector<std::string> pieces = {
      "header\n", "a\r\n", "", "b\nc", big, "\n", std::string(text_block_size - 1, 't') + "\n",
      "tail\n",   "end",
  };
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  const std::string name = dir_ + "/map.txt";
  for (bool to_file : {false, true}) {
    SCOPED_TRACE(to_file ? "to a file" : "in memory");
    TextOutput out;
    if (to_file) {
      ASSERT_TRUE(open_text_output(out, name));
    }
    for (const std::string& piece : pieces) put_text(out, piece);
    close_text_output(out);
    EXPECT_FALSE(out.failed);
    const std::string got = to_file ? contents(name) : out.pending;
    EXPECT_EQ(got.size(), crlf(text).size());
    EXPECT_TRUE(got == crlf(text));
  }
}

TEST_F(TextOutputFile, FailuresAreReportedOnceWithTheName) {
  for (const std::string& name : {dir_ + "/missing/map.txt", std::string()}) {
    SCOPED_TRACE("[" + name + "]");
    TextOutput out;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(open_text_output(out, name));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tvk: " + name + ": No such file or directory\n");
  }

  // A full disk: many blocks fail to go out, and the close as well.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  TextOutput out;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(open_text_output(out, "/dev/full"));
  for (int i = 0; i < 300; ++i) put_text(out, std::string(1000, 'f') + "\n");
  close_text_output(out);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tvk: /dev/full: No space left on device\n");
  EXPECT_TRUE(out.failed);

  // Too little to be written out before the close: the close reports it.
  TextOutput small;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(open_text_output(small, "/dev/full"));
  put_text(small, "one line\n");
  close_text_output(small);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tvk: /dev/full: No space left on device\n");
}

/// Stands in for the platform's write: takes at most `per_call` bytes a
/// call into `taken`, and once `capacity` bytes are taken writes nothing
/// more, returning 0 as a device that accepts nothing would.
struct ShortWrites {
  static inline std::string taken;
  static inline std::size_t per_call = 0, capacity = 0, calls = 0;
  static std::ptrdiff_t take(FileHandle, const char* bytes, std::size_t size) {
    ++calls;
    std::size_t n = std::min({size, per_call, capacity - taken.size()});
    taken.append(bytes, n);
    return static_cast<std::ptrdiff_t>(n);
  }
};

TEST_F(TextOutputFile, WriteThatWritesNothingIsAFailureReportedOnce) {
  struct Case {
    std::size_t per_call, capacity;
    bool fails;
  };
  // 300 lines: several blocks, so the stream tries again after a failure
  // unless it remembers it.
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::string(1000, char('a' + i % 26)) + "\n";
  const std::string stored = crlf(text);
  const std::vector<Case> cases = {
      {1 << 20, 0, true},                // nothing at all
      {4093, 100000, true},              // some blocks, then nothing
      {4093, 2 * stored.size(), false},  // short writes that add up to everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.per_call) + " a call, " + std::to_string(c.capacity) + " in all");
    ShortWrites::taken.clear();
    ShortWrites::per_call = c.per_call;
    ShortWrites::capacity = c.capacity;
    ShortWrites::calls = 0;
    TextOutput out;
    ASSERT_TRUE(open_text_output(out, dir_ + "/map.txt"));
    out.write_block = ShortWrites::take;
    testing::internal::CaptureStderr();
    put_text(out, text);
    put_text(out, text);  // after a failure, nothing more is tried
    close_text_output(out);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.failed, c.fails);
    EXPECT_EQ(err, c.fails ? "tvk: " + dir_ + "/map.txt: " + std::strerror(EIO) + "\n" : "");
    if (c.fails) {
      EXPECT_EQ(ShortWrites::taken.size(), c.capacity);
      EXPECT_EQ(ShortWrites::calls, (c.capacity + c.per_call - 1) / c.per_call + 1);
    } else {
      EXPECT_TRUE(ShortWrites::taken == stored + stored);
    }
  }
}

/// Stands in for the platform's write: writes to the file as it does until
/// `capacity` bytes are in, then fails as a full disk does.
struct FillingDisk {
  static inline std::size_t capacity = 0, taken = 0;
  static std::ptrdiff_t write(FileHandle file, const char* bytes, std::size_t size) {
    if (taken >= capacity) {
      errno = ENOSPC;
      return -1;
    }
    std::ptrdiff_t n = write_file(file, bytes, std::min(size, capacity - taken));
    if (n > 0) taken += static_cast<std::size_t>(n);
    return n;
  }
};

TEST_F(TextOutputFile, ExistingFileIsReplacedWholeOrNotAtAll) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::string(999, char('a' + i % 26)) + "\n";
  const std::string stored = crlf(text);
  const std::string name = dir_ + "/map.txt";
  const std::string old(3 * stored.size(), 'o');
  enum class End { close, close_after_failed_write, given_up };
  for (End end : {End::close, End::close_after_failed_write, End::given_up}) {
    SCOPED_TRACE(static_cast<int>(end));
    std::ofstream(name, std::ios::binary) << old;
    testing::internal::CaptureStderr();
    {
      TextOutput out;
      ASSERT_TRUE(open_text_output(out, name));
      if (end == End::close_after_failed_write) {
        FillingDisk::capacity = 70000;  // a block and a piece of the next
        FillingDisk::taken = 0;
        out.write_block = FillingDisk::write;
      }
      put_text(out, text);
      // Readers of the old file see it unchanged while the new one is written.
      EXPECT_TRUE(contents(name) == old);
      if (end != End::given_up) close_text_output(out);
      EXPECT_EQ(out.failed, end == End::close_after_failed_write);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              end == End::close_after_failed_write
                  ? "tvk: " + name + ": " + std::strerror(ENOSPC) + "\n"
                  : "");
    const std::string in_file = contents(name);
    EXPECT_EQ(in_file.size(), end == End::close ? stored.size() : old.size());
    EXPECT_TRUE(in_file == (end == End::close ? stored : old));
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"map.txt"});  // nothing left behind
  }

  // A device is written to as it is: nothing to replace, nothing to report.
  TextOutput device;
  testing::internal::CaptureStderr();
#ifdef _WIN32
  const char* null_device = "NUL";
#else
  const char* null_device = "/dev/null";
#endif
  ASSERT_TRUE(open_text_output(device, null_device));
  put_text(device, text);
  close_text_output(device);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(device.failed);
}

TEST_F(TextOutputFile, FailedReplacementIsReportedAndLeavesNothingBehind) {
  // While the roadmap is written, another program puts a directory that
  // holds a file where the roadmap is to go: the new file cannot take its
  // place.
  const std::string name = dir_ + "/map.txt";
  TextOutput out;
  ASSERT_TRUE(open_text_output(out, name));
  put_text(out, "line\n");
  std::filesystem::create_directory(name);
  std::ofstream(name + "/inside") << "x";
  testing::internal::CaptureStderr();
  close_text_output(out);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(out.failed);
  EXPECT_TRUE(err.starts_with("tvk: " + name + ": ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"map.txt"});
  EXPECT_EQ(names_in(name), std::vector<std::string>{"inside"});
}

TEST_F(TextOutputFile, ConsoleNameWritesToStandardOutput) {
  const std::string captured = make_scratch_directory() + "/stdout";
  std::filesystem::current_path(dir_);
  for (const char* name : {"CON", "con", "Con:"}) {
    SCOPED_TRACE(name);
    StandardOutputCapture capture(captured);
    std::fputs("banner\n", stdout);  // still in the stdio buffer
    TextOutput out;
    ASSERT_TRUE(open_text_output(out, name));
    put_text(out, "line\nlast");
    close_text_output(out);
    bool still_open = standard_output_is_open();
    // The roadmap's bytes as they are, never a second CR; the banner as
    // the platform's text streams write it.
    EXPECT_EQ(capture.take(), "banner" + console_line_end + "line\r\nlast");
    EXPECT_TRUE(still_open);
    EXPECT_FALSE(out.failed);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));  // no file named con
  std::filesystem::remove_all(std::filesystem::path(captured).parent_path());
}

}  // namespace
