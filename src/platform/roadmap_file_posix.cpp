// Replacing a roadmap file on POSIX systems: a new file made with mkostemp
// in the target's directory, renamed over the target.
#include "platform/roadmap_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

namespace {

int fd_of(FileHandle file) { return static_cast<int>(file.value); }

/// The new file's name while it is unfinished, for the signal handler.
std::atomic<const char*> unfinished_name{nullptr};

/// The signals that end a run from outside, and what they did before. A
/// broken pipe counts too: a report on standard error, sent down a pipe
/// whose reader is gone, may end the run while the new file is unfinished.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int signal_count = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction previous[signal_count];
bool handlers_set = false;

void on_ending_signal(int sig) {
  if (const char* name = unfinished_name.load()) unlink(name);
  // The handler was reset as it was entered (SA_RESETHAND): the signal,
  // raised again, ends the program as it would have, once this returns.
  raise(sig);
}

/// Removes the unfinished file when a signal ends the program. A signal
/// that was ignored at the start (nohup) stays ignored.
void set_handlers() {
  if (handlers_set) return;
  for (int i = 0; i < signal_count; ++i) {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    if (sigaction(ending_signals[i], nullptr, &previous[i]) != 0) continue;
    if (previous[i].sa_handler == SIG_IGN) continue;
    sigaction(ending_signals[i], &action, nullptr);
  }
  handlers_set = true;
}

void restore_handlers() {
  if (!handlers_set) return;
  for (int i = 0; i < signal_count; ++i)
    if (previous[i].sa_handler != SIG_IGN) sigaction(ending_signals[i], &previous[i], nullptr);
  handlers_set = false;
}

/// Holds the ending signals off while the unfinished file is made and
/// named, so that none can come between the two.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() {
    int saved = errno;
    sigprocmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

/// The directory part of `path`, with its trailing "/": "" for a name in
/// the current directory.
std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool under_system_tree(std::string_view path) {
  return path.starts_with("/dev/") || path.starts_with("/proc/");
}

/// The file that `name` names, through its symbolic links; `system` is set
/// when the way there passes through /dev or /proc, where names stand for
/// open files and devices rather than for entries of a directory.
std::string follow_links(const std::string& name, bool& system) {
  std::string path = name;
  system = under_system_tree(path);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // The size a link reports may be 0, or short of its text (in /proc):
    // the buffer grows until the text fits.
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = readlink(path.c_str(), link.data(), link.size())) >= 0 &&
           static_cast<std::size_t>(n) >= link.size())
      link.resize(link.size() * 2);
    if (n < 0) break;
    link.resize(static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : directory_of(path) + link;
    system = system || under_system_tree(path);
  }
  return path;
}

/// Empties the regular file `fd` that is written in place; leaves a device
/// or a FIFO as it is.
bool empty_in_place(int fd, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return true;
  int rc;
  do {
    rc = ftruncate(fd, 0);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

/// Gives the new file `fd` the permission bits of the file it replaces
/// (`old`, or what a new file gets for none), and its owner and group where
/// the program may: the owner first, since a change of owner may clear
/// permission bits.
void take_over_attributes(int fd, const struct stat* old) {
  if (!old) {
    mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
    return;
  }
  struct stat now {};
  if (fstat(fd, &now) == 0 && (now.st_uid != old->st_uid || now.st_gid != old->st_gid)) {
    if (fchown(fd, old->st_uid, old->st_gid) != 0)
      (void)fchown(fd, static_cast<uid_t>(-1), old->st_gid);
  }
  (void)fchmod(fd, old->st_mode & 07777);
}

}  // namespace

bool open_roadmap_file(const std::string& name, RoadmapFile& roadmap) {
  roadmap = RoadmapFile{};
  if (name.empty()) {  // as open() answers it
    errno = ENOENT;
    return false;
  }
  bool system = false;
  roadmap.target = follow_links(name, system);

  // The file as it is: a file that cannot be opened for writing is not
  // replaced either, and its report is the one that opening it gives.
  int fd;
  do {
    fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno != ENOENT) return false;
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return false;
  }
  roadmap.target_existed = fd >= 0;

  // A device, a FIFO or a name of /dev or /proc is written as it is; so is
  // a file with other links, which a new file would part from them.
  if (fd >= 0 && (!S_ISREG(st.st_mode) || st.st_nlink > 1 || system)) {
    if (!empty_in_place(fd, st)) {
      int saved = errno;
      close(fd);
      errno = saved;
      return false;
    }
    roadmap.file = {fd};
    return true;
  }

  std::string unfinished = directory_of(roadmap.target) + ".tvk-XXXXXX";
  int fresh;
  {
    SignalsHeld held;
    fresh = mkostemp(unfinished.data(), O_CLOEXEC);
    if (fresh >= 0) {
      roadmap.unfinished = std::move(unfinished);
      set_handlers();
      unfinished_name.store(roadmap.unfinished.c_str());
    }
  }
  if (fresh < 0) {
    int saved = errno;
    // Nowhere to make a new file: the old one is written in place, as a
    // file that may be written but not replaced.
    if (saved == EACCES || saved == EPERM || saved == EROFS) {
      if (fd < 0) {
        do {
          fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return false;
        roadmap.file = {fd};
        return true;
      }
      if (empty_in_place(fd, st)) {
        roadmap.file = {fd};
        return true;
      }
      saved = errno;
    }
    if (fd >= 0) close(fd);
    errno = saved;
    return false;
  }
  if (fd >= 0) close(fd);
  take_over_attributes(fresh, roadmap.target_existed ? &st : nullptr);
  roadmap.file = {fresh};
  return true;
}

bool finish_roadmap_file(RoadmapFile& roadmap) {
  bool closed = close(fd_of(roadmap.file)) == 0;
  roadmap.file = no_file;
  if (roadmap.unfinished.empty()) return closed;
  if (!closed || rename(roadmap.unfinished.c_str(), roadmap.target.c_str()) != 0) {
    abandon_roadmap_file(roadmap);
    return false;
  }
  // Cleared only now: a signal between the rename and here removes a name
  // that is gone, which harms nothing.
  unfinished_name.store(nullptr);
  restore_handlers();
  roadmap.unfinished.clear();
  return true;
}

void abandon_roadmap_file(RoadmapFile& roadmap) {
  int saved = errno;
  if (roadmap.file != no_file) close(fd_of(roadmap.file));
  roadmap.file = no_file;
  if (!roadmap.unfinished.empty()) {
    unlink(roadmap.unfinished.c_str());
    unfinished_name.store(nullptr);
    restore_handlers();
    roadmap.unfinished.clear();
  }
  errno = saved;
}

void remove_unfinished_roadmap() {
  if (const char* name = unfinished_name.exchange(nullptr)) unlink(name);
}

void ignore_file_size_signal() { signal(SIGXFSZ, SIG_IGN); }
