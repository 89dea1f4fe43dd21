// The command line on Windows, read as wide characters: main's words are
// in the ANSI code page, which lacks most letters a user can type (and
// under a best fit turns "ü" into "u"). Split by CommandLineToArgvW,
// whose rules differ from the runtime's only for "" inside quotes.
#include "platform/command_line.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/text_win32.h"

char** command_line_words(int& argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return argv;  // main's words, as before
  static std::vector<std::string> words;
  static std::vector<char*> pointers;
  for (int n = 0; n < count; ++n) words.push_back(bytes_from(CP_UTF8, wide[n]));
  LocalFree(wide);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  argc = count;
  return pointers.data();
}
