#include "roadmap/roadmap_writer.h"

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

/// Spaces from `width` up to the description column; none once it is
/// reached.
void pad_to_column(std::string& line, std::size_t width) {
  if (width < description_column) line.append(description_column - width, ' ');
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

/// Appends the line of `node` below the directories of `open` to `line`
/// in its stored form, each line end as the stream stores it: the glyphs,
/// the node's glyph and name, and with a description the text from column
/// 40, each line feed in it starting a continuation line.
void append_node_line(std::string& line, const DirNode& node, const OpenGlyphs& open) {
  const bool has_next = node.next_sibling != nullptr;
  if (open.ansi) {
    line += open.coloured;
    line += has_next ? "\x1b[0m|- \x1b[1m" : "\x1b[0m`- \x1b[1m";
  } else {
    line += open.plain;
    line += has_next ? "|- " : "`- ";
  }
  line += node.name;
  if (!node.description) {
    line += stored_line_end;
    return;
  }

  // The glyphs that begin a continuation line: the ancestors', then a bar
  // for a next sibling and one more leading down to the node's children,
  // or blanks for the last of its siblings.
  std::string_view own = !has_next ? "    " : node.first_child ? "|  |    " : "|  ";

  pad_to_column(line, open.plain.size() + glyph_width + node.name.size());
  if (open.ansi) line += bold_cyan;
  std::string_view text = *node.description;
  for (;;) {
    std::size_t nl = text.find('\n');
    line.append(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    line += stored_line_end;
    if (open.ansi) line += reset;
    line += open.plain;
    line += own;
    pad_to_column(line, open.plain.size() + own.size());
    if (open.ansi) line += cyan;
    text.remove_prefix(nl + 1);
  }
  line += stored_line_end;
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

}  // namespace

void write_roadmap(TextOutput& out, const DirNode& start, bool ansi) {
  const DirNode* node = start.first_child.get();
  if (!node) return;

  // The start node's name is the start path as typed, which may hold a
  // line feed of its own; the lines below it are appended to the stream's
  // buffer in their stored form, so that their bytes are copied only once.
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
  while (node) {
    if (drawn % lines_per_round == 0) scout_round(scout, drawn);
    ++drawn;
    append_node_line(out.pending, *node, glyphs);
    stored_text_added(out);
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
}
