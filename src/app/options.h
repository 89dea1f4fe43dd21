// The options of one run, and the command line parser that fills them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct DirNode;

/// The choices of one run. Created once, filled by parse_command_line, and
/// afterwards written only by the list reader (which stores `tree`).
struct RunOptions {
  DirNode* tree = nullptr;                  ///< root of the tree, set by read_dir_list
  std::optional<std::string> list_file;     ///< last word that is not an option word
  std::optional<std::string> roadmap_file;  ///< -r / -R: a roadmap is wanted
  std::optional<std::string> access_user;   ///< -a: the user whose access decides
  std::optional<std::string> start_path;    ///< -f / -F: virtual path the roadmap starts at
  bool check = false;                       ///< -c / -C: check the disk paths
  bool option_i = false;                    ///< -i / -I: accepted, no effect
  bool ask = true;                          ///< cleared by -y / -Y: create without asking
  bool descriptions = false;                ///< -d / -D: descriptions in the roadmap
  bool ansi = false;                        ///< -A: ANSI colour sequences
};

/// What the words asked for: a run, or one of the two usage texts.
enum class ParseResult { run, short_usage, full_usage };

/// Sets every field to its default and returns the same record.
RunOptions& set_default_options(RunOptions& opts);

/// Reads the argument words (word 0, the program's name, is never looked
/// at) into `opts`. Writes nothing and never ends the process, so that it can
/// be tested; parse_command_line is the form the program calls.
ParseResult parse_words(std::span<const std::string_view> words, RunOptions& opts);

/// Fills `opts` from argc/argv and returns it when the words allow a run;
/// otherwise writes the short (exit 1) or full (exit 2) usage and ends the
/// process.
RunOptions& parse_command_line(int argc, char** argv, RunOptions& opts);
