// Drawing the tree as the roadmap.
#pragma once

struct DirNode;
struct TextOutput;

/// Writes the start node's name line and the lines of every node below it,
/// depth first, in chain order, with ANSI colour sequences when `ansi` is
/// set; nothing at all when the start node has no children. A node's line
/// holds its ancestors' glyphs ("|  " where an ancestor has a next sibling,
/// else "   "), its own glyph and name, and with a description the text
/// from column 40, each line feed in it starting a continuation line.
void write_roadmap(TextOutput& out, const DirNode& start, bool ansi);
