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

void open_glyph(OpenGlyphs& open, bool has_next) {
  std::string_view glyph = has_next ? "|  " : "   ";
  open.plain += glyph;
  if (open.ansi) {
    open.coloured += reset;
    open.coloured += glyph;
  }
}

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

/// A walk over the nodes below a start node in the order in which they are
/// drawn; null at the end.
struct Preorder {
  const DirNode* node = nullptr;
  std::vector<const DirNode*> open;  // the directories above `node`
};

/// Steps `walk` to the next node in drawing order.
void step(Preorder& walk) {
  const DirNode* node = walk.node;
  if (node->first_child) {
    walk.open.push_back(node);
    walk.node = node->first_child.get();
    return;
  }
  while (!node->next_sibling && !walk.open.empty()) {
    node = walk.open.back();
    walk.open.pop_back();
  }
  walk.node = node->next_sibling.get();
}

/// How many nodes ahead of the drawing the walk fetches descriptions.
constexpr std::size_t fetch_ahead = 16;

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
  // The tree of a list in no order lies in memory in another order than it
  // is drawn, so nearly every node and every description is a cache miss.
  // A second walk runs some nodes ahead and fetches each description while
  // the lines before it are written; the nodes it steps through are then
  // at hand for the drawing as well.
  Preorder ahead{node, {}};
  for (std::size_t i = 0; i < fetch_ahead && ahead.node; ++i) step(ahead);
  while (node) {
    if (const DirNode* later = ahead.node) {
      __builtin_prefetch(later->first_child.get());
      __builtin_prefetch(later->next_sibling.get());
      if (later->description) {
        std::string_view text = *later->description;
        __builtin_prefetch(text.data());
        __builtin_prefetch(text.data() + text.size());
      }
      step(ahead);
    }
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
