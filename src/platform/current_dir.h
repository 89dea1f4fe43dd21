// The current directory, saved before a check and made current again after
// it.
#pragma once

#include <optional>
#include <string>

/// Returns the current directory as an absolute path, whatever its length.
/// When it cannot be read (it was removed, say) reports that under the
/// label "tvk" and returns nothing.
std::optional<std::string> save_current_directory();

/// Makes a directory saved by save_current_directory current again. Like
/// the restore it stands for, its result is not examined.
void restore_current_directory(const std::string& dir);

/// The current directory as the DOS service reports it for a drive (0 is
/// the default drive): without drive letter and without leading separator.
/// Returns false, with errno set, when it cannot be read.
bool dos_current_directory(int drive, std::string& dir);

/// The current directory as getwd reports it, the same way: no drive
/// letter, no leading separator. Returns false, with errno set, on failure.
bool os2_current_directory(std::string& dir);
