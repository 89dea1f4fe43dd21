// Files on POSIX systems: a handle is a file descriptor.
#include "platform/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <limits>

namespace {

int fd_of(FileHandle file) { return static_cast<int>(file.value); }

}  // namespace

bool open_file_for_reading(const std::string& name, FileHandle& file) {
  file.value = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  return file.value >= 0;
}

bool open_file_for_writing(const std::string& name, FileHandle& file) {
  file.value = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  return file.value >= 0;
}

bool end_file_at(FileHandle file, std::uint64_t size) {
  struct stat st {};
  if (fstat(fd_of(file), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;
  int rc;
  do {
    rc = ftruncate(fd_of(file), static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

FileHandle standard_output_file() { return {STDOUT_FILENO}; }
FileHandle standard_error_file() { return {STDERR_FILENO}; }

std::int64_t file_size(FileHandle file) {
  struct stat st {};
  if (fstat(fd_of(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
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
  file = no_file;
  return rc == 0;
}

bool seek_file(FileHandle file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EOVERFLOW;
    return false;
  }
  return lseek(fd_of(file), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

namespace {

/// The mapping watched for a file cut short. A page of a file mapping that
/// lies wholly past the file's end raises SIGBUS when it is read: a list
/// cut short by another program while it is read would end the program.
/// The handler instead maps zeros over the rest of the mapping and notes
/// the cut; the reader, which finds a NUL byte there, reads on with the
/// file itself.
struct Watched {
  const char* begin = nullptr;
  std::size_t size = 0;  // a whole number of pages
  std::size_t page = 4096;
  volatile std::sig_atomic_t cut = 0;
};
Watched watched;
struct sigaction system_bus_action {};
bool bus_action_set = false;

void on_bus_error(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const auto begin = reinterpret_cast<std::uintptr_t>(watched.begin);
  if (watched.begin && at >= begin && at < begin + watched.size) {
    const std::uintptr_t from = at & ~(static_cast<std::uintptr_t>(watched.page) - 1);
    if (mmap(reinterpret_cast<void*>(from), begin + watched.size - from, PROT_READ,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      watched.cut = 1;
      return;  // the read is made again, and finds a zero
    }
  }
  // Not a page of the list: what the system would have done, done again.
  sigaction(SIGBUS, &system_bus_action, nullptr);
}

std::size_t whole_pages(std::size_t size, std::size_t page) {
  return (size + page - 1) / page * page;
}

}  // namespace

bool map_file(FileHandle file, std::uint64_t size, MappedFile& map) {
  map = MappedFile{};
  if (size == 0 || size > std::numeric_limits<std::size_t>::max() / 2 || watched.begin)
    return false;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  void* bytes = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE,
                     fd_of(file), 0);
  if (bytes == MAP_FAILED) return false;
  (void)madvise(bytes, static_cast<std::size_t>(size), MADV_SEQUENTIAL);  // only a hint
  if (!bus_action_set) {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, &system_bus_action) != 0) {
      munmap(bytes, static_cast<std::size_t>(size));
      return false;
    }
    bus_action_set = true;
  }
  watched.page = static_cast<std::size_t>(page);
  watched.size = whole_pages(static_cast<std::size_t>(size), watched.page);
  watched.cut = 0;
  watched.begin = static_cast<const char*>(bytes);
  map.bytes = watched.begin;
  map.size = static_cast<std::size_t>(size);
  return true;
}

bool mapped_file_cut(const MappedFile& map) {
  return map.bytes && map.bytes == watched.begin && watched.cut;
}

std::size_t let_go_of_mapped(const MappedFile& map, std::size_t from, std::size_t end) {
  from = from / watched.page * watched.page;
  end = end / watched.page * watched.page;
  if (map.bytes && end > from)
    (void)madvise(const_cast<char*>(map.bytes) + from, end - from, MADV_DONTNEED);
  return end;
}

void unmap_file(MappedFile& map) {
  // Every mapping is the watched one: map_file maps no second while one lives.
  if (map.bytes && map.bytes == watched.begin) {
    munmap(const_cast<char*>(map.bytes), watched.size);
    watched.begin = nullptr;
    watched.cut = 0;
  }
  map = MappedFile{};
}
