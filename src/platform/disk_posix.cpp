// Directories on POSIX systems. A directory handle is a descriptor opened
// with O_PATH: it needs no read permission and survives the directory's
// removal.
#include "platform/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

/// getcwd into a buffer that grows until the path fits.
bool read_cwd(std::string& dir) {
  std::string buf(256, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) {
      buf.resize(buf.find('\0'));
      dir = std::move(buf);
      return true;
    }
    if (errno != ERANGE) return false;
    buf.assign(buf.size() * 2, '\0');
  }
}

/// Strips what a drive-relative report leaves out: the leading separator.
bool without_root(std::string& dir) {
  if (!read_cwd(dir)) return false;
  // getcwd can answer "(unreachable)/..." for a directory outside the
  // process's root; only an absolute path can be made current again.
  if (dir.empty() || dir[0] != '/') {
    errno = ENOENT;
    return false;
  }
  dir.erase(0, 1);
  return true;
}

}  // namespace

// A path that begins with two separators is a path of this system's
// like any other.
std::size_t disk_path_root_length(std::string_view) { return 0; }

char disk_path_separator(std::string_view) { return '/'; }

bool enter_directory(const std::string& path) {
  if (chdir(path.c_str()) == 0) return true;
  if (errno != ENOENT) return false;
  // A name that leads nowhere (a symbolic link whose target is gone) is in
  // the way of a directory of that name: it is not missing, and making a
  // directory there would fail.
  struct stat name, target;
  if (lstat(path.c_str(), &name) == 0 && stat(path.c_str(), &target) != 0 && errno == ENOENT) {
    errno = EEXIST;
    return false;
  }
  errno = ENOENT;
  return false;
}

bool make_directory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool dos_current_directory(std::string& dir) { return without_root(dir); }

bool os2_current_directory(std::string& dir) { return without_root(dir); }

DirectoryHandle open_current_directory() { return {open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)}; }

void close_directory(DirectoryHandle& dir) {
  if (dir.value >= 0) close(static_cast<int>(dir.value));
  dir = {};
}

bool return_to_directory(DirectoryHandle dir, const std::optional<std::string>& path) {
  if (dir.value >= 0 && fchdir(static_cast<int>(dir.value)) == 0) return true;
  if (path) return chdir(path->c_str()) == 0;
  if (dir.value < 0) errno = ENOENT;  // nothing to return to
  return false;
}
