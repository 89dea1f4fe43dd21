// Descriptions and access codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Finds the description of a list line (its fourth field on) and returns
/// it as the roadmap shows it: "@n" becomes a line feed, every other "@"
/// code is dropped with the one whitespace byte that ends it. Returns
/// nothing when the line's access codes keep it from `user` (no -a: null):
/// the last "@r" code admits the line only when "all", or the user's name,
/// occurs in the text from its letter r to the end of the line.
std::optional<std::string> filter_description(std::string_view line,
                                              const std::optional<std::string>& user);

/// The same for a reader that keeps `buffer` from line to line: returns
/// whether the line is admitted, and then sets `text` to the filtered
/// description, which lies in `buffer` (whose old contents go). The buffer
/// allocates nothing once it is large enough.
bool filter_description_into(std::string_view line, const std::optional<std::string>& user,
                             std::string& buffer, std::string_view& text);

/// The same where `line` may go on past the line's end, into the lines
/// behind it: the line ends at its first line feed, and nothing behind that
/// is used. Sets `end` to the position of that line feed, or line.size()
/// when `line` holds none (then the result is that of `line` as a whole
/// line, which a reader whose line goes on in bytes still to come must not
/// take). The buffer grows to line.size() + 16 bytes at most.
bool filter_description_into(std::string_view line, const std::optional<std::string>& user,
                             std::string& buffer, std::string_view& text, std::size_t& end);
