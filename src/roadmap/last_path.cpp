#include "roadmap/last_path.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "roadmap/dirtree.h"

namespace {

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

}  // namespace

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
