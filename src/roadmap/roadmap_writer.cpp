#include "roadmap/roadmap_writer.h"

#include <vector>

#include "platform/text_output.h"
#include "roadmap/dirtree.h"

namespace {

constexpr std::string_view reset = "\x1b[0m";
constexpr std::string_view bold = "\x1b[1m";
constexpr std::string_view bold_cyan = "\x1b[1;36m";
constexpr std::string_view cyan = "\x1b[36m";
constexpr std::size_t description_column = 40;
constexpr std::size_t glyph_width = 3;

/// Spaces from `width` up to the description column; none once it is
/// reached.
void pad_to_column(std::string& line, std::size_t width) {
  if (width < description_column) line.append(description_column - width, ' ');
}

}  // namespace

void write_roadmap_line(std::string& line, const DirNode& node, const std::string& ancestors,
                        bool ansi) {
  if (ansi) {
    for (std::size_t i = 0; i < ancestors.size(); i += glyph_width) {
      line += reset;
      line.append(ancestors, i, glyph_width);
    }
    line += reset;
  } else {
    line += ancestors;
  }
  bool has_next = node.next_sibling != nullptr;
  line += has_next ? "|- " : "`- ";
  if (ansi) line += bold;
  line += node.name;
  if (!node.description) {
    line += '\n';
    return;
  }

  // The glyphs that begin a continuation line: the ancestors', then a bar
  // for a next sibling and one more leading down to the node's children,
  // or blanks for the last of its siblings.
  std::string_view own = !has_next ? "    " : node.first_child ? "|  |    " : "|  ";

  pad_to_column(line, ancestors.size() + glyph_width + node.name.size());
  if (ansi) line += bold_cyan;
  std::string_view text = *node.description;
  for (;;) {
    std::size_t nl = text.find('\n');
    line.append(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    line += '\n';
    if (ansi) line += reset;
    line += ancestors;
    line += own;
    pad_to_column(line, ancestors.size() + own.size());
    if (ansi) line += cyan;
    text.remove_prefix(nl + 1);
  }
  line += '\n';
}

void write_roadmap(TextOutput& out, const DirNode& start, bool ansi) {
  const DirNode* node = start.first_child.get();
  if (!node) return;

  // Walked with an explicit stack, so that no depth of tree can exhaust the
  // program's own stack. `ancestors` holds one glyph per open directory.
  std::string lines = start.name;
  lines += '\n';
  std::string ancestors;
  std::vector<const DirNode*> open;
  while (node) {
    write_roadmap_line(lines, *node, ancestors, ansi);
    if (lines.size() >= (1 << 16)) {
      put_text(out, lines);
      lines.clear();
    }
    if (node->first_child) {
      ancestors += node->next_sibling ? "|  " : "   ";
      open.push_back(node);
      node = node->first_child.get();
      continue;
    }
    while (!node->next_sibling && !open.empty()) {
      node = open.back();
      open.pop_back();
      ancestors.resize(ancestors.size() - glyph_width);
    }
    node = node->next_sibling.get();
  }
  put_text(out, lines);
}
