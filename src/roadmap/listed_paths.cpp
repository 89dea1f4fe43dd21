#include "roadmap/listed_paths.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "dirlist/byte_lanes.h"
#include "roadmap/dirtree.h"
#include "roadmap/path_hash.h"

namespace {

/// The longest path whose bytes path_lanes takes in one mask, and the
/// shortest.
constexpr std::size_t lane_path_max = 48, lane_path_min = 16;

/// What path_lanes tells of a path against the last one.
struct PathLanes {
  std::size_t same;    ///< the length of the prefix both share
  std::uint64_t ends;  ///< where the path's components end: bit i for a "/" at byte i, and bit n
};

/// Compares `path`, of lane_path_min to lane_path_max bytes, with the last
/// path in `text` (`last_size` bytes, in a buffer of lane_path_max bytes
/// at least) and finds its "/" bytes, in three blocks of sixteen bytes that
/// end inside the path, each made a bit mask: a board's paths are nearly
/// all of these lengths, and the loops over words that part the paths and
/// find the ends of the components mispredict where they end on every
/// line. Copies the path's bytes over the last one's.
[[gnu::always_inline]] inline PathLanes path_lanes(std::string_view path, char* text,
                                                   std::size_t last_size) {
#if defined(TVK_BYTE_LANES) && defined(__SSE2__)
  using byte_lanes::v16;
  const std::size_t n = path.size();
  const std::size_t second = std::min<std::size_t>(16, n - 16), third = n - 16;
  const v16 a = byte_lanes::load(path.data()), b = byte_lanes::load(path.data() + second),
            c = byte_lanes::load(path.data() + third);
  // Blocks that overlap test the bytes they share alike.
  const std::uint64_t equal = byte_lanes::lane_mask((v16)(a == byte_lanes::load(text))) |
                              byte_lanes::lane_mask((v16)(b == byte_lanes::load(text + second)))
                                  << second |
                              byte_lanes::lane_mask((v16)(c == byte_lanes::load(text + third)))
                                  << third;
  const std::uint64_t slashes = byte_lanes::lane_mask((v16)(a == '/')) |
                                byte_lanes::lane_mask((v16)(b == '/')) << second |
                                byte_lanes::lane_mask((v16)(c == '/')) << third;
  byte_lanes::store(text, a);
  byte_lanes::store(text + second, b);
  byte_lanes::store(text + third, c);
  // The bytes of the last path end at last_size; those behind it in the
  // buffer are left from longer paths.
  const std::uint64_t parted = ~equal | (last_size < 64 ? std::uint64_t{1} << last_size : 0);
  return {static_cast<std::size_t>(std::countr_zero(parted)), slashes | std::uint64_t{1} << n};
#else
  (void)path, (void)text, (void)last_size;
  return {};
#endif
}

/// Whether path_lanes takes a path of `size` bytes.
constexpr bool lanes_take(std::size_t size) {
#if defined(TVK_BYTE_LANES) && defined(__SSE2__)
  return lane_path_min <= size && size <= lane_path_max;
#else
  (void)size;
  return false;
#endif
}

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

/// Where the component that starts at `begin` ends: at the next "/" or at
/// the end of `path`. Components are short, so eight bytes at a time cost
/// less than a call of memchr, and a loop over bytes mispredicts its end
/// on every line; the last bytes are read as the word that ends the path.
std::size_t component_end(std::string_view path, std::size_t begin) {
  const std::size_t n = path.size();
  if constexpr (std::endian::native == std::endian::little) {
    if (n >= 8 && begin < n) {
      for (; begin + 8 <= n; begin += 8) {
        std::uint64_t word;
        std::memcpy(&word, path.data() + begin, 8);
        if (std::uint64_t found = slash_bytes(word))
          return begin + static_cast<std::size_t>(std::countr_zero(found)) / 8;
      }
      if (begin == n) return n;
      std::uint64_t word;
      std::memcpy(&word, path.data() + n - 8, 8);
      // Drop the bytes in front of `begin`, which were looked at already.
      const std::uint64_t found = slash_bytes(word) >> (8 * (8 - (n - begin)));
      return found ? begin + static_cast<std::size_t>(std::countr_zero(found)) / 8 : n;
    }
  }
  while (begin < n && path[begin] != '/') ++begin;
  return begin;
}

/// Copies the bytes of `path` from `from` on to the same place in `text`,
/// which has room for the whole path and holds the bytes in front of
/// `from` already: eight bytes at a time, the last eight those that end
/// the path, where a copy of a variable length is a call for the few
/// bytes in which a line differs from the one before.
void copy_tail(char* text, std::string_view path, std::size_t from) {
  const std::size_t n = path.size();
  if (n >= 8) {
    for (; from + 8 < n; from += 8) std::memcpy(text + from, path.data() + from, 8);
    std::memcpy(text + n - 8, path.data() + n - 8, 8);
    return;
  }
  for (; from < n; ++from) text[from] = path[from];
}

/// The part of a path's hash that the table keeps and probes with.
std::uint32_t table_hash(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

/// The first slot of the probe sequence of `hash`: the hash's share of the
/// table's size, so that the size need not be a power of two.
std::size_t home_slot(const PathTable& table, std::uint32_t hash) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * table.slots.size()) >> 32);
}

/// The path of the directory in `slot`: it ends where the node's name ends.
const char* slot_key(const PathTable::Slot& slot) {
  return slot.node->name.data() + slot.node->name.size() - slot.size;
}

/// The slot that holds `key`, or the free slot where it would go.
std::size_t find_slot(const PathTable& table, std::string_view key, std::uint32_t hash) {
  const std::size_t size = table.slots.size();
  for (std::size_t i = home_slot(table, hash);;) {
    const PathTable::Slot& slot = table.slots[i];
    if (!slot.node || (slot.hash == hash && slot.size == key.size() &&
                       (key.empty() || std::memcmp(slot_key(slot), key.data(), key.size()) == 0)))
      return i;
    if (++i == size) i = 0;
  }
}

/// The directory whose path is `key`, or null.
DirNode* find_path(const PathTable& table, std::string_view key, std::uint32_t hash) {
  if (table.slots.empty()) return nullptr;
  return table.slots[find_slot(table, key, hash)].node;
}

/// A copy of `bytes` that lives as long as the tree.
char* keep_bytes(std::string_view bytes) {
  char* copy = keep_tree_bytes(bytes.size());
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  return copy;
}

/// Puts `slot`, whose path the table lacks, into the first free slot of
/// its probe sequence.
void put_slot(PathTable& table, const PathTable::Slot& slot) {
  const std::size_t size = table.slots.size();
  std::size_t i = home_slot(table, slot.hash);
  while (table.slots[i].node)
    if (++i == size) i = 0;
  table.slots[i] = slot;
}

/// Whether `need` paths fill the table more than it may be filled.
bool too_full(const PathTable& table, std::size_t need) {
  return 10 * need > 7 * table.slots.size();
}

/// Makes the table large enough for `need` paths, and for `expected` ones
/// when more are expected: six tenths full then, so that the expected
/// number does not fill it. It grows by half at least, and doubles
/// without an expectation, so that all the steps of a growing table cost
/// no more than a few times the last one.
void grow_table(PathTable& table, std::size_t need, std::size_t expected) {
  std::size_t size = std::max<std::size_t>(1024, std::max(need, expected) / 6 * 10 + 10);
  size = std::max(size, table.slots.size() / 2 * (expected <= need ? 4 : 3));
  if (size <= table.slots.size()) return;
  auto old = std::move(table.slots);
  table.slots.assign(size, {});
  for (const PathTable::Slot& slot : old)
    if (slot.node) put_slot(table, slot);
}

/// How many directories the whole list will have made, from the `made` of
/// the part read so far (or how many children a directory will have, from
/// those it has); 0 when the list's size is unknown or too little of
/// it has been read to tell: the first lines of a list in no order have the
/// shortest paths, and the steps of a small table cost little. Capped at
/// one directory per 64 bytes of the list (a line that makes one holds a
/// path, a disk path and more), so that a wrong guess cannot take more than
/// about 1.5 times the list's size.
std::size_t expected_paths(const ListedPaths& listed, std::size_t made) {
  if (listed.bytes_read < listed.list_bytes / 64 || listed.bytes_read >= listed.list_bytes)
    return 0;
  double share = static_cast<double>(listed.list_bytes) / static_cast<double>(listed.bytes_read);
  double guess = std::min(static_cast<double>(made) * share,
                          static_cast<double>(listed.list_bytes / 64));
  return static_cast<std::size_t>(guess);
}

/// Files the directories of the last line; `expected` is the number of
/// directories the whole list is expected to make, or 0.
void file_pending(PathTable& table, std::size_t expected = 0) {
  if (table.pending.empty()) return;
  const std::size_t need = table.count + table.pending.size();
  if (too_full(table, need)) grow_table(table, need, expected);
  for (const PathTable::Slot& slot : table.pending) put_slot(table, slot);
  table.count += table.pending.size();
  table.pending.clear();
}

/// Marks `node`, made for a path of `size` bytes that ends where its name
/// ends, to be filed with the next line, and fetches its slot.
void make_pending(PathTable& table, std::size_t size, std::uint32_t hash, DirNode* node) {
  table.pending.push_back({node, hash, static_cast<std::uint32_t>(size)});
  if (!table.slots.empty()) __builtin_prefetch(&table.slots[home_slot(table, hash)]);
}

/// Fills the empty table with every directory below `root`. The nodes are
/// taken depth first; those between one directory without children and
/// the next one are the way down to the latter, so one copy of its path
/// serves them all, and the copies hold no more bytes than the list's
/// paths. Each of those nodes takes its name from the copy: the same
/// bytes, now followed by nothing and preceded by the rest of its path.
void file_tree(PathTable& table, DirNode& root) {
  struct Open {
    DirNode* node;
    std::size_t end;  // of its path in `path`
    std::uint64_t hash;
    PathHashState hashing;  // of its path, from which its children's go on
  };
  std::vector<Open> open = {{&root, 0, 0, {}}};
  std::vector<std::size_t> waiting;  // indexes into `open` of nodes without a slot
  std::string path;
  DirNode* node = root.first_child.get();
  while (node) {
    const Open& up = open.back();
    path.resize(up.end);
    if (open.size() > 1) path += '/';
    path += node->name;
    PathHashState hashing = up.hashing;
    const std::uint64_t hash = extend_path_hash(hashing, path);
    open.push_back({node, path.size(), hash, hashing});
    waiting.push_back(open.size() - 1);
    if (node->first_child) {
      node = node->first_child.get();
      continue;
    }
    const char* stable = keep_bytes(path);
    for (std::size_t i : waiting) {
      DirNode& filed = *open[i].node;
      filed.name = {stable + open[i].end - filed.name.size(), filed.name.size()};
      table.pending.push_back(
          {&filed, table_hash(open[i].hash), static_cast<std::uint32_t>(open[i].end)});
    }
    waiting.clear();
    file_pending(table);
    // The next node: the next sibling of this one or of the nearest open
    // directory that has one.
    while (open.size() > 1 && !open.back().node->next_sibling) open.pop_back();
    if (open.size() == 1) break;
    node = open.back().node->next_sibling.get();
    open.pop_back();
  }
}

/// Inserts `rest`, a path without its first byte, through the table, which
/// has every directory made so far: the path itself, or else the deepest
/// directory of it, below which everything is new. `cuts` are where its
/// components end and the hash of the path up to each end.
void insert_through_table(DirNode& root, std::string_view rest,
                          const std::optional<std::string_view>& description, PathTable& table,
                          const std::vector<PathCut>& cuts) {
  const std::size_t count = cuts.size();
  if (find_path(table, rest, table_hash(cuts[count - 1].hash))) return;
  DirNode* dir = &root;
  std::size_t known = count - 1;
  for (; known > 0; --known) {
    if (DirNode* found =
            find_path(table, rest.substr(0, cuts[known - 1].end), table_hash(cuts[known - 1].hash))) {
      dir = found;
      break;
    }
  }
  // The new directories take their names from one copy of the path, and
  // share one copy of the description.
  const char* stable = keep_bytes(rest);
  NodeText text;
  if (description) text = NodeText::keep(*description);
  for (std::size_t i = known; i < count; ++i) {
    std::size_t begin = i > 0 ? cuts[i - 1].end + 1 : 0;
    dir = &add_kept_child(*dir, {stable + begin, cuts[i].end - begin}, text);
    make_pending(table, cuts[i].end, table_hash(cuts[i].hash), dir);
  }
}

/// Notes that insertion left `dir`, which has an index: the directory left
/// longest ago among those noted is told to the tree as left. Apart from
/// the insertion's loop, which seldom leaves such a directory.
[[gnu::noinline]] void note_left(ListedPaths& listed, DirNode& dir) {
  DirNode*& oldest = listed.left[listed.left_next];
  if (oldest) leave_directory(*oldest);
  oldest = &dir;
  listed.left_next = (listed.left_next + 1) % listed.left.size();
}

}  // namespace

/// Inserts `path` at once; `line`, when `path` waited in the queue, holds
/// the cuts of its components.
void insert_now(DirNode& root, std::string_view path,
                const std::optional<std::string_view>& description, ListedPaths& listed,
                const ListedPaths::Queued* line = nullptr) {
  PathTable& table = listed.table;
  if (!table.pending.empty()) {
    // The guess from the share read, with its division, only when the
    // table is about to grow.
    const std::size_t need = table.count + table.pending.size();
    file_pending(table, too_full(table, need) ? expected_paths(listed, need) : 0);
  }
  if (path.empty()) return;
  std::string_view rest = path.substr(1);
  if (rest.size() > std::numeric_limits<std::uint32_t>::max()) table.complete = false;
  if (table.in_use && table.complete) {
    // The table finds every directory by its path, so the last path is
    // not kept: what it holds stays true of the tree, since nodes are
    // never removed, and serves again should the table be given up.
    if (line && !line->cuts.empty()) {
      insert_through_table(root, rest, description, table, line->cuts);
    } else {
      listed.table_cuts.clear();
      cut_and_hash_path(rest, listed.table_cuts);
      insert_through_table(root, rest, description, table, listed.table_cuts);
    }
    return;
  }

  // Keep the components that both paths have in full: those that end
  // before the paths part, and the one that ends where they part when the
  // new path's component ends there too. A board lists a directory's
  // children one after another, so the search starts at the last one.
  const std::size_t n = rest.size();
  if (n > listed.text.size() || listed.text.size() < lane_path_max)
    listed.text.resize(std::max({n, 2 * listed.text.size(), lane_path_max}));
  // Room for the components of every path that path_lanes takes.
  if (listed.levels.size() <= lane_path_max) listed.levels.resize(lane_path_max + 1);
  char* text = listed.text.data();
  ListedPaths::Level* levels = listed.levels.data();
  const bool lanes = lanes_take(n);
  PathLanes cut{};
  std::size_t same, keep;
  if (lanes) {
    cut = path_lanes(rest, text, listed.text_size);
    same = cut.same;
  } else {
    same = common_prefix(rest, {text, listed.text_size});
  }
  if (lanes && listed.ends) {
    // The components both paths have in full end at a bit that both paths
    // have, up to where they part: before it, the bytes are the same; at
    // it, the last path's component ends, and the new one's only when it
    // has a "/" there or ends. The last of those tells how many are kept.
    const std::uint64_t shared = listed.ends & cut.ends & ((std::uint64_t{2} << same) - 1);
    keep = shared ? listed.levels_to[63 - std::countl_zero(shared)] : 0;
  } else {
    keep = listed.depth;
    while (keep > 0 && levels[keep - 1].end > same) --keep;
    if (keep > 0 && levels[keep - 1].end == same && same < n && rest[same] != '/') --keep;
  }
  // The directories of the last path below those kept are left.
  for (std::size_t i = keep, depth = listed.depth; i < depth; ++i) {
    DirNode& left = *levels[i].node;
    if (left.child_index) note_left(listed, left);
  }
  listed.text_size = n;
  listed.depth = keep;
  listed.ends = cut.ends;
  if (keep > 0 && levels[keep - 1].end == n) return;  // an inserted node

  // Where the other components end.
  std::size_t count = keep;
  std::size_t begin = keep > 0 ? levels[keep - 1].end + 1 : 0;
  if (lanes) {
    for (std::uint64_t ends = cut.ends >> begin << begin; ends; ends &= ends - 1) {
      const auto end = static_cast<std::size_t>(std::countr_zero(ends));
      levels[count++].end = end;
      listed.levels_to[end] = static_cast<std::uint8_t>(count);
    }
  } else {
    copy_tail(text, rest, same);
    for (;;) {
      const std::size_t end = component_end(rest, begin);
      if (count == listed.levels.size()) {
        listed.levels.resize(2 * count + 8);
        levels = listed.levels.data();
      }
      levels[count++].end = end;
      // Kept for a later path of the masks' lengths that keeps this one.
      if (end < listed.levels_to.size()) listed.levels_to[end] = static_cast<std::uint8_t>(count);
      if (end == n) break;
      begin = end + 1;
    }
  }

  // Below the deepest directory the two paths share, one component at a
  // time. A line that names a child of a directory of the last path finds
  // its parent, and most often its chain of children, at hand; the
  // others count towards the table.
  DirNode* dir = keep > 0 ? levels[keep - 1].node : &root;
  if (count - keep > 1) table.far_searches += count - keep;
  for (std::size_t i = keep; i < count; ++i) {
    const std::size_t begin = i > 0 ? levels[i - 1].end + 1 : 0;
    bool made;
    dir = &child_named(*dir, {rest.data() + begin, levels[i].end - begin}, description, made);
    levels[i].node = dir;
    if (made) ++table.made;
  }
  listed.depth = count;
  if (!table.in_use && table.complete && table.far_searches > 2 * table.made + 64) {
    grow_table(table, table.made, expected_paths(listed, table.made));
    file_tree(table, root);
    table.in_use = true;
  }
}

namespace {

/// The path of a queued line.
std::string_view queued_path(const ListedPaths::Queued& line) {
  return {line.bytes.get(), line.path_size};
}

/// The description of a queued line, which holds one.
std::string_view queued_description(const ListedPaths::Queued& line) {
  return {line.bytes.get() + line.path_size, line.description_size};
}

/// Sets the cuts of a queued line's components.
void hash_queued(ListedPaths::Queued& line) {
  std::string_view path = queued_path(line);
  std::string_view rest = path.substr(path.empty() ? 0 : 1);
  line.cuts.clear();
  cut_and_hash_path(rest, line.cuts);
}

/// The hash of a queued line's parent's path; 0 when its parent is the
/// root.
std::uint64_t parent_hash(const ListedPaths::Queued& line) {
  const std::size_t n = line.cuts.size();
  return n > 1 ? line.cuts[n - 2].hash : 0;
}

/// The first of the few slots from the home slot of `hash` that bears
/// `hash`, or null: where a path's directory most likely is, found in the
/// slots that were fetched for it.
const PathTable::Slot* slot_ahead(const PathTable& table, std::uint32_t hash) {
  const std::size_t size = table.slots.size();
  std::size_t i = home_slot(table, hash);
  for (int step = 0; step < 4; ++step) {
    const PathTable::Slot& slot = table.slots[i];
    if (!slot.node) return nullptr;
    if (slot.hash == hash) return &slot;
    if (++i == size) i = 0;
  }
  return nullptr;
}

/// The directory with a large index of its children that `path` most
/// likely goes in, or null: the root, for a path of one component, or the
/// directory of the last path inserted whose path is the parent's path of
/// `path` (a list that names a wide directory's children names them one
/// after another). Only a guess while lines wait, which the insertion
/// checks.
DirNode* likely_wide_parent(DirNode& root, std::string_view path, const ListedPaths& listed) {
  // The candidates first, so that a list without large directories costs
  // no look at the path; and none at all while no directory has one.
  if (!any_large_child_index()) return nullptr;
  auto large = [](const DirNode* dir) { return dir && has_large_child_index(*dir); };
  const std::size_t n = listed.depth;
  const ListedPaths::Level* levels = listed.levels.data();
  DirNode* last = n >= 1 ? levels[n - 1].node : nullptr;
  DirNode* last_parent = n >= 2 ? levels[n - 2].node : &root;
  const bool root_large = large(&root), last_large = large(last),
             last_parent_large = n >= 2 && large(last_parent);
  if (path.empty() || !(root_large || last_large || last_parent_large)) return nullptr;
  std::string_view rest = path.substr(1);
  const std::size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) return root_large ? &root : nullptr;
  std::string_view parent = rest.substr(0, slash);
  const std::string_view text(listed.text.data(), listed.text_size);
  if (last_large && levels[n - 1].end == parent.size() && text.starts_with(parent)) return last;
  if (last_parent_large && levels[n - 2].end == parent.size() && text.starts_with(parent))
    return last_parent;
  return nullptr;
}

/// Copies `path` and `description` into `line`.
void queue_texts(ListedPaths::Queued& line, std::string_view path,
                 const std::optional<std::string_view>& description) {
  const std::size_t description_size = description ? description->size() : 0;
  const std::size_t size = path.size() + description_size;
  if (size > line.room) {
    const std::size_t room = std::max(size, 2 * line.room);
    line.bytes = std::make_unique_for_overwrite<char[]>(room);
    line.room = room;
  }
  if (!path.empty()) std::memcpy(line.bytes.get(), path.data(), path.size());
  if (description_size > 0)
    std::memcpy(line.bytes.get() + path.size(), description->data(), description_size);
  line.path_size = path.size();
  line.description_size = description_size;
  line.has_description = description.has_value();
}

/// Inserts the oldest waiting line.
void insert_first_queued(DirNode& root, ListedPaths& listed) {
  ListedPaths::Queued& line = listed.queue[listed.queue_first];
  std::optional<std::string_view> description;
  if (line.has_description) description = queued_description(line);
  insert_now(root, queued_path(line), description, listed, &line);
  listed.queue_first = (listed.queue_first + 1) % (ListedPaths::queue_size + 1);
  --listed.queued;
}

/// insert_listed_path for a line that may wait: the table is used, lines
/// wait already, or some directory has a large index of its children.
[[gnu::noinline]] void insert_or_queue(DirNode& root, std::string_view path,
                                       const std::optional<std::string_view>& description,
                                       ListedPaths& listed) {
  PathTable& table = listed.table;
  DirNode* wide = table.in_use ? nullptr : likely_wide_parent(root, path, listed);
  if (wide && !listed.wide_sized) {
    // The first directory whose index grows large is made large enough
    // for the whole list at once, by the share of the list read: a flat
    // list's root would otherwise move its children four more times. Only
    // the first, so that a wrong guess costs at most one index.
    listed.wide_sized = true;
    expect_children(*wide, expected_paths(listed, indexed_children(*wide)));
  }
  if (!table.in_use && !wide) {
    finish_listed_paths(root, listed);
    insert_now(root, path, description, listed);
    return;
  }
  // Queue the line. Without the table, fetch where the search of its
  // likely parent's large index will look; with it, the line's slot and
  // its parent's. A line's parent is a slot's node only when the slot bears
  // the parent's hash; the probes of the insertion itself tell for sure,
  // these only fetch ahead.
  constexpr std::size_t slots_in_queue = ListedPaths::queue_size + 1;
  ListedPaths::Queued& line = listed.queue[(listed.queue_first + listed.queued) % slots_in_queue];
  queue_texts(line, path, description);
  line.cuts.clear();
  line.ahead[0] = line.ahead[1] = {};
  if (table.in_use) hash_queued(line);
  ++listed.queued;
  if (wide) {
    std::string_view rest = path.substr(1);
    fetch_child_slot(*wide, rest.substr(rest.rfind('/') + 1));
  }
  if (table.in_use && !table.slots.empty()) {
    // The fetches stay in this function: GCC takes a function that only
    // fetches for one without effects, and drops the calls of it.
    const std::uint64_t line_parent = parent_hash(line);
    __builtin_prefetch(&table.slots[home_slot(table, table_hash(line.cuts.back().hash))]);
    if (line_parent) __builtin_prefetch(&table.slots[home_slot(table, table_hash(line_parent))]);
    auto older = [&](std::size_t age) -> ListedPaths::Queued* {
      if (listed.queued <= age) return nullptr;
      return &listed.queue[(listed.queue_first + listed.queued - 1 - age) % slots_in_queue];
    };
    // The line before: the nodes of its path, which is there when the line
    // repeats one, and of its parent's, whose slots have arrived. What the
    // slots hold is kept for the next step: a copy, since the table may
    // grow meanwhile, and nodes stay where they are.
    if (ListedPaths::Queued* before = older(1)) {
      const std::size_t n = before->cuts.size();
      for (std::size_t up = 0; up < 2; ++up) {
        const PathTable::Slot* slot =
            n > up ? slot_ahead(table, table_hash(before->cuts[n - 1 - up].hash)) : nullptr;
        before->ahead[up] = slot ? *slot : PathTable::Slot{};
        if (slot) __builtin_prefetch(slot->node);
      }
    }
    // The line before that: the paths, and the parent's last child, which
    // the new node follows in the chain.
    if (const ListedPaths::Queued* earlier = older(2)) {
      const PathTable::Slot& self = earlier->ahead[0];
      const PathTable::Slot& parent = earlier->ahead[1];
      if (self.node) __builtin_prefetch(slot_key(self));
      if (parent.node) {
        __builtin_prefetch(slot_key(parent));
        if (const DirNode* last = parent.node->last_child) __builtin_prefetch(&last->next_sibling);
      }
    }
  }
  // The line before that one goes in.
  if (listed.queued > ListedPaths::queue_size) insert_first_queued(root, listed);
}


}  // namespace

void insert_listed_path(DirNode& root, std::string_view path,
                        const std::optional<std::string_view>& description, ListedPaths& listed) {
  // A list whose lines come grouped, where no directory is wide, goes in
  // line by line: checked first, and handed on whole, so that its lines
  // cost no more than this test on the way.
  if (!listed.table.in_use && listed.queued == 0 && !any_large_child_index())
    return insert_now(root, path, description, listed);
  insert_or_queue(root, path, description, listed);
}

void finish_listed_paths(DirNode& root, ListedPaths& listed) {
  while (listed.queued > 0) insert_first_queued(root, listed);
}
