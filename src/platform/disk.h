// Directories on disk, as the check and the run driver use them: enter
// one, make one, read the current one, and return to the directory the
// program started in. Each platform supplies these in its own file.
//
// Every operation that fails leaves the reason in errno, where
// report_error finds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// An open handle on a directory, which (where the system allows it) stays
/// valid when the directory's path cannot be read or the directory is
/// renamed or removed. Its value means
/// something only to the platform's own files; the default holds none.
/// A plain value: copies refer to the same handle, and close_directory
/// releases it.
struct DirectoryHandle {
  std::intptr_t value = -1;
  bool operator==(const DirectoryHandle&) const = default;
};

/// The length of the root at the start of the disk path `path` that is
/// neither tested nor created, beyond the first component (a drive): on
/// Windows a network path's "\\server\share" (its two leading
/// separators, the server, the separators behind it and the share), which
/// only the server can make, and a long path's "\\?\C:" or
/// "\\?\UNC\server\share"; 0 for every other path, and on POSIX systems.
std::size_t disk_path_root_length(std::string_view path);

/// The separator with which the system's spelling of `path` joins the
/// components below its root: "\" for a Windows long path ("\\?\..."),
/// which the system reads without turning "/" into "\"; "/" for every
/// other path.
char disk_path_separator(std::string_view path);

/// The directory a run started in, saved before a check: its path (nothing
/// when it could not be read) and a handle on it (none when the system
/// refused one).
struct StartDirectory {
  std::optional<std::string> path;
  DirectoryHandle handle;
};

/// Makes `path` the current directory; a relative path is taken from the
/// current directory. Returns false when it cannot be entered. On POSIX
/// systems errno is then ENOENT only when nothing has that name: a name
/// that leads nowhere (a dangling symbolic link) gives EEXIST.
bool enter_directory(const std::string& path);

/// Creates the directory `path` with the system's default permissions. Does
/// not enter it. Returns false on failure.
bool make_directory(const std::string& path);

/// Takes a handle on the current directory. Returns a handle that holds
/// none when the system refuses one.
DirectoryHandle open_current_directory();

/// Releases `dir` (nothing for a handle that holds none) and makes it hold
/// none.
void close_directory(DirectoryHandle& dir);

/// Makes a saved directory current again: by its handle, and when that
/// fails or there is none, by its path. Returns false when neither works,
/// or when there is neither.
bool return_to_directory(DirectoryHandle dir, const std::optional<std::string>& path);

/// The current directory as the DOS service reports it for the default
/// drive: without drive letter and without leading separator. Returns false
/// when it cannot be read. The default drive's current directory is the
/// process's, so this reads what os2_current_directory reads.
bool dos_current_directory(std::string& dir);

/// The current directory as getwd reports it, the same way: no drive
/// letter, no leading separator. Returns false when it cannot be read.
bool os2_current_directory(std::string& dir);
