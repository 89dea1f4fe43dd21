#include "dirlist/list_reader.h"

#include <string>

#include "app/options.h"
#include "dirlist/disk_check.h"
#include "dirlist/filter.h"
#include "dirlist/words.h"
#include "platform/text_input.h"
#include "roadmap/dirtree.h"
#include "roadmap/listed_paths.h"

std::string_view extract_second_word(std::string_view line) {
  std::size_t start = skip_space(line, skip_word(line, line.empty() ? 0 : 1));
  return line.substr(start, skip_word(line, start) - start);
}

namespace {

/// Handles one list line; `buffer` is the filter's, kept from line to
/// line. `nul_seen`: the line may hold a NUL byte.
void handle_line(RunOptions& opts, DirNode* root, std::string_view line, bool nul_seen,
                 ListedPaths& listed, std::string& buffer) {
  if (nul_seen) line = line.substr(0, line.find('\0'));
  if (opts.check) check_disk_path(opts, extract_second_word(line));
  std::string_view virtual_path = line.substr(0, skip_word(line, 0));
  if (!opts.roadmap_file || !root || virtual_path == "/") return;
  // The filter skips the first field itself; handed the line from the end
  // of the virtual path, it finds an empty first field and the same fields
  // behind it, without passing the path a second time.
  std::string_view text;
  if (!filter_description_into(line.substr(virtual_path.size()), opts.access_user, buffer, text))
    return;
  std::optional<std::string_view> description;
  if (opts.descriptions) description = text;
  insert_listed_path(*root, virtual_path, description, listed);
}

}  // namespace

RunOptions& read_dir_list_from(TextInput& in, RunOptions& opts, DirNode* root) {
  ListedPaths listed;
  std::string buffer;
  std::string_view line;
  if (in.size > 0) listed.list_bytes = static_cast<std::uint64_t>(in.size);
  while (read_text_line(in, line)) {
    listed.bytes_read += line.size();
    handle_line(opts, root, line, in.nul_seen, listed, buffer);
  }
  if (root) finish_listed_paths(*root, listed);
  opts.tree = root;
  return opts;
}

RunOptions& read_dir_list(RunOptions& opts, DirNode* root) {
  TextInput in;
  if (open_text_input(in, opts.list_file.value_or(std::string()))) read_dir_list_from(in, opts, root);
  opts.tree = root;
  return opts;
}
