// Reading a text file the way the board's lists are written: carriage
// returns are dropped wherever they stand and the first Ctrl-Z ends the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

/// How many bytes one read of a file asks for. Small enough that the block
/// and the lines handed out of it stay in a core's second-level cache
/// (half a megabyte to two on today's processors) while they are parsed:
/// the system's copy into the buffer then leaves them there, where a block
/// of a megabyte is pushed out to slower memory before its last lines are
/// read. Large enough that the calls themselves cost nothing to speak of.
inline constexpr std::size_t text_input_block_size = std::size_t{1} << 17;

/// How far the reader passes the bytes of a mapped file before it lets go
/// of them: so little that the list hardly counts in the program's memory,
/// enough that letting go is a few calls a run.
inline constexpr std::size_t text_input_let_go_size = std::size_t{2} << 20;

/// An open text file (or a block of bytes in memory), read in large blocks
/// and handed out line by line.
struct TextInput {
  FileHandle file;          ///< no_file when reading from memory or at the end
  /// The bytes held: `length` of them, text read but not yet handed out
  /// from `start` on, in room for `capacity`.
  std::unique_ptr<char[]> data;
  std::size_t length = 0;
  std::size_t capacity = 0;
  std::size_t start = 0;    ///< first byte of the next line
  std::size_t scanned = 0;  ///< bytes from `start` known to hold no line feed
  bool at_end = false;      ///< no more bytes will arrive
  std::int64_t size = -1;   ///< the whole text's size in bytes as it was opened; -1: unknown
  /// Whether a NUL byte has arrived: until then no line holds one, and a
  /// reader that must cut lines at a NUL need not search each line.
  bool nul_seen = false;
  /// A file larger than a block, mapped for as long as its bytes need
  /// nothing of text mode: the bytes held are then those of the mapping
  /// (`length` of them checked so far), and `data` is unused. The first
  /// block that holds a carriage return, a Ctrl-Z or a NUL byte, the end of
  /// the mapping, or the file cut short sends the text held on into `data`
  /// and the file is read on from there.
  MappedFile mapped;
  std::size_t let_go = 0;  ///< where the mapped bytes not yet let go of start

  TextInput() = default;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput();
};

/// Opens `name` for reading. On failure reports it under the label "tvk"
/// and returns false.
bool open_text_input(TextInput& in, const std::string& name);

/// Makes `in` read `bytes`, which hold the whole file.
void open_text_input_memory(TextInput& in, std::string_view bytes);

/// Hands out the next line, its line feed included when it has one; the view
/// is valid until the next call. Returns false at the end of the text. A
/// read error is reported under the label "tvk" and ends the text.
bool read_text_line(TextInput& in, std::string_view& line);

/// The text held from the next line on, as read so far, without reading
/// more: it may hold many lines, and its last line may go on in bytes not
/// read yet (unless `at_end`). Valid until the next call of read_text_line.
std::string_view held_text(const TextInput& in);

/// Hands out the first `size` bytes of held_text, whole lines (the last of
/// them may be the text's last, without a line feed, once `at_end`), as
/// read_text_line would have handed them out.
void take_held_lines(TextInput& in, std::size_t size);
