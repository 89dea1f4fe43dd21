// Files on Windows: a handle is a C runtime descriptor in binary mode, so
// that the runtime neither adds nor drops a byte; text mode is the
// portable code's business. Standard error stays in the runtime's text
// mode, as Windows programs write it: each line feed of a report goes out
// as CR LF. File names are the command line's, in UTF-8, and are opened
// through the wide calls: any name a user can type opens.
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform/console_win32.h"
#include "platform/text_win32.h"

namespace {

int fd_of(FileHandle file) { return static_cast<int>(file.value); }

unsigned int chunk(std::size_t size) {
  return static_cast<unsigned int>(size < INT_MAX ? size : INT_MAX);
}

/// A file time (100 ns since 1601) as nanoseconds since 1970, which fit
/// 64 bits.
std::int64_t unix_ns(LARGE_INTEGER time) {
  constexpr std::int64_t from_1601_to_1970 = 116444736000000000;  // in 100 ns
  return (time.QuadPart - from_1601_to_1970) * 100;
}

}  // namespace

bool open_file_for_reading(const std::string& name, FileHandle& file) {
  file.value = _wopen(wide_from(CP_UTF8, name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  return file.value >= 0;
}

FileHandle standard_output_file() { return {1}; }

FileHandle standard_error_file() { return {2}; }

bool file_stamp(FileHandle file, FileStamp& stamp) {
  struct _stat64 st {};
  if (_fstat64(fd_of(file), &st) != 0) return false;
  stamp = FileStamp{};
  if ((st.st_mode & _S_IFMT) != _S_IFREG) return true;
  stamp.regular = true;
  stamp.size = static_cast<std::int64_t>(st.st_size);
  // The runtime's st_ctime is the time the file was created; the time of
  // its last change of any kind is the system's ChangeTime.
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd_of(file))),
                                    FileBasicInfo, &info, sizeof info)) {
    errno = EIO;
    return false;
  }
  stamp.changed_ns = unix_ns(info.LastWriteTime);
  stamp.status_changed_ns = unix_ns(info.ChangeTime);
  return true;
}

std::ptrdiff_t read_file(FileHandle file, char* buffer, std::size_t size) {
  return _read(fd_of(file), buffer, chunk(size));
}

std::ptrdiff_t write_file(FileHandle file, const char* bytes, std::size_t size) {
  int fd = fd_of(file);
  if (fd == 1 || fd == 2) {
    // A console is shown text, not sent bytes (console_win32.cpp).
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (is_console(handle)) {
      if (write_to_console(handle, std::string_view(bytes, size)))
        return static_cast<std::ptrdiff_t>(size);
      errno = EIO;
      return -1;
    }
  }
  if (fd != 1) return _write(fd, bytes, chunk(size));
  // Standard output stays in text mode for the dialogue, which the
  // runtime writes; a roadmap sent to the console carries its CR LF line
  // ends already, and text mode would add a CR to each.
  int mode = _setmode(1, _O_BINARY);
  int n = _write(1, bytes, chunk(size));
  int error = errno;
  if (mode != -1) _setmode(1, mode);
  errno = error;
  return n;
}

bool close_file(FileHandle& file) {
  int rc = _close(fd_of(file));
  file = no_file;
  return rc == 0;
}
