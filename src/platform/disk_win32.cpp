// Directories on Windows. Disk paths in a list are bytes in the board's
// code page, which on DOS was the OEM code page (UTF-8 for a list that
// says so with a byte-order mark): they reach the system through the wide
// calls, converted from that code page, never through the ANSI one. A
// directory handle is a handle opened with backup semantics, which every
// directory grants, and without leave to delete: it keeps the
// directory where it is. The way back goes through the path the system
// reports for the handle, so that a start directory whose name the code
// page cannot spell is found again all the same.
#include "platform/disk.h"

#include <direct.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "platform/text_win32.h"

namespace {

/// `bytes`, in the list's code page, as wide characters.
std::wstring wide_from_list(std::string_view bytes) { return wide_from(list_code_page(), bytes); }

/// `wide` as bytes in the list's code page; a character that the code page
/// lacks becomes its default character.
std::string list_from_wide(std::wstring_view wide) { return bytes_from(list_code_page(), wide); }

/// The drive that was current when the program started (1 for A:), or 0
/// when the start directory was on no drive (a network share).
const int start_drive = _getdrive();

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

/// `path` as the system is to read it. A path with a leading separator and
/// no drive names a directory on the drive current at the start, wherever
/// the check has moved since: a check of another drive makes that drive
/// current.
std::wstring system_path(const std::string& path) {
  std::wstring wide = wide_from_list(path);
  if (start_drive > 0 && !wide.empty() && is_separator(wide[0]) &&
      !(wide.size() > 1 && is_separator(wide[1]))) {
    wide.insert(0, {static_cast<wchar_t>(L'A' + start_drive - 1), L':'});
  }
  return wide;
}

/// Strips what the report of a current directory holds in front of the
/// directory itself: "C:\" on a drive, one of the two separators of a
/// network path (so that a separator put back in front spells it again).
bool without_root(const wchar_t* reported, std::string& dir) {
  if (!reported) return false;
  std::wstring_view path = reported;
  if (path.size() >= 2 && path[1] == L':') {
    path.remove_prefix(2);
  }
  if (path.empty() || !is_separator(path[0])) {
    errno = ENOENT;
    return false;
  }
  path.remove_prefix(1);
  if (!path.empty() && is_separator(path.back())) path.remove_suffix(1);  // "C:" reads "C:\DIR\"
  dir = list_from_wide(path);
  return true;
}

/// Calls `query(buffer, size)`, which answers as GetCurrentDirectoryW
/// does, with a buffer that grows until the directory fits, and strips its
/// root. (The runtime's _wgetcwd holds no more than 260 characters.)
template <class Query>
bool read_current(Query query, std::string& dir) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = query(buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      errno = ENOENT;
      return false;
    }
    if (n < buf.size()) {
      buf.resize(n);
      return without_root(buf.c_str(), dir);
    }
    buf.assign(n, L'\0');  // n counts the terminator when it did not fit
  }
}

/// `path` without the "\\?\" that the system puts in front of the paths it
/// reports for handles, in the form the directory calls take.
std::wstring without_long_prefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

/// Enters the directory that `handle` holds, by the path the system reports
/// for it.
bool enter_handle(HANDLE handle) {
  std::wstring buf(260, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(handle, buf.data(), static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return false;
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.assign(n + 1, L'\0');
  }
  return _wchdir(without_long_prefix(std::move(buf)).c_str()) == 0;
}

/// The longest directory path, in characters, that Windows makes current
/// (MAX_PATH less the terminator and the separator it adds) and that it
/// creates (MAX_PATH less 12, room for a short file name).
constexpr std::size_t longest_current = MAX_PATH - 2;
constexpr std::size_t longest_created = MAX_PATH - 12 - 1;

/// True when the absolute form of `path` is no longer than `limit`;
/// otherwise sets errno. Windows refuses longer paths in these calls
/// (wine takes them, and then fails at the end of the program).
bool fits(const std::wstring& path, std::size_t limit) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) {
    errno = ENOENT;
    return false;
  }
  if (n - 1 > limit) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

bool is_separator_byte(char c) { return c == '\\' || c == '/'; }

/// True when `path` begins with "\\?\", the prefix of a long path, which
/// the system takes as it stands, past 260 characters.
bool is_long_path(std::string_view path) { return path.starts_with("\\\\?\\"); }

/// The end of the server and share of a network path whose server begins
/// at `server`: the server, the separators behind it, and the share; a
/// server alone ends at the server.
std::size_t end_of_share(std::string_view path, std::size_t server) {
  std::size_t end = server;
  while (end < path.size() && !is_separator_byte(path[end])) ++end;  // the server
  std::size_t share = end;
  while (share < path.size() && is_separator_byte(path[share])) ++share;
  if (share == path.size()) return end;  // a server alone, no share
  end = share;
  while (end < path.size() && !is_separator_byte(path[end])) ++end;  // the share
  return end;
}

}  // namespace

std::size_t disk_path_root_length(std::string_view path) {
  if (is_long_path(path)) {
    // "\\?\UNC\server\share", or "\\?\" and a volume: "C:", or
    // "Volume{...}".
    std::size_t end = 4;
    while (end < path.size() && !is_separator_byte(path[end])) ++end;
    std::string_view volume = path.substr(4, end - 4);
    bool unc = volume.size() == 3 && (volume[0] | 0x20) == 'u' && (volume[1] | 0x20) == 'n' &&
               (volume[2] | 0x20) == 'c';
    if (unc && end < path.size()) return end_of_share(path, end + 1);
    return end;
  }
  // Exactly two separators, then the server's name: a third separator
  // makes no network path.
  if (path.size() < 3 || !is_separator_byte(path[0]) || !is_separator_byte(path[1]) ||
      is_separator_byte(path[2]))
    return 0;
  return end_of_share(path, 2);
}

char disk_path_separator(std::string_view path) { return is_long_path(path) ? '\\' : '/'; }

bool enter_directory(const std::string& path) {
  std::wstring wide = system_path(path);
  if (!fits(wide, longest_current)) return false;
  if (_wchdir(wide.c_str()) == 0) return true;
  // The runtime calls a file that stands where a directory should be an
  // invalid argument; it is no directory.
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    errno = ENOTDIR;
  return false;
}

bool make_directory(const std::string& path) {
  std::wstring wide = system_path(path);
  return fits(wide, longest_created) && _wmkdir(wide.c_str()) == 0;
}

bool dos_current_directory(std::string& dir) { return os2_current_directory(dir); }

bool os2_current_directory(std::string& dir) {
  return read_current([](wchar_t* buf, DWORD size) { return GetCurrentDirectoryW(size, buf); },
                      dir);
}

DirectoryHandle open_current_directory() {
  // Without FILE_SHARE_DELETE, as the system holds a current directory:
  // while the handle is open, the directory can be neither removed nor
  // renamed, so the path it reports leads back to it.
  HANDLE handle = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  return {reinterpret_cast<std::intptr_t>(handle)};
}

void close_directory(DirectoryHandle& dir) {
  if (dir != DirectoryHandle{}) CloseHandle(reinterpret_cast<HANDLE>(dir.value));
  dir = {};
}

bool return_to_directory(DirectoryHandle dir, const std::optional<std::string>& path) {
  if (dir != DirectoryHandle{} && enter_handle(reinterpret_cast<HANDLE>(dir.value))) return true;
  if (path) return enter_directory(*path);
  errno = ENOENT;  // nothing to return to
  return false;
}
