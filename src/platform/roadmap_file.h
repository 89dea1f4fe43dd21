// Replacing a roadmap file whole or not at all: the new roadmap is written
// to a new file beside the old one, which takes the old one's place only
// once every byte is written and on the disk. Readers that hold the old
// file open keep reading it. Each platform supplies these in its own file.
//
// Every operation that fails leaves the reason in errno, where
// report_error finds it.
#pragma once

#include <string>

#include "platform/file.h"

/// A roadmap file open for writing.
struct RoadmapFile {
  FileHandle file;              ///< where the text goes; no_file when none is open
  std::string target;           ///< the file that the new one replaces (a link's target)
  std::string unfinished;       ///< the new file's name; empty when written in place
  bool target_existed = false;  ///< the new file takes an existing file's place
};

/// Opens `name` for a new roadmap. Where it can, creates a new, empty file
/// in the directory of the file that `name` names (the target of a link),
/// named after it, which takes over what that file had (permissions, owner
/// and group, ACL and extended attributes); a new roadmap's file is made as
/// any new file. A new file that an earlier run left behind is removed; one
/// that a running program writes is waited for. Writes the file itself
/// instead, emptied first (a regular file locked before, for as long as it
/// is open), when it is not a regular file (a device, a FIFO), when it has
/// more than one link, when it is reached through a link to an open
/// descriptor, when the new file cannot be given what it had, and when no
/// new file can be made in its directory. An existing file that cannot be
/// opened for writing is not replaced; a name that cannot be opened gets
/// the reason that opening it for writing gives. Returns false on failure,
/// and `roadmap` then holds no file.
bool open_roadmap_file(const std::string& name, RoadmapFile& roadmap);

/// Puts a new file, synced to the disk, in the old one's place and closes
/// it; a regular file written in place is synced before it is closed.
/// Returns false when the sync, the close or the rename fails; a new file
/// is then removed and the old one stays as it was.
bool finish_roadmap_file(RoadmapFile& roadmap);

/// Closes the file and removes a new one: the old file stays as it was.
/// For a roadmap that was not written whole. Leaves errno as it was.
void abandon_roadmap_file(RoadmapFile& roadmap);

/// Removes the new file that is being written, if any, without allocating
/// or closing anything: for a program that is about to end at once.
void remove_unfinished_roadmap();

/// Makes a write beyond the file size limit fail (EFBIG) instead of ending
/// the program.
void ignore_file_size_signal();
