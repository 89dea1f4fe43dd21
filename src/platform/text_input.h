// Reading a text file the way the board's lists are written: carriage
// returns are dropped wherever they stand and the first Ctrl-Z ends the text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

/// How many bytes one read of a file asks for.
inline constexpr std::size_t text_input_block_size = std::size_t{1} << 17;

/// What the first bytes of the text said of its character set.
enum class TextMark {
  none,   ///< no byte-order mark
  utf8,   ///< a UTF-8 byte-order mark, which is not part of the text
  utf16,  ///< a UTF-16 byte-order mark (either byte order)
};

/// An open text file (or a block of bytes in memory), read a block at a
/// time and handed out line by line. Holds the line being read and the
/// block behind it, never more.
struct TextInput {
  FileHandle file;   ///< no_file when reading from memory or at the end
  std::string name;  ///< the file's name as given, for reports
  /// The bytes held: `length` of them, text read but not yet handed out
  /// from `start` on, in room for `capacity`.
  std::unique_ptr<char[]> data;
  std::size_t length = 0;
  std::size_t capacity = 0;
  std::size_t start = 0;    ///< first byte of the next line
  std::size_t scanned = 0;  ///< bytes from `start` known to hold no line feed
  /// The first NUL byte held at or after `start`, or npos.
  std::size_t nul = std::string_view::npos;
  bool skipping = false;  ///< the bytes up to the next line feed are read past
  bool at_end = false;    ///< no more bytes will arrive
  bool whole = true;      ///< no read failed and the file did not change while read
  TextMark mark = TextMark::none;
  FileStamp opened;  ///< the file's stamp when it was opened

  TextInput() = default;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput();
};

/// Opens `name` for reading and reads its first bytes, which set `mark`; a
/// UTF-8 byte-order mark is skipped. On failure reports
/// "tvk: <name>: <reason>" and returns false.
bool open_text_input(TextInput& in, const std::string& name);

/// Makes `in` read `bytes`, which hold the whole file.
void open_text_input_memory(TextInput& in, std::string_view bytes);

/// Hands out the next line: its bytes up to and with its line feed, or up
/// to the end of the text; a NUL byte ends the line's text, and the bytes
/// behind it up to the line feed are read past without being held. The
/// view is valid until the next call. Returns false at the end of the text.
/// A read that fails, or a regular file whose size or time of last change
/// at the end of the text differ from those it was opened with, is
/// reported under the label "tvk" with the file's name, ends the text and
/// clears `whole`.
bool read_text_line(TextInput& in, std::string_view& line);
