/*
 * Each conversion asks the system twice, first for the length of the result, then to fill a string
 * of exactly that length.
 */
#include "platform/codepage_win32.h"

#include <windows.h>

#include <climits>

std::wstring wide_from_oem(std::string_view bytes) {
  // The system calls take an int length and fail on zero, so such input yields an empty string.
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  int size = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

std::string oem_from_wide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_OEMCP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  // With an explicit length, n counts no terminator; 0 means failure and gives an empty result.
  std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_OEMCP, 0, wide.data(), size, bytes.data(), n, nullptr, nullptr);
  return bytes;
}
