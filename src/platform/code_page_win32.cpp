// The list's code page on Windows, and the conversions between it, UTF-8
// and the system's wide characters.
#include "platform/code_page.h"

#include <windows.h>

#include <climits>
#include <string>

#include "platform/text_win32.h"

namespace {

unsigned the_list_code_page = CP_OEMCP;

}  // namespace

unsigned list_code_page() { return the_list_code_page; }

std::wstring wide_from(unsigned code_page, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  int size = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

std::string bytes_from(unsigned code_page, std::wstring_view wide, char missing) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  int size = static_cast<int>(wide.size());
  // UTF-8 spells every character; the flags and the default character
  // are for the code pages that do not, and UTF-8 refuses them.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* default_char = utf8 ? nullptr : &missing;
  int n =
      WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, default_char, nullptr);
  std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(code_page, flags, wide.data(), size, bytes.data(), n, default_char,
                        nullptr);
  return bytes;
}

void use_list_code_page(bool utf8_marked) { the_list_code_page = utf8_marked ? CP_UTF8 : CP_OEMCP; }

std::string in_list_code_page(const std::string& text) {
  return bytes_from(the_list_code_page, wide_from(CP_UTF8, text), '\0');
}
