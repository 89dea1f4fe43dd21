// Drawing the tree as the roadmap.
#pragma once

#include <string>

struct DirNode;
struct TextOutput;

/// Appends the line of `node`, at level `ancestors.size() / 3 + 1` below
/// the start node, to `line`: the ancestors' glyphs ("|  " where an ancestor
/// has a next sibling, else "   "), the node's glyph and name, and with a
/// description the text from column 40, each line feed in it starting a
/// continuation line. Ends with a line feed.
void write_roadmap_line(std::string& line, const DirNode& node, const std::string& ancestors,
                        bool ansi);

/// Writes the start node's name line and the lines of every node below it,
/// depth first, in chain order, with ANSI colour sequences when `ansi` is
/// set; nothing at all when the start node has no children.
void write_roadmap(TextOutput& out, const DirNode& start, bool ansi);
