// The program's flavours and their banner texts: the program's name and
// build, and what it is.
#pragma once

#include <string_view>

/// The build a program presents itself as. The console programs tvk and
/// tvk-dll are the OS/2 build; tvk-dos is the DOS build, which differs in
/// its banner and in how it reads the current directory. Each program's
/// entry point chooses its flavour.
enum class Flavour { os2, dos };

/// The banner text of `flavour`, without a line end.
constexpr std::string_view banner_text(Flavour flavour) {
  return flavour == Flavour::dos
             ? "talvork, beta #4 - board file area checker and roadmap writer"
             : "talvork/2, beta #4 - board file area checker and roadmap writer";
}
