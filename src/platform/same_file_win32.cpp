// Whether two names name one file, on Windows: one file is one volume and
// one file index, whatever path, link or spelling leads to it. The names
// are the command line's, in the ANSI code page, as the files are opened.
#include "platform/same_file.h"

#include <windows.h>

#include <utility>

#include "platform/text_win32.h"

namespace {

/// The volume and index of the existing file `name`; false when there is
/// none, or it cannot be looked up.
bool identify(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
  if (name.empty()) return false;
  HANDLE handle = CreateFileW(wide_from(CP_UTF8, name).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

/// True when both describe one file.
bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool same_existing_file(const std::string& a, const std::string& b) {
  // A name that cannot be looked up names no existing file, so the answer
  // is no; whoever opens it next reports why it fails.
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!identify(a, ia) || !identify(b, ib)) return false;
  return same_file(ia, ib);
}

StandardStream standard_stream_of(const std::string& name) {
  // A console has no file index, so only files and pipes can match.
  BY_HANDLE_FILE_INFORMATION named;
  if (!identify(name, named)) return StandardStream::neither;
  for (auto [id, stream] : {std::pair{STD_OUTPUT_HANDLE, StandardStream::output},
                            std::pair{STD_ERROR_HANDLE, StandardStream::error}}) {
    HANDLE handle = GetStdHandle(id);
    BY_HANDLE_FILE_INFORMATION info;
    if (handle && handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) &&
        same_file(info, named))
      return stream;
  }
  return StandardStream::neither;
}
