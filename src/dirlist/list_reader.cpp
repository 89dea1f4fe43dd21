#include "dirlist/list_reader.h"

#include <string>

#include "app/options.h"
#include "dirlist/disk_check.h"
#include "dirlist/filter.h"
#include "dirlist/filter_line.h"
#include "dirlist/words.h"
#include "platform/code_page.h"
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

/// Handles the next line straight from the text held, without a search for
/// its end first: the filter's own pass over the line finds it. `held` runs
/// from the line's start on; `whole`: nothing follows it. Only for a roadmap
/// without the disk check, and while no NUL byte has come. Returns the size
/// of the line handled, its line feed included, or 0 when `held` may end
/// before the line does (nothing is done then).
std::size_t handle_held_line(RunOptions& opts, DirNode& root, std::string_view held, bool whole,
                             ListedPaths& listed, std::string& buffer) {
  const std::size_t path_end = skip_long_word(held, 0);
  std::string_view virtual_path = held.substr(0, path_end);
  std::size_t end;
  std::string_view text;
  bool admitted = false;
  if (virtual_path == "/") {
    end = held.find('\n', path_end);
    if (end == std::string_view::npos) end = held.size();
  } else {
    // The filter's work inline: this is the loop of a roadmap's every line.
    admitted = filtering::filter_line(held.substr(path_end), opts.access_user, buffer, text, end,
                                      true);
    end += path_end;
  }
  if (end == held.size()) {
    if (!whole) return 0;
  } else {
    ++end;  // the line feed
  }
  listed.bytes_read += end;
  if (!admitted) return end;
  std::optional<std::string_view> description;
  if (opts.descriptions) description = text;
  insert_listed_path(root, virtual_path, description, listed);
  return end;
}

}  // namespace

RunOptions& read_dir_list_from(TextInput& in, RunOptions& opts, DirNode* root) {
  ListedPaths listed;
  // Room for the descriptions of most lines from the start: a line is
  // handled from the text held only while the filter's buffer has room for
  // all of it, since its end is found only by the filter.
  std::string buffer(4096, '\0');
  std::string_view line;
  if (in.size > 0) listed.list_bytes = static_cast<std::uint64_t>(in.size);
  const bool from_held = opts.roadmap_file && root && !opts.check;
  for (;;) {
    if (from_held && !in.nul_seen) {
      const std::string_view held = held_text(in);
      std::size_t taken = 0;
      for (;;) {
        std::string_view rest = held.substr(taken);
        bool whole = in.at_end;
        if (rest.size() > buffer.size() - 16) {
          rest = rest.substr(0, buffer.size() - 16);
          whole = false;
        }
        if (rest.empty()) break;
        const std::size_t size = handle_held_line(opts, *root, rest, whole, listed, buffer);
        if (size == 0) break;
        taken += size;
      }
      take_held_lines(in, taken);
    }
    // The line may go on in the next block, is longer than the room, or
    // needs what only a line cut at its end allows.
    if (!read_text_line(in, line)) break;
    listed.bytes_read += line.size();
    handle_line(opts, root, line, in.nul_seen, listed, buffer);
  }
  if (root) finish_listed_paths(*root, listed);
  opts.tree = root;
  return opts;
}

RunOptions& read_dir_list(RunOptions& opts, DirNode* root) {
  TextInput in;
  if (open_text_input(in, opts.list_file.value_or(std::string()))) {
    use_list_code_page(opts, false);
    read_dir_list_from(in, opts, root);
  }
  opts.tree = root;
  return opts;
}
