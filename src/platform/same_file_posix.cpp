#include "platform/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

bool same_existing_file(const std::string& a, const std::string& b) {
  // One file is one device and one inode number, whatever path, link or
  // spelling leads to it. A name that cannot be looked up names no existing
  // file, so the answer is no; whoever opens it next reports why it fails.
  struct stat sa {};
  struct stat sb {};
  if (stat(a.c_str(), &sa) != 0) return false;
  if (stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

StandardStream standard_stream_of(const std::string& name) {
  struct stat named {};
  if (stat(name.c_str(), &named) != 0) return StandardStream::neither;
  for (auto [fd, stream] : {std::pair{STDOUT_FILENO, StandardStream::output},
                            std::pair{STDERR_FILENO, StandardStream::error}}) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_dev == named.st_dev && st.st_ino == named.st_ino)
      return stream;
  }
  return StandardStream::neither;
}
