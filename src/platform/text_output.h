// Writing a text file: every line feed is stored as a carriage return and a
// line feed. The name CON sends the text to standard output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

/// How a stream's blocks go out to its file: as write_file does, writing
/// at most `size` bytes and returning how many, or -1 on failure.
using WriteBlock = std::ptrdiff_t (*)(FileHandle file, const char* bytes, std::size_t size);

/// An output stream in text mode, buffered in large blocks.
struct TextOutput {
  FileHandle file;        ///< no_file for a stream that only collects in memory
  bool owns_file = false; ///< false for standard output
  bool failed = false;    ///< a write failed and was reported
  std::string pending;    ///< bytes not yet written, line ends already converted
  std::uint64_t written = 0;  ///< bytes written to the file: where it ends when closed
  WriteBlock write_block = write_file;  ///< the platform's write; tests may put their own

  TextOutput() = default;
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  ~TextOutput();
};

/// True for the console device's name: "CON" in any case, with or without
/// one trailing ":".
bool is_console_name(std::string_view name);

/// Opens `name` for writing, or standard output for the console's name. A
/// missing file is created; an existing one is written over from its start
/// and, once closed, holds what the stream wrote and nothing else. On
/// failure reports it under the label "tvk" and returns false.
bool open_text_output(TextOutput& out, const std::string& name);

/// Appends `text`, storing each line feed as CR LF; writes a block out when
/// enough has gathered. A stream without a file keeps everything in
/// `pending`.
void put_text(TextOutput& out, std::string_view text);

/// How much text gathers before the stream writes it out as a block.
inline constexpr std::size_t text_block_size = 1 << 16;

/// How the stream stores the end of a line.
inline constexpr std::string_view stored_line_end = "\r\n";

/// Writes `bytes`, text in its stored form (each line ended by
/// stored_line_end), behind what is pending: straight to the file, without
/// a copy, for a writer that gathers its own blocks. A stream without a
/// file keeps them in `pending`; after a failed write they are dropped.
void put_stored(TextOutput& out, std::string_view bytes);

/// Writes out what is pending, ends the file after the bytes written and
/// closes it. A failed write, end or close is reported once under the label
/// "tvk"; a write that takes no byte counts as failed, with the system's
/// text for an input/output error.
void close_text_output(TextOutput& out);
