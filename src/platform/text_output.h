// Writing a text file: every line feed is stored as a carriage return and a
// line feed. The name CON, and any name of standard output's own file, send
// the text to standard output. A file is replaced whole when the stream is
// closed without a failure, and left as it was otherwise (see
// roadmap_file.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/roadmap_file.h"

/// How a stream's blocks go out to its file: as write_file does, writing
/// at most `size` bytes and returning how many, or -1 on failure.
using WriteBlock = std::ptrdiff_t (*)(FileHandle file, const char* bytes, std::size_t size);

/// An output stream in text mode, buffered in large blocks.
struct TextOutput {
  FileHandle file;          ///< no_file for a stream that only collects in memory
  bool owns_file = false;   ///< false for standard output
  bool to_console = false;  ///< standard output, for the console's name
  bool failed = false;      ///< a write failed and was reported
  std::string pending;      ///< bytes not yet written, line ends already converted
  /// What a report of a failure names: the file's name as typed, or
  /// "standard output"; a stream without one is reported by the label alone.
  std::string name;
  RoadmapFile roadmap;                  ///< the file and its replacement, when owns_file
  WriteBlock write_block = write_file;  ///< the platform's write; tests may put their own

  TextOutput() = default;
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  ~TextOutput();  ///< a file still open is abandoned: the old one stays
};

/// True for the console device's name: "CON" in any case, with or without
/// one trailing ":".
bool is_console_name(std::string_view name);

/// Opens `name` for writing (open_roadmap_file), or standard output for the
/// console's name and for a name of the file that standard output writes.
/// On failure reports it as "tvk: <name>: <reason>" and returns false.
bool open_text_output(TextOutput& out, const std::string& name);

/// How much text gathers before the stream writes it out as a block.
inline constexpr std::size_t text_block_size = 1 << 16;

/// Appends `text`, storing each line feed as CR LF; writes a block out when
/// enough has gathered. A stream without a file keeps everything in
/// `pending`.
void put_text(TextOutput& out, std::string_view text);

/// Writes out what has gathered, unless the stream only collects in memory.
void write_pending_text(TextOutput& out);

/// Appends `text`, which holds no line feed, as it stands. The roadmap's
/// writer builds its lines straight in `pending`, a part at a time, and
/// ends each with end_text_line: `pending` is the one buffer between the
/// tree and the file.
inline void put_line_part(TextOutput& out, std::string_view text) { out.pending += text; }

/// Appends `count` blanks.
inline void put_blanks(TextOutput& out, std::size_t count) { out.pending.append(count, ' '); }

/// Ends a line, with CR LF; writes a block out when enough has gathered.
inline void end_text_line(TextOutput& out) {
  out.pending += "\r\n";
  if (out.pending.size() >= text_block_size) write_pending_text(out);
}

/// Writes out what is pending and closes the file; a file written without
/// a failure then takes the old one's place, and after a failure the old
/// one stays. A failed write, close or replacement is reported once, as
/// "tvk: <name>: <reason>"; a write that takes no byte counts as failed,
/// with the system's text for an input/output error. Standard output's
/// failure is reported as the console's (report_standard_output_error).
void close_text_output(TextOutput& out);
