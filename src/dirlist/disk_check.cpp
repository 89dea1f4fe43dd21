#include "dirlist/disk_check.h"

#include <cerrno>
#include <string>

#include "app/options.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/report.h"

namespace {

/// Reports the failure in errno for `prefix`, as the dialogue shows it.
void report_prefix(const std::string& prefix) { report_error("tvk-cd: <" + prefix + ">"); }

/// What became of one prefix.
enum class Outcome {
  entered,   ///< it is the current directory now
  declined,  ///< missing, and the operator said no
  failed,    ///< reported: the rest of the path is not tried
};

/// Enters `prefix`, spelled `path` relative to the current directory. A
/// prefix that does not exist is offered for creation (asked unless -y was
/// given) and entered once made; one that appeared meanwhile (another run
/// made it) is entered as well. Any other failure is reported.
Outcome enter_or_make(const RunOptions& opts, const std::string& prefix, const std::string& path) {
  if (enter_directory(path)) return Outcome::entered;
  if (errno != ENOENT) {
    report_prefix(prefix);
    return Outcome::failed;
  }
  if (opts.ask) {
    write_console("<");
    write_console(prefix);
    write_console("> doesn't exist! create? (Y/n) ");
    int answer = read_answer_byte();
    if (answer != 'Y' && answer != 'y' && answer != '\n') return Outcome::declined;
  }
  bool made = make_directory(path);
  if (!made && errno != EEXIST) {
    report_prefix(prefix);
    return Outcome::failed;
  }
  if (made && !opts.ask) {
    write_console("made dir: <");
    write_console(prefix);
    write_console(">\n");
  }
  if (!enter_directory(path)) {
    report_prefix(prefix);
    return Outcome::failed;
  }
  return Outcome::entered;
}

}  // namespace

void check_disk_path(const RunOptions& opts, const StartDirectory* start,
                     std::string_view disk_path) {
  disk_path = disk_path.substr(0, disk_path.find('\0'));  // a NUL ends the path
  // `prefix` is the prefix as the list wrote it, with runs of separators cut
  // to their first. `path` spells the same directory for the system, with
  // "/" only, relative to the current directory: once a prefix is entered
  // it restarts empty from inside the directory, so each step enters one
  // more component instead of resolving the whole prefix again, and no
  // prefix is too long to enter or to create. (A Windows long path joins
  // them with "\\": disk_path_separator.)
  const char separator = disk_path_separator(disk_path);
  std::string prefix;
  std::string path;
  bool in_prefix = false;   // the current directory is `prefix`
  bool positioned = false;  // a relative path has been anchored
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
      path += separator;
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
      if (!positioned && !is_path_separator(disk_path[0]) && start) {
        // Relative paths and drive forms are taken from the start
        // directory, not from wherever the last line's check ended; failing
        // that (reported), from the current directory.
        if (!return_to_directory(start->handle, start->path)) report_error("tvk: start directory");
      }
      positioned = true;
      // A declined directory leaves `path` to grow: the prefixes below it
      // are offered in turn, and their creation fails and is reported.
      Outcome outcome = enter_or_make(opts, prefix, path);
      if (outcome == Outcome::failed) return;  // one report for the line
      in_prefix = outcome == Outcome::entered;
      if (in_prefix) path.clear();
    }
    if (end == disk_path.size()) break;
    prefix += disk_path[end];
    if (!in_prefix) path += separator;
    pos = end + 1;
  }
}
