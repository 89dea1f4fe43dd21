// Replacing a roadmap file on Windows: a new file made beside the target,
// which ReplaceFileW puts in the target's place (keeping the old file's
// attributes and security), or MoveFileExW where there was none. A file
// must be closed before it is renamed, and so the new one is. Names are
// the command line's, in UTF-8, and reach the system through the wide
// calls.
#include "platform/roadmap_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include "platform/text_win32.h"

namespace {

int fd_of(FileHandle file) { return static_cast<int>(file.value); }

/// `name` as the wide calls take it.
std::wstring wide(const std::string& name) { return wide_from(CP_UTF8, name); }

/// The new file's name while it is unfinished, for the signal handler,
/// which must not convert it.
std::wstring unfinished_wide;
std::atomic<const wchar_t*> unfinished_name{nullptr};

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGBREAK};
bool handlers_set = false;

void on_ending_signal(int sig) {
  if (const wchar_t* name = unfinished_name.exchange(nullptr)) DeleteFileW(name);
  signal(sig, SIG_DFL);
  raise(sig);
}

void set_handlers() {
  if (handlers_set) return;
  for (int sig : ending_signals) {
    auto before = signal(sig, on_ending_signal);
    if (before == SIG_IGN) signal(sig, SIG_IGN);  // ignored at the start: stays so
  }
  handlers_set = true;
}

/// The directory part of `path`, with its trailing separator or drive
/// colon: "" for a name in the current directory.
std::string directory_of(const std::string& path) {
  std::size_t end = path.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

/// errno for the system's error `code`, as the runtime would give it.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    default: return EIO;
  }
}

bool empty_in_place(int fd, bool regular) {
  if (!regular) return true;
  errno_t rc = _chsize_s(fd, 0);
  if (rc != 0) errno = rc;
  return rc == 0;
}

/// Creates a new file, unused till now, in `dir`.
int make_unfinished(const std::string& dir, std::string& name) {
  unsigned long seed = GetCurrentProcessId() * 2654435761UL ^ GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 1103515245UL + 12345UL;
    name = dir + ".tvk-" + std::to_string(seed % 1000000UL);
    int fd = _wopen(wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool open_roadmap_file(const std::string& name, RoadmapFile& roadmap) {
  roadmap = RoadmapFile{};
  if (name.empty()) {  // as _open() answers it
    errno = ENOENT;
    return false;
  }
  roadmap.target = name;
  // The file as it is: a file that cannot be opened for writing is not
  // replaced either, and its report is the one that opening it gives.
  int fd = _wopen(wide(name).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0 && errno != ENOENT) return false;
  roadmap.target_existed = fd >= 0;
  bool regular = false;
  if (fd >= 0) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info{};
    regular = GetFileType(handle) == FILE_TYPE_DISK;
    bool linked = regular && GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks > 1;
    // A device is written as it is; so is a file with other links, which
    // a new file would part from them.
    if (!regular || linked) {
      if (!empty_in_place(fd, regular)) {
        int saved = errno;
        _close(fd);
        errno = saved;
        return false;
      }
      roadmap.file = {fd};
      return true;
    }
  }
  std::string unfinished;
  int fresh = make_unfinished(directory_of(name), unfinished);
  if (fresh < 0) {
    int saved = errno;
    if (saved == EACCES) {
      // Nowhere to make a new file: the old one is written in place.
      if (fd < 0)
        fd = _wopen(wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
      if (fd >= 0 && empty_in_place(fd, regular)) {
        roadmap.file = {fd};
        return true;
      }
      saved = errno;
    }
    if (fd >= 0) _close(fd);
    errno = saved;
    return false;
  }
  // The old file must be free to be replaced.
  if (fd >= 0) _close(fd);
  roadmap.unfinished = std::move(unfinished);
  set_handlers();
  unfinished_wide = wide(roadmap.unfinished);
  unfinished_name.store(unfinished_wide.c_str());
  roadmap.file = {fresh};
  return true;
}

bool finish_roadmap_file(RoadmapFile& roadmap) {
  bool closed = _close(fd_of(roadmap.file)) == 0;
  roadmap.file = no_file;
  if (roadmap.unfinished.empty()) return closed;
  if (!closed) {
    abandon_roadmap_file(roadmap);
    return false;
  }
  const std::wstring from_name = wide(roadmap.unfinished), to_name = wide(roadmap.target);
  const wchar_t* from = from_name.c_str();
  const wchar_t* to = to_name.c_str();
  // ReplaceFileW keeps what the old file had (its attributes, its
  // security); it needs an old file, and one may have been removed since.
  bool moved =
      (roadmap.target_existed &&
       ReplaceFileW(to, from, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
      MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING);
  if (!moved) {
    errno = errno_of(GetLastError());
    abandon_roadmap_file(roadmap);
    return false;
  }
  unfinished_name.store(nullptr);
  roadmap.unfinished.clear();
  return true;
}

void abandon_roadmap_file(RoadmapFile& roadmap) {
  int saved = errno;
  if (roadmap.file != no_file) _close(fd_of(roadmap.file));
  roadmap.file = no_file;
  if (!roadmap.unfinished.empty()) {
    DeleteFileW(unfinished_wide.c_str());
    unfinished_name.store(nullptr);
    roadmap.unfinished.clear();
  }
  errno = saved;
}

void remove_unfinished_roadmap() {
  if (const wchar_t* name = unfinished_name.exchange(nullptr)) DeleteFileW(name);
}

// Windows has no file size signal.
void ignore_file_size_signal() {}
