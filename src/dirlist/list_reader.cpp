#include "dirlist/list_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "dirlist/disk_check.h"
#include "dirlist/filter.h"
#include "dirlist/words.h"
#include "platform/text_input.h"
#include "roadmap/dirtree.h"

std::string_view extract_second_word(std::string_view line) {
  std::size_t start = skip_space(line, skip_word(line, line.empty() ? 0 : 1));
  return line.substr(start, skip_word(line, start) - start);
}

namespace {

/// The nodes of the virtual path inserted last. A board lists a directory's
/// subdirectories right behind it, so consecutive paths share all but their
/// last components; the next insertion starts below the deepest directory
/// the two paths share instead of searching every level from the root
/// again. Nodes are never removed while the list is read, so the pointers
/// stay valid.
struct LastPath {
  std::string text;               ///< the path without its first byte (a separator)
  std::vector<std::size_t> ends;  ///< where each component ends in `text`
  std::vector<DirNode*> nodes;    ///< the node each component names
};

/// The length of the longest common prefix of `a` and `b`, compared eight
/// bytes at a time.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a.data() + i, 8);
      std::memcpy(&y, b.data() + i, 8);
      if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

/// Inserts `path` below `root` as insert_virtual_path does, starting from
/// the deepest node that `path` shares with `last`, and makes it `last`.
void insert_from_last(DirNode& root, std::string_view path,
                      const std::optional<std::string_view>& description, LastPath& last) {
  if (path.empty()) return;
  std::string_view rest = path.substr(1);
  // Keep the components that both paths have in full.
  std::size_t same = common_prefix(rest, last.text);
  std::size_t keep = 0;
  while (keep < last.ends.size() && last.ends[keep] < same) ++keep;
  if (keep < last.ends.size() && last.ends[keep] == same &&
      (same == rest.size() || rest[same] == '/'))
    ++keep;
  last.ends.resize(keep);
  last.nodes.resize(keep);
  last.text.assign(rest);

  if (keep > 0 && last.ends.back() == rest.size()) return;  // an inserted node

  // Insert the other components one at a time, each with the separator in
  // front of it, to learn their nodes.
  DirNode* dir = keep > 0 ? last.nodes.back() : &root;
  std::size_t begin = keep > 0 ? last.ends.back() + 1 : 0;  // in `rest`
  for (;;) {
    std::size_t end = std::min(rest.find('/', begin), rest.size());
    // path[begin] is the separator in front of rest[begin].
    dir = &insert_virtual_path(*dir, path.substr(begin, end - begin + 1), description);
    last.ends.push_back(end);
    last.nodes.push_back(dir);
    if (end == rest.size()) return;
    begin = end + 1;
  }
}

void handle_line(RunOptions& opts, DirNode* root, std::string_view line, LastPath& last) {
  line = line.substr(0, line.find('\0'));
  if (opts.check) check_disk_path(opts, extract_second_word(line));
  std::string_view virtual_path = line.substr(0, skip_word(line, 0));
  if (!opts.roadmap_file || !root || virtual_path == "/") return;
  // The filter skips the first field itself; handed the line from the end
  // of the virtual path, it finds an empty first field and the same fields
  // behind it, without passing the path a second time.
  std::optional<std::string> text =
      filter_description(line.substr(virtual_path.size()), opts.access_user);
  if (!text) return;
  std::optional<std::string_view> description;
  if (opts.descriptions) description = *text;
  insert_from_last(*root, virtual_path, description, last);
}

}  // namespace

RunOptions& read_dir_list_from(TextInput& in, RunOptions& opts, DirNode* root) {
  LastPath last;
  std::string_view line;
  while (read_text_line(in, line)) handle_line(opts, root, line, last);
  opts.tree = root;
  return opts;
}

RunOptions& read_dir_list(RunOptions& opts, DirNode* root) {
  TextInput in;
  if (open_text_input(in, opts.list_file.value_or(std::string()))) read_dir_list_from(in, opts, root);
  opts.tree = root;
  return opts;
}
