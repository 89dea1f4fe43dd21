/*
 * Turns the argument words into a RunOptions record and decides whether they allow a run.
 * parse_command_line wraps argv in views for parse_words, which sends words beginning with "-" to
 * read_option_word and keeps any other as the list file. A byte that is no option letter stops the
 * parse at once, while missing options are judged only after the last word, so word order is free.
 */
#include "app/options.h"

#include <vector>

#include "app/usage.h"

RunOptions& set_default_options(RunOptions& opts) {
  opts = RunOptions{};
  return opts;
}

namespace {

/// Handles one option word (its leading "-" included). Returns false when a
/// byte is not an option letter.
bool read_option_word(std::string_view word, RunOptions& opts) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    std::optional<std::string>* value = nullptr;
    // Switch letters go on to the next byte; value letters break out to the store below. "-dArx"
    // thus sets two switches, then stores "x".
    switch (word[i]) {
      case 'A': opts.ansi = true; continue;
      case 'C':
      case 'c': opts.check = true; continue;
      case 'D':
      case 'd': opts.descriptions = true; continue;
      case 'I':
      case 'i': opts.option_i = true; continue;
      case 'Y':
      case 'y': opts.ask = false; continue;
      case 'a': value = &opts.access_user; break;
      case 'F':
      case 'f': value = &opts.start_path; break;
      case 'R':
      case 'r': value = &opts.roadmap_file; break;
      default: return false;
    }
    // A value letter takes the rest of the word, however it looks.
    *value = std::string(word.substr(i + 1));
    return true;
  }
  return true;
}

}  // namespace

ParseResult parse_words(std::span<const std::string_view> words, RunOptions& opts) {
  for (std::size_t n = 1; n < words.size(); ++n) {
    std::string_view word = words[n];
    if (!word.empty() && word[0] == '-') {
      if (!read_option_word(word, opts)) return ParseResult::full_usage;
    } else {
      opts.list_file = std::string(word);
    }
  }
  if (words.size() <= 1) return ParseResult::short_usage;
  // Tests presence, not content: a bare "-r" holds "" and still counts as a roadmap.
  if ((!opts.roadmap_file && !opts.check) || !opts.list_file) return ParseResult::full_usage;
  return ParseResult::run;
}

RunOptions& parse_command_line(int argc, char** argv, RunOptions& opts) {
  std::vector<std::string_view> words(argv, argv + (argc > 0 ? argc : 0));
  switch (parse_words(words, opts)) {
    // No break is needed after either usage call: by the header's contract, usage ends the
    // process.
    case ParseResult::short_usage: show_short_usage();
    case ParseResult::full_usage: show_full_usage();
    case ParseResult::run: break;
  }
  return opts;
}
