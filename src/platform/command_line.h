// The command line's words as the program reads them.
#pragma once

/// The argument words, given main's: on POSIX systems main's own bytes; on
/// Windows the command line read as wide characters and held in UTF-8, so
/// that no typed character is lost to the ANSI code page. `argc` becomes
/// their number. The words live until the process ends.
char** command_line_words(int& argc, char** argv);
