// The current directory, saved before a check and made current again after
// it.
#pragma once

#include <optional>
#include <string>

/// Returns the current directory as an absolute path, whatever its length.
/// When it cannot be read (it was removed, say) reports that under the
/// label "tvk" and returns nothing.
std::optional<std::string> save_current_directory();

/// An open handle on a directory, closed when the object dies.
struct DirectoryHandle {
  int fd = -1;
  DirectoryHandle() = default;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle();
};

/// Takes a handle on the current directory, which stays valid when the
/// directory's path cannot be read or is removed. Returns false when the
/// system refuses one.
bool open_current_directory(DirectoryHandle& dir);

/// Makes a saved directory current again: by its handle (`fd`, -1 for
/// none), else by its path. Returns false when neither works, or when
/// there is neither.
bool return_to_directory(int fd, const std::optional<std::string>& path);

/// The current directory as the DOS service reports it for a drive (0 is
/// the default drive): without drive letter and without leading separator.
/// Returns false, with errno set, when it cannot be read.
bool dos_current_directory(int drive, std::string& dir);

/// The current directory as getwd reports it, the same way: no drive
/// letter, no leading separator. Returns false, with errno set, on failure.
bool os2_current_directory(std::string& dir);
