// Files as the system keeps them: open, read, write and close, one call
// each. The portable code above (text_input, text_output, report) does
// everything else; each platform supplies these in its own file.
//
// Every operation that fails leaves the reason in errno, where
// report_error finds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// An open file. Its value means something only to the platform's own
/// files; the default, `no_file`, holds none.
struct FileHandle {
  std::intptr_t value = -1;
  bool operator==(const FileHandle&) const = default;
};

/// The handle that holds no file.
inline constexpr FileHandle no_file{};

/// Opens `name` for reading, as bytes. Returns false on failure, and
/// `file` then holds no file.
bool open_file_for_reading(const std::string& name, FileHandle& file);

/// Standard output and standard error. Never closed by the program.
FileHandle standard_output_file();
FileHandle standard_error_file();

/// What tells whether a file changed while it was read: for a regular
/// file its size, the time its bytes last changed, and the time the file
/// last changed in any way (its bytes, or a time set back afterwards);
/// other kinds of file (a pipe, a device) have no stamp.
struct FileStamp {
  bool regular = false;
  std::int64_t size = 0;
  std::int64_t changed_ns = 0;         ///< last change of its bytes, in nanoseconds
  std::int64_t status_changed_ns = 0;  ///< last change of any kind, which no program sets back
  bool operator==(const FileStamp&) const = default;
};

/// Fills `stamp` for the open file `file`. Returns false on failure.
bool file_stamp(FileHandle file, FileStamp& stamp);

/// Reads at most `size` bytes into `buffer`, retrying an interrupted read.
/// Returns the number read, 0 at the end of the file, or -1 on failure.
std::ptrdiff_t read_file(FileHandle file, char* buffer, std::size_t size);

/// Writes at most `size` bytes from `bytes`, retrying an interrupted write.
/// Returns the number written (which may be fewer, even 0), or -1 on
/// failure. Allocates nothing, so that it can report running out of
/// memory.
std::ptrdiff_t write_file(FileHandle file, const char* bytes, std::size_t size);

/// Closes `file` and makes it `no_file`. Returns false when the close
/// reports a failure (a write that the system had held back failed).
bool close_file(FileHandle& file);
