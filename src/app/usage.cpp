/*
 * Holds the two usage texts and ends the process after printing one of them. Both public functions
 * go through show_usage, each with its own text and exit code, 1 for the short and 2 for the full
 * usage, so neither returns to its caller.
 */
#include "app/usage.h"

#include <cstdio>
#include <cstdlib>

const std::string_view short_usage_text =
    "syntax: tvk -cyradfA <filedirg.000>\n"
    "        tvk ? for full help\n";

const std::string_view full_usage_text =
    "syntax: tvk <options> <filedirg.000>\n"
    "options:\n"
    "        -rcon   will make a roadmap to the screen (CON)\n"
    "          -aorin.vesk will list all dir's where orin.vesk has\n"
    "                read access in addition to non-limited and \"all\" dir's\n"
    "          -d    will enable descriptions for dir's\n"
    "          -A    will enable ANSI colors\n"
    "          -f/vessa will start listing from /vessa directory\n"
    "        -c      will check all filedir's for existence\n"
    "        -cy     will assume Yes on queries\n";

namespace {

[[noreturn]] void show_usage(std::string_view text, int code) {
  // The length comes from the view, so the output does not depend on a closing NUL.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::exit(code);  // flushes standard output
}

}  // namespace

void show_short_usage() { show_usage(short_usage_text, 1); }
void show_full_usage() { show_usage(full_usage_text, 2); }
