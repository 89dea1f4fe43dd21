// The two usage texts.
#pragma once

#include <string_view>

/// The short usage text, shown when the program is called without arguments.
extern const std::string_view short_usage_text;
/// The full usage text, shown when the arguments allow no run.
extern const std::string_view full_usage_text;

/// Writes the short usage to standard output and exits with code 1.
[[noreturn]] void show_short_usage();
/// Writes the full usage to standard output and exits with code 2.
[[noreturn]] void show_full_usage();
