// Checking that a line's disk directories exist, and creating those that
// do not.
#pragma once

#include <string_view>

struct RunOptions;

/// True for the bytes that end a disk path component: NUL, "/" and "\".
constexpr bool is_path_separator(char c) { return c == '\0' || c == '/' || c == '\\'; }

/// Walks `disk_path` prefix by prefix, from its second component on (the
/// first, a drive or the empty text before a leading separator, is never
/// tested, nor is a network path's share: see disk_path_root_length), and
/// makes each prefix current. A prefix that cannot be entered is offered
/// for creation: asked on the console, or with -y created at once and
/// reported. A prefix without a leading separator is taken from
/// the directory the program started in; when that cannot be entered
/// again, this is reported under the label "tvk" and the prefix is taken
/// from the current directory. Leaves the process in the last prefix it
/// could enter.
void check_disk_path(const RunOptions& opts, std::string_view disk_path);
