#include "dirlist/disk_check.h"

#include <string>

#include "app/options.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/report.h"

namespace {

/// Asks whether to create `prefix` (unless -y was given) and creates it
/// from `path`, its spelling relative to the current directory. Returns
/// true when the directory was made.
bool offer_directory(const RunOptions& opts, const std::string& prefix, const std::string& path) {
  if (opts.ask) {
    write_console("<");
    write_console(prefix);
    write_console("> doesn't exist! create? (Y/n) ");
    int answer = read_answer_byte();
    if (answer != 'Y' && answer != 'y' && answer != '\n') return false;
  }
  if (!make_directory(path)) {
    report_error("tvk-cd");
    return false;
  }
  if (!opts.ask) {
    write_console("made dir: <");
    write_console(prefix);
    write_console(">\n");
  }
  return true;
}

}  // namespace

void check_disk_path(const RunOptions& opts, std::string_view disk_path) {
  disk_path = disk_path.substr(0, disk_path.find('\0'));  // a NUL ends the path
  // `prefix` is the prefix as the list wrote it, with runs of separators cut
  // to their first. `path` spells the same directory for the system, with
  // "/" only, relative to the current directory: after a successful test,
  // and after a creation, it restarts empty from inside the directory, so
  // each step enters one more component instead of resolving the whole
  // prefix again, and no prefix is too long to enter or to create.
  std::string prefix;
  std::string path;
  bool in_prefix = false;      // the current directory is `prefix`
  bool positioned = false;     // a relative path has been anchored
  bool first = true;
  std::size_t pos = 0;
  if (const std::size_t root = disk_path_root_length(disk_path); root > 0) {
    // A network share, like a drive, is never tested: only its server can
    // make it. Its two leading separators stay; runs behind them are cut.
    prefix.assign(disk_path, 0, 2);
    for (std::size_t i = 2; i < root; ++i)
      if (!is_path_separator(disk_path[i]) || !is_path_separator(disk_path[i - 1]))
        prefix += disk_path[i];
    path = prefix;
    first = false;
    pos = root;
    if (pos < disk_path.size()) {
      prefix += disk_path[pos];  // the separator behind the share
      path += '/';
      ++pos;
    }
  }
  while (pos < disk_path.size()) {
    std::size_t end = pos;
    while (end < disk_path.size() && !is_path_separator(disk_path[end])) ++end;
    if (end == pos && pos > 0) {  // a separator right behind a separator
      ++pos;
      continue;
    }
    prefix.append(disk_path, pos, end - pos);
    path.append(disk_path, pos, end - pos);
    if (first) {
      first = false;  // a drive, or the empty text before a leading separator
    } else {
      if (!positioned && !is_path_separator(disk_path[0])) {
        // Relative paths and drive forms are taken from the start
        // directory, not from wherever the last line's check ended; failing
        // that (reported), from the current directory.
        if (!return_to_directory(opts.start_dir_handle, opts.start_dir)) report_error("tvk");
      }
      positioned = true;
      // A directory just made is entered like one that was there; one
      // that cannot be entered leaves `path` to grow as before.
      in_prefix = enter_directory(path) ||
                  (offer_directory(opts, prefix, path) && enter_directory(path));
      if (in_prefix) path.clear();
    }
    if (end == disk_path.size()) break;
    prefix += disk_path[end];
    if (!in_prefix) path += '/';
    pos = end + 1;
  }
}
