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

/// Opens `name` for writing, as bytes, from its start: an existing file
/// keeps its bytes until they are written over or end_file_at drops them,
/// a missing one is created. Returns false on failure, and `file` then
/// holds no file.
bool open_file_for_writing(const std::string& name, FileHandle& file);

/// Makes the regular file `file` end after its first `size` bytes; leaves
/// another kind of file (a device, a pipe) as it is. Returns false on
/// failure.
bool end_file_at(FileHandle file, std::uint64_t size);

/// Standard output and standard error. Never closed by the program.
FileHandle standard_output_file();
FileHandle standard_error_file();

/// The size in bytes of the open regular file `file`, or -1 for another
/// kind of file (a pipe, a device) or when the system cannot tell. A hint
/// for sizing buffers only: the file may change while it is read.
std::int64_t file_size(FileHandle file);

/// Reads at most `size` bytes into `buffer`, retrying an interrupted read.
/// Returns the number read, 0 at the end of the file, or -1 on failure.
std::ptrdiff_t read_file(FileHandle file, char* buffer, std::size_t size);

/// Writes at most `size` bytes from `bytes`, retrying an interrupted write.
/// Returns the number written (which may be fewer, even 0), or -1 on
/// failure. Allocates nothing, so that it can report running out of
/// memory.
std::ptrdiff_t write_file(FileHandle file, const char* bytes, std::size_t size);

/// Moves the place where the next read of `file` starts to `offset` bytes
/// from its start. Returns false on failure.
bool seek_file(FileHandle file, std::uint64_t offset);

/// The bytes of a regular file, mapped into memory for reading: no copy of
/// them is made. At most one file is mapped at a time.
struct MappedFile {
  const char* bytes = nullptr;  ///< null: none mapped
  std::size_t size = 0;
};

/// Maps the first `size` bytes (at least one) of the open regular file
/// `file` for reading. Returns false where the system cannot (a platform
/// that maps no file for this, a file too large for the address space);
/// the file is then read with read_file. Should the file be cut short
/// while it is mapped, the mapped bytes behind its new end read as zeros
/// from then on, and mapped_file_cut tells it: a reader that finds a byte
/// past the end of a mapped file is not stopped.
bool map_file(FileHandle file, std::uint64_t size, MappedFile& map);

/// Whether the file of `map` was found cut short while mapped.
bool mapped_file_cut(const MappedFile& map);

/// Lets go of the mapped bytes from `from` to `end`, whole pages only,
/// which the reader has passed: they no longer count in the program's
/// memory, and stay where the system keeps the file. Only a hint: a
/// failure is not reported. Returns where the next call starts: `end`, or
/// the start of the page it lies in.
std::size_t let_go_of_mapped(const MappedFile& map, std::size_t from, std::size_t end);

/// Unmaps the bytes of `map` and makes it map none.
void unmap_file(MappedFile& map);

/// Closes `file` and makes it `no_file`. Returns false when the close
/// reports a failure (a write that the system had held back failed).
bool close_file(FileHandle& file);
