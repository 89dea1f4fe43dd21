// Reading the board's directory list.
#pragma once

#include <string_view>

struct RunOptions;
struct DirNode;
struct TextInput;
struct StartDirectory;

/// The second word of a list line: the line's first byte always belongs to
/// the first word, even when it is whitespace. This is the disk path.
std::string_view extract_second_word(std::string_view line);

/// Reads the list file named by `list_file` line by line, then stores
/// `root` in `tree`. Each line gets the disk check with -c, then, when a
/// roadmap is wanted and the line is not the root's own ("/"), the filter
/// and, for an admitted line, the insertion of its virtual path below
/// `root`. A NUL byte ends a line's text. Returns whether the whole list
/// was read: false, after a report naming the list, when it cannot be
/// opened, a read fails, it changed while it was read, or it is UTF-16
/// text (which is not read at all). The check takes relative disk paths
/// from `start`, the directory the run started in (null: from the current
/// directory).
bool read_dir_list(RunOptions& opts, DirNode* root, const StartDirectory* start = nullptr);

/// The same, from an open input.
bool read_dir_list_from(TextInput& in, RunOptions& opts, DirNode* root,
                        const StartDirectory* start = nullptr);
