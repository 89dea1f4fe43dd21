/*
 * Turns each line of a directory list into a node of the virtual path tree and, with -c, a disk
 * check. One function opens the file and settles its character set, then the other loops over the
 * lines. Both store the root in the options before anything can fail.
 */
#include "dirlist/list_reader.h"

#include <string>

#include "app/options.h"
#include "dirlist/disk_check.h"
#include "dirlist/filter.h"
#include "dirlist/words.h"
#include "platform/code_page.h"
#include "platform/report.h"
#include "platform/text_input.h"
#include "roadmap/dirtree.h"

std::string_view extract_second_word(std::string_view line) {
  // Starting at 1 makes " a b c" yield "b"; an empty line needs 0, since substr throws past the
  // end.
  std::size_t start = skip_space(line, skip_word(line, line.empty() ? 0 : 1));
  return line.substr(start, skip_word(line, start) - start);
}

bool read_dir_list_from(TextInput& in, RunOptions& opts, DirNode* root,
                        const StartDirectory* start) {
  opts.tree = root;
  if (in.mark == TextMark::utf16) {
    report_text("tvk", in.name + ": UTF-16 text is not read; save the list as plain text");
    return false;
  }
  const bool roadmap = opts.roadmap_file && root;
  // The user name as the list spells it.
  std::optional<std::string> user;
  if (opts.access_user) user = in_list_code_page(*opts.access_user);
  std::string description;  // the filter's, kept for its room
  std::string_view line;
  while (read_text_line(in, line)) {
    if (opts.check) check_disk_path(opts.ask, start, extract_second_word(line));
    if (!roadmap) continue;
    const std::string_view virtual_path = line.substr(0, skip_word(line, 0));
    // The filter runs even without -d, because access codes still decide which lines enter the
    // tree.
    if (virtual_path == "/" || !filter_description(line, user, description)) continue;
    std::optional<std::string_view> shown;
    if (opts.descriptions) shown = description;
    insert_virtual_path(*root, virtual_path, shown);
  }
  return in.whole;
}

bool read_dir_list(RunOptions& opts, DirNode* root, const StartDirectory* start) {
  opts.tree = root;
  TextInput in;
  if (!open_text_input(in, opts.list_file.value_or(std::string()))) return false;
  // Must precede the reading, which converts the user name to the character set chosen here.
  if (in.mark != TextMark::utf16) use_list_code_page(in.mark == TextMark::utf8);
  return read_dir_list_from(in, opts, root, start);
}
