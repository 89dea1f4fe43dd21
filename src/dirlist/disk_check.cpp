#include "dirlist/disk_check.h"

#include <cerrno>
#include <string>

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
Outcome enter_or_make(bool ask, const std::string& prefix, const std::string& path) {
  if (enter_directory(path)) return Outcome::entered;
  if (errno != ENOENT) {
    report_prefix(prefix);
    return Outcome::failed;
  }
  if (ask) {
    write_console("<");
    write_console(shown_bytes(prefix));
    write_console("> doesn't exist! create? (Y/n) ");
    int answer = read_answer_byte();
    if (answer != 'Y' && answer != 'y' && answer != '\n') return Outcome::declined;
  }
  bool made = make_directory(path);
  if (!made && errno != EEXIST) {
    report_prefix(prefix);
    return Outcome::failed;
  }
  if (made && !ask) {
    write_console("made dir: <");
    write_console(shown_bytes(prefix));
    write_console(">\n");
  }
  if (!enter_directory(path)) {
    report_prefix(prefix);
    return Outcome::failed;
  }
  return Outcome::entered;
}

/// Where the component that begins at `pos` of `path` ends: at the next
/// separator, or at the end.
std::size_t component_end(std::string_view path, std::size_t pos) {
  while (pos < path.size() && !is_path_separator(path[pos])) ++pos;
  return pos;
}

/// Where the next component begins behind the separators at `pos` of
/// `path` (a run of them counts as one), or the end.
std::size_t next_component(std::string_view path, std::size_t pos) {
  while (pos < path.size() && is_path_separator(path[pos])) ++pos;
  return pos;
}

}  // namespace

void check_disk_path(bool ask, const StartDirectory* start, std::string_view disk_path) {
  // `prefix` is the prefix as the list wrote it, with runs of separators cut
  // to their first. `path` spells the same directory for the system, with
  // "/" only, relative to the current directory: once a prefix is entered
  // it restarts empty from inside the directory, so each step enters one
  // more component instead of resolving the whole prefix again, and no
  // prefix is too long to enter or to create. (A Windows long path joins
  // them with "\\": disk_path_separator.)
  const char separator = disk_path_separator(disk_path);
  std::string prefix;
  // `end` is where the part that is never tested ends: a network share,
  // which like a drive only its server can make, or else the first
  // component (a drive, the empty text before a leading separator, or a
  // relative path's first directory).
  std::size_t end = disk_path_root_length(disk_path);
  if (end > 0) {
    // The share's two leading separators stay; runs behind them are cut.
    prefix.assign(disk_path, 0, 2);
    for (std::size_t i = 2; i < end; ++i)
      if (!is_path_separator(disk_path[i]) || !is_path_separator(disk_path[i - 1]))
        prefix += disk_path[i];
  } else {
    end = component_end(disk_path, 0);
    prefix.assign(disk_path, 0, end);
  }
  std::size_t pos = next_component(disk_path, end);
  if (pos == disk_path.size()) return;  // nothing below it to test
  if (start && !is_path_separator(disk_path[0])) {
    // Relative paths and drive forms are taken from the start directory,
    // not from wherever the last line's check ended; failing that
    // (reported), from the current directory.
    if (!return_to_directory(start->handle, start->path)) report_error("tvk: start directory");
  }
  std::string path = prefix + separator;
  for (;;) {
    prefix += disk_path[end];  // the first separator of the run, as written
    end = component_end(disk_path, pos);
    prefix.append(disk_path, pos, end - pos);
    path.append(disk_path, pos, end - pos);
    Outcome outcome = enter_or_make(ask, prefix, path);
    if (outcome == Outcome::failed) return;  // one report for the line
    // A declined directory leaves `path` to grow: the prefixes below it
    // are offered in turn, and their creation fails and is reported.
    if (outcome == Outcome::entered) {
      path.clear();
    } else {
      path += separator;
    }
    pos = next_component(disk_path, end);
    if (pos == disk_path.size()) return;  // trailing separators add nothing
  }
}
