// One run of the program, from the banner line to the closed roadmap.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/banner.h"

struct RunOptions;
struct TextOutput;

/// The current directory as `flavour` reads it, saved before a check:
/// "/" and the directory without its leading separator, an absolute path.
/// When it cannot be read, reports that under the label "tvk" and returns
/// nothing.
std::optional<std::string> save_current_directory(Flavour flavour);

/// Writes the roadmap's header line with `banner`, the tree from the start
/// node (the node that `start_path` names, which then bears that path as
/// its name, else the root) and, with -A, the closing reset.
void write_roadmap_file(TextOutput& out, RunOptions& opts, std::string_view banner);

/// Performs the whole run as `flavour` and returns its exit code: 0 when
/// it reported nothing, 4 when it reported a failure on standard error; the
/// usage texts end the process earlier with 1 or 2. A run whose memory
/// runs out ends through the out-of-memory handler, also where the library
/// refuses a size itself; without a handler the result is then 3.
int run_program(int argc, char** argv, Flavour flavour);
