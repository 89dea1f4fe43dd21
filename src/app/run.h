// One run of the program, from the banner line to the closed roadmap.
#pragma once

struct RunOptions;
struct TextOutput;

/// Writes the roadmap's header line, the tree from the start node (the node
/// that `start_path` names, which then bears that path as its name, else
/// the root) and, with -A, the closing reset.
void write_roadmap_file(TextOutput& out, RunOptions& opts);

/// Performs the whole run and returns its exit code, 0; the usage texts end
/// the process earlier with 1 or 2.
int run_program(int argc, char** argv);
