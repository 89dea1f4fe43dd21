// Files on POSIX systems: a handle is a file descriptor.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// Each value stored here began as an int descriptor, so narrowing loses nothing; no_file becomes
// -1, which the system calls refuse with EBADF.
int fd_of(FileHandle file) { return static_cast<int>(file.value); }

}  // namespace

bool open_file_for_reading(const std::string& name, FileHandle& file) {
  // On failure open returns -1, the very value of no_file, so the handle needs no separate reset.
  file.value = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  return file.value >= 0;
}

FileHandle standard_output_file() { return {STDOUT_FILENO}; }
FileHandle standard_error_file() { return {STDERR_FILENO}; }

bool file_stamp(FileHandle file, FileStamp& stamp) {
  struct stat st {};
  if (fstat(fd_of(file), &st) != 0) return false;
  stamp = FileStamp{};
  // A pipe or device succeeds with the default stamp, regular still false.
  if (!S_ISREG(st.st_mode)) return true;
  stamp.regular = true;
  stamp.size = static_cast<std::int64_t>(st.st_size);
  // Widened before multiplying, so a 32-bit time_t cannot overflow: 2 s and 5 ns give 2000000005.
  stamp.changed_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.status_changed_ns =
      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

std::ptrdiff_t read_file(FileHandle file, char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = read(fd_of(file), buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

std::ptrdiff_t write_file(FileHandle file, const char* bytes, std::size_t size) {
  ssize_t n;
  do {
    n = write(fd_of(file), bytes, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool close_file(FileHandle& file) {
  int rc = close(fd_of(file));
  // Cleared even when close fails: the descriptor may already be released and reused, so a second
  // close could hit another file.
  file = no_file;
  return rc == 0;
}
