#include "roadmap/roadmap_writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dirlist/byte_lanes.h"
#include "platform/text_output.h"
#include "roadmap/short_bytes.h"
#include "roadmap/dirtree.h"

namespace {

constexpr std::string_view reset = "\x1b[0m";
constexpr std::string_view bold_cyan = "\x1b[1;36m";
constexpr std::string_view cyan = "\x1b[36m";
constexpr std::size_t description_column = 40;
constexpr std::size_t glyph_width = 3;

/// Room for the drawing, in a buffer of the writer's own: lines are written
/// into it with plain copies, a capacity check per line rather than one
/// per piece, and it goes to the stream a block at a time. It is allocated
/// once (unless a line is longer than a block) and set to zeros then, so
/// that a search may read past the bytes of a line into bytes that are
/// all defined; the lines write over it.
struct Room {
  TextOutput* out = nullptr;
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  char* at = nullptr;   // where the next byte goes
  char* end = nullptr;  // the end of the room
};

/// The glyph that leads to a node, with colour; without, it is shorter.
/// Its bar becomes a "`" for the last of its siblings.
constexpr std::string_view node_glyph_plain = "|- ";
constexpr std::string_view node_glyph_coloured = "\x1b[0m|- \x1b[1m";
/// The glyphs that begin a continuation line after the ancestors': a bar
/// for a next sibling and one more leading down to the node's children,
/// or blanks for the last of its siblings; each with the spaces that fill
/// it to the width of the widest.
constexpr std::size_t own_width = 8;
constexpr std::string_view own_glyphs_last = "    ";
constexpr std::string_view own_glyphs_with_children = "|  |    ";
constexpr std::string_view own_glyphs_next = "|  ";
constexpr char own_filled[3][own_width + 1] = {"        ", "|  |    ", "|       "};

/// The bytes copied at once from the start of a line or of a continuation
/// line kept by LineHead: a copy of a fixed size is a few instructions,
/// and the bytes past those needed are written over or left past the end.
constexpr std::size_t head_copy = 64;
/// The longest text that is copied whole and then searched for a line
/// feed in the room: for a longer one the line feed is found first and
/// the text copied a line at a time, so that the room need not hold all
/// its lines at once, and no byte of it is copied twice.
constexpr std::size_t short_text_size = 128;
/// How far a search for a line feed in a copied text may read past it.
constexpr std::size_t search_overrun = 15;

/// Enough room past the lines' own pieces (the glyphs, the name, the text)
/// for everything else on a line: the padding (a column's worth is always
/// stored), colour sequences, what the search for a line feed reads past
/// the text, and the line end. The writes are plain copies into that room,
/// so the bound is checked here rather than trusted.
constexpr std::size_t line_slack = 80;
static_assert(line_slack >= head_copy);
static_assert(line_slack >= description_column + bold_cyan.size() + search_overrun +
                                stored_line_end.size());
static_assert(line_slack >= reset.size() + own_width + description_column + cyan.size() +
                                search_overrun + stored_line_end.size());
static_assert(own_glyphs_last.size() <= own_width && own_glyphs_next.size() <= own_width &&
              own_glyphs_with_children.size() <= own_width);
static_assert(description_column <= head_copy);

/// Hands the bytes written to the stream.
void close_room(Room& room) {
  const char* start = room.bytes.get();
  put_stored(*room.out, {start, static_cast<std::size_t>(room.at - start)});
  room.at = room.end = nullptr;
}

/// Hands the bytes written to the stream and makes room for at least
/// `size` bytes more.
void refill_room(Room& room, std::size_t size) {
  if (room.at) close_room(room);
  if (room.capacity < size) {
    room.capacity = std::max(size, text_block_size);
    room.bytes = std::make_unique<char[]>(room.capacity);
  }
  room.at = room.bytes.get();
  room.end = room.at + room.capacity;
}

/// Makes sure that `size` bytes fit in the room.
void need_room(Room& room, std::size_t size) {
  if (static_cast<std::size_t>(room.end - room.at) < size) refill_room(room, size);
}

/// Copies `bytes` to `at` and returns the end of the copy.
[[gnu::always_inline]] inline char* put_at(char* at, std::string_view bytes) {
  copy_bytes(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

[[gnu::always_inline]] inline void put(char*& at, std::string_view bytes) {
  copy_bytes(at, bytes.data(), bytes.size());
  at += bytes.size();
}

/// Spaces from `width` up to the description column; none once it is
/// reached. Always stores a column's worth, which the room allows for,
/// and keeps those needed: a copy of fixed size costs less than a call.
void pad_to_column(char*& at, std::size_t width) {
  static constexpr char spaces[description_column + 1] = "                                        ";
  std::memcpy(at, spaces, description_column);
  if (width < description_column) at += description_column - width;
}

/// The index of the first line feed among the `size` bytes at `p`, or npos.
/// It may read up to search_overrun bytes past them, which must be defined
/// bytes of the caller's buffer: most texts have none, and a few loads of
/// sixteen bytes find that for less than a call.
std::size_t first_line_feed(const char* p, std::size_t size) {
#ifdef TVK_BYTE_LANES
  static_assert(search_overrun == byte_lanes::width - 1);
  for (std::size_t i = 0; i < size; i += byte_lanes::width) {
    std::uint64_t lf = byte_lanes::line_feeds(byte_lanes::load(p + i));
    if (size - i < byte_lanes::width) lf &= ~byte_lanes::lanes_from(size - i);
    if (lf) return i + byte_lanes::first_lane(lf);
  }
  return std::string_view::npos;
#else
  if (size == 0) return std::string_view::npos;
  const void* nl = std::memchr(p, '\n', size);
  return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) : std::string_view::npos;
#endif
}

/// Copies `text` to `to` and returns the index of its first line feed, or
/// npos; it may read up to search_overrun bytes past the copy. Most texts
/// are 16 to 64 bytes long: those are copied and searched in four blocks
/// of sixteen that overlap as far as the text is shorter than 64, without
/// a branch on its length, whose turns are hard to foresee.
std::size_t copy_text(char* to, std::string_view text) {
  const char* from = text.data();
  const std::size_t size = text.size();
#ifdef TVK_BYTE_LANES
  if constexpr (byte_lanes::bits_per_lane == 1) {
    using byte_lanes::line_feeds, byte_lanes::load, byte_lanes::store;
    constexpr std::size_t block = byte_lanes::width;
    if (size - block <= 4 * block - block) {  // 16 to 64 bytes
      const std::size_t last = size - block;
      const std::size_t second = std::min(block, last), third = std::min(2 * block, last);
      const byte_lanes::v16 a = load(from), b = load(from + second), c = load(from + third),
                            d = load(from + last);
      store(to, a);
      store(to + second, b);
      store(to + third, c);
      store(to + last, d);
      const std::uint64_t lf = line_feeds(a) | line_feeds(b) << second |
                               line_feeds(c) << third | line_feeds(d) << last;
      return lf ? static_cast<std::size_t>(std::countr_zero(lf)) : std::string_view::npos;
    }
  }
#endif
  copy_bytes(to, from, size);
  return first_line_feed(to, size);
}

/// The starts of the lines below the directories open above a node, kept
/// so that a line starts with a copy or two. Node lines start with the
/// open directories' glyphs, one per level ("|  " where that directory has
/// a next sibling, else "   "), and the node's own glyph, whose bar is set
/// for each node; in colour each glyph comes after a reset, and the node's
/// own ends in bold. Continuation lines start with the open glyphs without
/// colour. Each buffer holds head_copy more bytes than its start: blanks
/// behind the plain glyphs, which are the padding of a continuation line.
struct LineHead {
  std::string bytes;            // a node line's start, then head_copy bytes
  std::size_t size = 0;         // the length of a node line's start
  std::size_t bar = 0;          // where in `bytes` the node's glyph has its bar
  std::string plain;            // the open glyphs without colour, then blanks
  std::size_t plain_size = 0;   // the length of the open glyphs there
  bool ansi = false;
};

std::string_view node_glyph(const LineHead& head) {
  return head.ansi ? node_glyph_coloured : node_glyph_plain;
}

/// Puts the node's glyph behind the open glyphs, which end at `open`, and
/// makes sure of the bytes behind both buffers' starts.
void end_head(LineHead& head, std::size_t open) {
  const std::string_view glyph = node_glyph(head);
  head.size = open + glyph.size();
  if (head.bytes.size() < head.size + head_copy) head.bytes.resize(2 * (head.size + head_copy));
  put_at(head.bytes.data() + open, glyph);
  head.bar = open + (head.ansi ? reset.size() : 0);
  if (head.plain.size() < head.plain_size + head_copy)
    head.plain.resize(2 * (head.plain_size + head_copy), ' ');
}

/// Starts the heads below no open directory.
void start_head(LineHead& head, bool ansi) {
  head.ansi = ansi;
  end_head(head, 0);
}

/// Adds the glyph of a directory opened below the others.
void open_glyph(LineHead& head, bool has_next) {
  const std::string_view glyph = has_next ? "|  " : "   ";
  std::size_t open = head.size - node_glyph(head).size();
  const std::size_t grown = open + reset.size() + glyph_width + node_glyph(head).size();
  if (head.bytes.size() < grown + head_copy) head.bytes.resize(2 * (grown + head_copy));
  if (head.ansi) open = put_at(head.bytes.data() + open, reset) - head.bytes.data();
  std::memcpy(head.bytes.data() + open, glyph.data(), glyph_width);
  std::memcpy(head.plain.data() + head.plain_size, glyph.data(), glyph_width);
  head.plain_size += glyph_width;
  end_head(head, open + glyph_width);
}

/// Drops the glyph of the directory opened last.
void close_glyph(LineHead& head) {
  head.plain_size -= glyph_width;
  std::memcpy(head.plain.data() + head.plain_size, "   ", glyph_width);
  end_head(head, head.size - node_glyph(head).size() - glyph_width -
                     (head.ansi ? reset.size() : 0));
}

/// Writes the start of a continuation line of `node` at `at`: the open
/// glyphs, the node's own and the padding to the description column, with
/// colour a reset before and cyan after. Returns where the text goes.
char* put_continuation_start(char* at, const DirNode& node, const LineHead& head) {
  const std::size_t own_kind = !node.next_sibling ? 0 : node.first_child ? 1 : 2;
  if (head.ansi) put(at, reset);
  if (head.plain_size + own_width <= description_column) {
    // The glyphs with the blanks behind them, the node's own filled with
    // blanks over them: the column's worth of bytes at once.
    std::memcpy(at, head.plain.data(), description_column);
    std::memcpy(at + head.plain_size, own_filled[own_kind], own_width);
    at += description_column;
  } else {
    const std::string_view own = own_kind == 0   ? own_glyphs_last
                                 : own_kind == 1 ? own_glyphs_with_children
                                                 : own_glyphs_next;
    put(at, {head.plain.data(), head.plain_size});
    put(at, own);
    pad_to_column(at, head.plain_size + own.size());
  }
  if (head.ansi) put(at, cyan);
  return at;
}

/// Writes the first line of a text longer than short_text_size from `at`
/// on, reserving room for that line alone; sets `nl` to where its line
/// feed is in `text`, or npos. Returns where the line ends.
[[gnu::noinline]] char* put_long_line(Room& room, char* at, std::string_view text,
                                      std::size_t& nl) {
  nl = text.find('\n');
  const std::string_view line = text.substr(0, nl);
  room.at = at;
  need_room(room, line.size() + line_slack);
  at = room.at;
  std::memcpy(at, line.data(), line.size());
  return at + line.size();
}

/// Writes the line of `node` below the directories of `head` into `room`
/// in its stored form, each line end as the stream stores it: the glyphs,
/// the node's glyph and name, and with a description the text from column
/// 40, each line feed in it starting a continuation line.
void put_node_line(Room& room, const DirNode& node, LineHead& head) {
  head.bytes[head.bar] = node.next_sibling ? '|' : '`';
  std::string_view text;
  if (node.description) text = *node.description;
  need_room(room, head.size + node.name.size() + std::min(text.size(), short_text_size) +
                      line_slack);
  char* at = room.at;
  if (head.size <= head_copy)
    std::memcpy(at, head.bytes.data(), head_copy);
  else
    std::memcpy(at, head.bytes.data(), head.size);
  at += head.size;
  put(at, node.name);
  if (!node.description) {
    put(at, stored_line_end);
    room.at = at;
    return;
  }
  pad_to_column(at, head.plain_size + glyph_width + node.name.size());
  if (head.ansi) put(at, bold_cyan);
  for (;;) {
    // A short text is copied whole and searched in the room, and cut at
    // its line feed; a long one is copied up to its line feed.
    std::size_t nl;
    if (text.size() <= short_text_size) {
      nl = copy_text(at, text);
      if (nl == std::string_view::npos) {
        at += text.size();
        break;
      }
      at += nl;
    } else {
      at = put_long_line(room, at, text, nl);
      if (nl == std::string_view::npos) break;
    }
    put(at, stored_line_end);
    text.remove_prefix(nl + 1);
    room.at = at;
    need_room(room, head.plain_size + std::min(text.size(), short_text_size) + line_slack);
    at = put_continuation_start(room.at, node, head);
  }
  put(at, stored_line_end);
  room.at = at;
}

// The tree of a list in no order lies in memory in another order than it
// is drawn, so nearly every node and every description is a cache miss.
// Walking the tree, each node is known only once the one before it has
// arrived, and the misses come one after the other. The scout fetches
// nodes ahead of the drawing many at a time instead: it keeps the chains
// of nodes still to be drawn that it has not fetched yet, nearest first,
// and each round takes the heads of the nearest ones, whose fetches are
// independent of each other, and leaves their children and next siblings
// in their place, fetching those for the next round. It only fetches:
// the drawing walks the tree as before and finds the nodes at hand.

/// How many nodes a round of the scout takes up, and how many lines are
/// drawn between rounds: fewer, so that it stays ahead. Larger rounds were
/// slower: their fetches no longer all go out at once.
constexpr std::size_t scout_batch = 8;
constexpr std::size_t lines_per_round = 6;
/// How many nodes the scout may fetch beyond those drawn; they must still
/// be in the cache when the drawing gets there.
constexpr std::size_t scout_reach = 128;

/// The chains of nodes that the scout has still to fetch.
struct Scout {
  std::vector<const DirNode*> heads;  // chains not yet fetched; the last is drawn first
  std::size_t fetched = 0;            // nodes taken up so far
};

/// Takes up to scout_batch chain heads, the nearest first, unless the
/// scout is scout_reach nodes ahead of `drawn`; fetches their texts and
/// puts their children's and next siblings' chains in their place.
void scout_round(Scout& scout, std::size_t drawn) {
  const DirNode* taken[scout_batch];
  std::size_t n = 0;
  while (n < scout_batch && !scout.heads.empty() && scout.fetched < drawn + scout_reach) {
    taken[n++] = scout.heads.back();
    scout.heads.pop_back();
    ++scout.fetched;
  }
  // In reverse, so that the first node's first child ends up nearest.
  while (n > 0) {
    const DirNode* node = taken[--n];
    __builtin_prefetch(node->name.data());
    if (const char* text = node->description.stored()) {
      __builtin_prefetch(text);
      __builtin_prefetch(text + 64);
    }
    if (const DirNode* next = node->next_sibling.get()) {
      __builtin_prefetch(next);
      scout.heads.push_back(next);
    }
    if (const DirNode* child = node->first_child.get()) {
      __builtin_prefetch(child);
      scout.heads.push_back(child);
    }
  }
}

/// Starts the scout again at `node`, the next to be drawn below the
/// directories of `open`: its chain, then the rest of each open directory's
/// chain, the nearest last.
void restart_scout(Scout& scout, const DirNode& node, const std::vector<const DirNode*>& open,
                   std::size_t drawn) {
  scout.heads.clear();
  for (const DirNode* dir : open)
    if (const DirNode* next = dir->next_sibling.get()) scout.heads.push_back(next);
  scout.heads.push_back(&node);
  scout.fetched = drawn;
}

// A list that lists a directory's subdirectories close behind it (as most
// boards do) gives a tree that lies in memory much in the order it is
// drawn. There the scout costs more than it saves (a fifth of the drawing),
// and fetching the bytes a little ahead of the node being drawn does its
// work for two instructions a line. So the drawing counts the nodes that
// lie far from the one drawn before them, and sends the scout only through
// a stretch of lines that follows one with more than a few such jumps.

/// Lines between two looks at whether the scout is needed.
constexpr std::size_t stretch = 64;
/// A node that lies less than this many bytes after the one drawn before
/// it is near.
constexpr std::uintptr_t near_bytes = 16 << 10;
/// The far jumps in a stretch above which the scout is needed.
constexpr std::size_t far_jumps = stretch / 8;
/// How far ahead of the node being drawn the bytes are fetched while the
/// scout rests: some ten lines' nodes and texts.
constexpr std::uintptr_t fetch_ahead = 2 << 10;

/// Fetches the two cache lines that lie fetch_ahead bytes after `node`:
/// the memory behind a node is that of the nodes drawn next. Only fetched,
/// never read, so an address past the tree's memory does no harm.
void fetch_behind(const DirNode* node) {
  const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(node) + fetch_ahead;
  __builtin_prefetch(reinterpret_cast<const char*>(ahead));
  __builtin_prefetch(reinterpret_cast<const char*>(ahead + 64));
}

}  // namespace

void write_roadmap(TextOutput& out, const DirNode& start, bool ansi) {
  const DirNode* node = start.first_child.get();
  if (!node) return;

  // The start node's name is the start path as typed, which may hold a
  // line feed of its own; the lines below it are written in their stored
  // form into the room, so that their bytes are copied only once.
  put_text(out, start.name);
  out.pending += stored_line_end;

  // Walked with an explicit stack, so that no depth of tree can exhaust the
  // program's own stack.
  LineHead head;
  start_head(head, ansi);
  std::vector<const DirNode*> open;
  Scout scout;
  scout.heads.push_back(node);
  std::size_t drawn = 0;
  Room room;
  room.out = &out;
  refill_room(room, text_block_size);
  bool scouting = true;
  std::size_t far = 0;
  const DirNode* last = node;
  while (node) {
    // Unsigned: a node before the last one is far.
    far += reinterpret_cast<std::uintptr_t>(node) - reinterpret_cast<std::uintptr_t>(last) >=
           near_bytes;
    last = node;
    if (drawn % stretch == 0 && drawn > 0) {
      const bool needed = far > far_jumps;
      if (needed && !scouting) restart_scout(scout, *node, open, drawn);
      scouting = needed;
      far = 0;
    }
    if (!scouting)
      fetch_behind(node);
    else if (drawn % lines_per_round == 0)
      scout_round(scout, drawn);
    ++drawn;
    put_node_line(room, *node, head);
    if (node->first_child) {
      open_glyph(head, node->next_sibling != nullptr);
      open.push_back(node);
      node = node->first_child.get();
      continue;
    }
    while (!node->next_sibling && !open.empty()) {
      node = open.back();
      open.pop_back();
      close_glyph(head);
    }
    node = node->next_sibling.get();
  }
  close_room(room);
}
