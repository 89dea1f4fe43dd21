#include "platform/current_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/report.h"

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

bool dos_current_directory(int drive, std::string& dir) {
  if (drive != 0) {  // only the default drive exists here
    errno = EINVAL;
    return false;
  }
  return without_root(dir);
}

bool os2_current_directory(std::string& dir) { return without_root(dir); }

std::optional<std::string> save_current_directory() {
  std::string dir;
#ifdef TVK_DOS
  bool ok = dos_current_directory(0, dir);
#else
  bool ok = os2_current_directory(dir);
#endif
  if (!ok) {
    report_error("tvk");
    return std::nullopt;
  }
  return "/" + dir;
}

DirectoryHandle::~DirectoryHandle() {
  if (fd >= 0) close(fd);
}

bool open_current_directory(DirectoryHandle& dir) {
  dir.fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return dir.fd >= 0;
}

bool return_to_directory(int fd, const std::optional<std::string>& path) {
  if (fd >= 0) return fchdir(fd) == 0;
  return path && chdir(path->c_str()) == 0;
}
