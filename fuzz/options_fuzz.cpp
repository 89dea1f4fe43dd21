// Fuzzes the command line parser: the input is cut into argument words at
// its NUL bytes, and the parser's record and result are compared with a
// second reading of the same words done a different way.
#include <optional>
#include <string>

#include "app/options.h"
#include "fuzz_check.h"

namespace {

/// What the words ask for, read whole-word at a time: an option word is a
/// run of switch letters, then optionally one value letter and its value.
struct Expected {
  RunOptions opts;
  bool bad_letter = false;
};

Expected read_words(const std::vector<std::string_view>& words) {
  Expected e;
  for (std::size_t n = 1; n < words.size() && !e.bad_letter; ++n) {
    std::string_view w = words[n];
    if (w.empty() || w[0] != '-') {
      e.opts.list_file = std::string(w);
      continue;
    }
    std::size_t value_at = w.find_first_of("afFrR", 1);
    std::string_view switches =
        w.substr(1, value_at == std::string_view::npos ? std::string_view::npos : value_at - 1);
    if (switches.find_first_not_of("ACcDdIiYy") != std::string_view::npos) {
      e.bad_letter = true;
      break;
    }
    for (char c : switches) {
      if (c == 'A') e.opts.ansi = true;
      if (c == 'C' || c == 'c') e.opts.check = true;
      if (c == 'D' || c == 'd') e.opts.descriptions = true;
      if (c == 'I' || c == 'i') e.opts.option_i = true;
      if (c == 'Y' || c == 'y') e.opts.ask = false;
    }
    if (value_at == std::string_view::npos) continue;
    std::string value(w.substr(value_at + 1));
    switch (w[value_at]) {
      case 'a': e.opts.access_user = value; break;
      case 'f':
      case 'F': e.opts.start_path = value; break;
      default: e.opts.roadmap_file = value; break;
    }
  }
  return e;
}

ParseResult expected_result(const Expected& e, std::size_t word_count) {
  if (e.bad_letter) return ParseResult::full_usage;
  if (word_count <= 1) return ParseResult::short_usage;
  if ((!e.opts.roadmap_file && !e.opts.check) || !e.opts.list_file) return ParseResult::full_usage;
  return ParseResult::run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = input_bytes(data, size);
  std::vector<std::string_view> words{"tvk"};
  // No input: no arguments; otherwise every NUL separates two words.
  if (!bytes.empty()) {
    for (;;) {
      bool last = bytes.find('\0') == std::string_view::npos;
      words.push_back(take_field(bytes));
      if (last) break;
    }
  }

  RunOptions opts;
  set_default_options(opts);
  ParseResult result = parse_words(words, opts);

  require(result != ParseResult::run || (opts.list_file && (opts.roadmap_file || opts.check)),
          "a run needs a list file and -r or -c");
  require((result == ParseResult::short_usage) == (words.size() == 1),
          "the short usage comes exactly when there are no arguments");
  require(opts.tree == nullptr, "the parser touches only the option fields");

  Expected e = read_words(words);
  require(result == expected_result(e, words.size()), "result differs from the second reading");
  if (!e.bad_letter) {
    // Every word was read, so every field is final.
    require(opts.list_file == e.opts.list_file, "list file");
    require(opts.roadmap_file == e.opts.roadmap_file, "roadmap file");
    require(opts.access_user == e.opts.access_user, "access user");
    require(opts.start_path == e.opts.start_path, "start path");
    require(opts.check == e.opts.check && opts.option_i == e.opts.option_i &&
                opts.ask == e.opts.ask && opts.descriptions == e.opts.descriptions &&
                opts.ansi == e.opts.ansi,
            "switches");
  }
  return 0;
}
