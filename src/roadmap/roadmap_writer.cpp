#include "roadmap/roadmap_writer.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_output.h"
#include "roadmap/dirtree.h"

namespace {

constexpr std::string_view reset = "\x1b[0m";
constexpr std::string_view bold = "\x1b[1m";
constexpr std::string_view bold_cyan = "\x1b[1;36m";
constexpr std::string_view cyan = "\x1b[36m";
constexpr std::size_t description_column = 40;

/// Spaces from `width` up to the description column; none once it is reached.
void pad_to_column(std::string& text, std::size_t width) {
  if (width < description_column) text.append(description_column - width, ' ');
}

/// The glyphs that lead to the nodes of the open directories, one level
/// each: "|  " below a directory that has a next sibling, else "   ".
struct Ancestors {
  std::string plain;     ///< as continuation lines begin
  std::string coloured;  ///< as node lines begin with ANSI: a reset before each glyph
};

/// Appends the line of `node`, at `level` below the start node, and the
/// continuation lines of its description to `text`; a description of many
/// lines goes to `out` a block at a time.
void append_node_line(TextOutput& out, std::string& text, const DirNode& node, std::size_t level,
                      const Ancestors& above, bool ansi) {
  text += ansi ? above.coloured : above.plain;
  if (ansi) text += reset;
  text += node.next_sibling ? "|- " : "`- ";
  if (ansi) text += bold;
  text += node.name;
  if (node.description) {
    pad_to_column(text, 3 * level + node.name.size());
    if (ansi) text += bold_cyan;
    // A line feed in the description starts a continuation line, which
    // repeats the vertical lines of the tree and goes on at the column:
    // one to the node's next sibling, and one down to its children when
    // it has both.
    std::string_view own = !node.next_sibling ? "    " : node.first_child ? "|  |    " : "|  ";
    std::string_view rest = *node.description;
    for (std::size_t feed; (feed = rest.find('\n')) != std::string_view::npos;) {
      text += rest.substr(0, feed);
      text += '\n';
      if (ansi) text += reset;
      text += above.plain;
      text += own;
      pad_to_column(text, above.plain.size() + own.size());
      if (ansi) text += cyan;
      rest.remove_prefix(feed + 1);
      if (text.size() >= text_block_size) {
        put_text(out, text);
        text.clear();
      }
    }
    text += rest;
  }
  text += '\n';
}

}  // namespace

void write_roadmap(TextOutput& out, const DirNode& start, bool ansi) {
  const DirNode* node = start.first_child;
  if (!node) return;
  // Each node's lines are built here and handed to the stream, which
  // gathers them into blocks.
  std::string text(start.name);
  text += '\n';
  put_text(out, text);

  // Depth first without recursion, so that no depth of tree can exhaust
  // the stack: `open` holds the directories whose children are being
  // written, from the start node's child down.
  std::vector<const DirNode*> open;
  Ancestors above;
  while (node) {
    text.clear();
    append_node_line(out, text, *node, open.size() + 1, above, ansi);
    put_text(out, text);
    if (node->first_child) {
      std::string_view glyph = node->next_sibling ? "|  " : "   ";
      above.plain += glyph;
      if (ansi) (above.coloured += reset) += glyph;
      open.push_back(node);
      node = node->first_child;
      continue;
    }
    while (!node->next_sibling && !open.empty()) {
      node = open.back();
      open.pop_back();
      above.plain.resize(above.plain.size() - 3);
      if (ansi) above.coloured.resize(above.coloured.size() - reset.size() - 3);
    }
    node = node->next_sibling;
  }
}
