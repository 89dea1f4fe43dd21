// Descriptions and access codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Finds the description of the list line `line` (its fourth field on, up
/// to the line's line feed) and decides whether the line is admitted for
/// `user` (no -a: nothing). When it is, returns true and sets `description`
/// to the text the roadmap shows: "@n" becomes a line feed, every other "@"
/// code is dropped with the one whitespace byte that ends it. A line is
/// admitted unless its last "@r" code fails: unless "all", or the user's
/// name, occurs in the text from that code's letter r to the end of the
/// line. `description` is the caller's, so that it keeps its room from line
/// to line; what it held before goes.
bool filter_description(std::string_view line, const std::optional<std::string>& user,
                        std::string& description);
