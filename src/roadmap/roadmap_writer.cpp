#include "roadmap/roadmap_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_output.h"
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
/// once (unless a line is longer than a block) and never set to zeros: the
/// lines write over it.
struct Room {
  TextOutput* out = nullptr;
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  char* at = nullptr;   // where the next byte goes
  char* end = nullptr;  // the end of the room
};

/// The glyph that leads to a node, with colour; without, it is shorter.
constexpr std::string_view node_glyph_coloured_next = "\x1b[0m|- \x1b[1m";
constexpr std::string_view node_glyph_coloured_last = "\x1b[0m`- \x1b[1m";
/// The glyphs that begin a continuation line after the ancestors': a bar
/// for a next sibling and one more leading down to the node's children,
/// or blanks for the last of its siblings.
constexpr std::string_view own_glyphs_last = "    ";
constexpr std::string_view own_glyphs_with_children = "|  |    ";
constexpr std::string_view own_glyphs_next = "|  ";

/// Enough room past the lines' own pieces (the ancestors' glyphs, the
/// name, the description's text) for everything else on a line: its
/// glyph, the padding (a column's worth is always stored), colour
/// sequences and its line end. The writes are plain copies into that
/// room, so the bound is checked here rather than trusted.
constexpr std::size_t line_slack = 64;
static_assert(node_glyph_coloured_next.size() == node_glyph_coloured_last.size());
static_assert(line_slack >= node_glyph_coloured_next.size() + description_column +
                                bold_cyan.size() + stored_line_end.size());
static_assert(own_glyphs_last.size() <= own_glyphs_with_children.size() &&
              own_glyphs_next.size() <= own_glyphs_with_children.size());
static_assert(line_slack >= reset.size() + own_glyphs_with_children.size() + description_column +
                                cyan.size() + stored_line_end.size());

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
    room.bytes = std::make_unique_for_overwrite<char[]>(room.capacity);
  }
  room.at = room.bytes.get();
  room.end = room.at + room.capacity;
}

/// Makes sure that `size` bytes fit in the room.
void need_room(Room& room, std::size_t size) {
  if (static_cast<std::size_t>(room.end - room.at) < size) refill_room(room, size);
}

void put(char*& at, std::string_view bytes) {
  if (bytes.empty()) return;  // a view of nothing may have no bytes to copy from
  std::memcpy(at, bytes.data(), bytes.size());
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

/// The glyphs of the directories open above a node, one per level: "|  "
/// where that directory has a next sibling, else "   ".
struct OpenGlyphs {
  std::string plain;     // as continuation lines show them
  std::string coloured;  // each after a reset, as node lines show them in colour
  bool ansi = false;
};

/// Adds the glyph of a directory opened below the others.
void open_glyph(OpenGlyphs& open, bool has_next) {
  std::string_view glyph = has_next ? "|  " : "   ";
  open.plain += glyph;
  if (open.ansi) {
    open.coloured += reset;
    open.coloured += glyph;
  }
}

/// Drops the glyph of the directory opened last.
void close_glyph(OpenGlyphs& open) {
  open.plain.resize(open.plain.size() - glyph_width);
  if (open.ansi) open.coloured.resize(open.coloured.size() - reset.size() - glyph_width);
}

/// Writes the line of `node` below the directories of `open` into `room`
/// in its stored form, each line end as the stream stores it: the glyphs,
/// the node's glyph and name, and with a description the text from column
/// 40, each line feed in it starting a continuation line.
void put_node_line(Room& room, const DirNode& node, const OpenGlyphs& open) {
  const bool has_next = node.next_sibling != nullptr;
  std::string_view text;
  if (node.description) text = *node.description;
  const std::string_view glyphs = open.ansi ? open.coloured : open.plain;
  need_room(room, glyphs.size() + node.name.size() + text.size() + line_slack);
  char* at = room.at;
  put(at, glyphs);
  if (open.ansi)
    put(at, has_next ? node_glyph_coloured_next : node_glyph_coloured_last);
  else
    put(at, has_next ? "|- " : "`- ");
  put(at, node.name);
  if (!node.description) {
    put(at, stored_line_end);
    room.at = at;
    return;
  }

  // The glyphs that begin a continuation line: the ancestors', then a bar
  // for a next sibling and one more leading down to the node's children,
  // or blanks for the last of its siblings.
  std::string_view own = !has_next          ? own_glyphs_last
                         : node.first_child ? own_glyphs_with_children
                                            : own_glyphs_next;

  pad_to_column(at, open.plain.size() + glyph_width + node.name.size());
  if (open.ansi) put(at, bold_cyan);
  for (;;) {
    std::size_t nl = text.find('\n');
    put(at, text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    put(at, stored_line_end);
    text.remove_prefix(nl + 1);
    room.at = at;
    need_room(room, open.plain.size() + text.size() + line_slack);
    at = room.at;
    if (open.ansi) put(at, reset);
    put(at, open.plain);
    put(at, own);
    pad_to_column(at, open.plain.size() + own.size());
    if (open.ansi) put(at, cyan);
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
  OpenGlyphs glyphs;
  glyphs.ansi = ansi;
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
    put_node_line(room, *node, glyphs);
    if (node->first_child) {
      open_glyph(glyphs, node->next_sibling != nullptr);
      open.push_back(node);
      node = node->first_child.get();
      continue;
    }
    while (!node->next_sibling && !open.empty()) {
      node = open.back();
      open.pop_back();
      close_glyph(glyphs);
    }
    node = node->next_sibling.get();
  }
  close_room(room);
}
