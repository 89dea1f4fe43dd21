// Checking that a line's disk directories exist, and creating those that
// do not.
#pragma once

#include <string_view>

struct StartDirectory;

/// True for the bytes that end a disk path component: NUL, "/" and "\".
constexpr bool is_path_separator(char c) { return c == '\0' || c == '/' || c == '\\'; }

/// Walks `disk_path` prefix by prefix, from its second component on (the
/// first, a drive or the empty text before a leading separator, is never
/// tested, nor is a network path's share: see disk_path_root_length), and
/// makes each prefix current. A prefix that does not exist is offered for
/// creation: asked on the console when `ask` is set, else created at once
/// and reported (-y); one that another program made meanwhile counts as
/// existing. A prefix that cannot be entered for another reason (a
/// symbolic link that leads nowhere among them), or cannot be made, is
/// reported as "tvk-cd: <prefix>: <reason>", and the rest of the path is
/// skipped. A path without a leading separator is taken from `start`, the
/// directory the run started in (null: from the current directory); when
/// that cannot be entered again, this is reported as "tvk: start
/// directory: <reason>" and the path is taken from the current directory.
/// Leaves the process in the last prefix it could enter.
void check_disk_path(bool ask, const StartDirectory* start, std::string_view disk_path);
