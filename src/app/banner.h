// The banner text: the program's name and build, and what it is.
#pragma once

#include <string_view>

#ifdef TVK_DOS
inline constexpr std::string_view banner_text =
    "talvork, beta #4 - board file area checker and roadmap writer";
#else
inline constexpr std::string_view banner_text =
    "talvork/2, beta #4 - board file area checker and roadmap writer";
#endif
