#include "target.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

/// wine's prefix folder, as wine finds it.
std::string wine_prefix() {
  std::string prefix = env_or_empty("WINEPREFIX");
  return prefix.empty() ? env_or_empty("HOME") + "/.wine" : prefix;
}

}  // namespace

bool windows_programs() {
  static const bool windows = env_or_empty("TVK_TEST_TARGET") == "windows" ||
                              env_or_empty("TVK_TEST_PROGRAM_SUFFIX") == ".exe";
  return windows;
}

std::string stream_text(const std::string& text) {
  if (!windows_programs()) return text;
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

DriveLetter::DriveLetter(const std::string& folder) {
  if (!windows_programs()) {
    drive_ = "C:";
    return;
  }
  // C: and Z: are wine's own; D: stays unmapped for the tests of a
  // missing drive.
  const std::string prefix = wine_prefix();
  for (char letter : std::string("tuvwxysrqponmlkjihgfe")) {
    std::string lock_name = prefix + "/tvk-test-drive-" + letter + ".lock";
    int fd = open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    // The letter is ours while the lock is. A link left under it by a test
    // that ended without removing it leads into a test's temporary
    // directory; anything else is wine's, or the user's.
    std::string link = prefix + "/dosdevices/" + letter + ":";
    std::error_code ec;
    auto status = std::filesystem::symlink_status(link, ec);
    bool left_by_a_test =
        std::filesystem::is_symlink(status) &&
        std::filesystem::read_symlink(link, ec).string().find("/tvk-test-") != std::string::npos;
    if (std::filesystem::exists(status) && !left_by_a_test) {
      close(fd);
      continue;
    }
    std::filesystem::remove(link, ec);
    std::filesystem::create_directory_symlink(folder, link, ec);
    if (ec) {
      close(fd);
      continue;
    }
    lock_ = fd;
    link_ = link;
    drive_ = std::string(1, static_cast<char>(letter - 'a' + 'A')) + ":";
    return;
  }
}

DriveLetter::~DriveLetter() {
  if (!link_.empty()) {
    std::error_code ec;
    std::filesystem::remove(link_, ec);
  }
  if (lock_ >= 0) close(lock_);
}

NetworkShare::NetworkShare(const std::string& folder) {
  if (!windows_programs()) return;
  static int count = 0;
  const std::string server = "TVK" + std::to_string(getpid()) + "N" + std::to_string(++count);
  server_dir_ = wine_prefix() + "/dosdevices/unc/" + server;
  std::error_code ec;
  std::filesystem::create_directories(server_dir_, ec);
  if (!ec) std::filesystem::create_directory_symlink(folder, server_dir_ + "/AREAS", ec);
  if (!ec) root_ = "\\\\" + server + "\\AREAS";
}

NetworkShare::~NetworkShare() {
  std::error_code ec;
  if (!server_dir_.empty()) std::filesystem::remove_all(server_dir_, ec);
}
