// Replacing a roadmap file on POSIX systems. The new roadmap is written to
// a file beside the old one, named after it (".map.txt.tvk" for map.txt),
// synced, and renamed over the old one. A run holds an exclusive lock on
// that file for as long as the file has that name, so that a later run can
// tell a file left behind (by SIGKILL, by a power cut) from one that a run
// is writing, and remove the first kind only.
#include "platform/roadmap_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string_view>

namespace {

int fd_of(FileHandle file) { return static_cast<int>(file.value); }

/// Closes `fd`, leaving errno as it was.
void close_keeping_errno(int fd) {
  int saved = errno;
  close(fd);
  errno = saved;
}

// --- The signals that end a run --------------------------------------------

/// The unfinished file's name, for the signal handler.
std::atomic<const char*> unfinished_name{nullptr};

/// The signals whose default action ends the program and that come from
/// outside it: a terminal's keys, kill, a timer, a CPU limit. A broken pipe
/// counts too: a report on standard error, sent down a pipe whose reader
/// is gone, may end the run while the new file is unfinished. Faults
/// (SIGSEGV, SIGBUS) get no handler: a program in that state runs no more
/// code of its own.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr int signal_count = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction previous[signal_count];
bool handlers_set = false;

void on_ending_signal(int sig) {
  if (const char* name = unfinished_name.load()) unlink(name);
  // The handler was reset as it was entered (SA_RESETHAND), and the signal
  // is held while it runs: raised again, it ends the program as it would
  // have, once this returns.
  raise(sig);
}

/// Removes the unfinished file when a signal ends the program. A signal
/// that was ignored at the start (nohup) stays ignored.
void set_handlers() {
  if (handlers_set) return;
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits, and then finds the
  // program gone.
  for (int sig : ending_signals) sigaddset(&action.sa_mask, sig);
  for (int i = 0; i < signal_count; ++i) {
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

/// Holds the ending signals off while a file is made and named, or given
/// another name, so that the handler always finds the name of the file.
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

// --- Names -----------------------------------------------------------------

/// The directory part of `path`, with its trailing "/": "" for a name in
/// the current directory.
std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// True for a link that the proc file system makes, such as /proc/self/fd/1
/// (and /dev/fd/1, which leads there): it stands for an open file, or a
/// process's own, and its text need not name it (a pipe, a removed file).
bool is_descriptor_link(const std::string& path) {
  const std::string dir = directory_of(path);
  struct statfs fs {};
  return statfs(dir.empty() ? "." : dir.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

/// The file that `name` names, through its symbolic links. `descriptor` is
/// set when the way there passes a descriptor link, where it stops.
std::string follow_links(const std::string& name, bool& descriptor) {
  std::string path = name;
  descriptor = false;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (is_descriptor_link(path)) {
      descriptor = true;
      break;
    }
    // The size a link reports may be 0, or short of its text: the buffer
    // grows until the text fits.
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = readlink(path.c_str(), link.data(), link.size())) >= 0 &&
           static_cast<std::size_t>(n) >= link.size())
      link.resize(link.size() * 2);
    if (n < 0) break;
    link.resize(static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : directory_of(path) + link;
  }
  return path;
}

/// The longest file name that the directory `dir` takes.
std::size_t longest_name(const std::string& dir) {
  long max = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
}

// --- Locks -----------------------------------------------------------------

/// Takes an exclusive lock on `fd`, waiting for whoever holds one.
bool lock(int fd) {
  int rc;
  do {
    rc = flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

/// Makes the roadmap's existing file `fd` ready to be written in place: a
/// regular file is locked, so that runs that overlap write it one after
/// the other, and then emptied. A device or a FIFO is left as it is.
bool take_in_place(int fd, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return true;
  if (!lock(fd)) return false;
  int rc;
  do {
    rc = ftruncate(fd, 0);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// --- The new file's name ----------------------------------------------------

/// Removes the unfinished file `name`, which this run holds locked, and
/// tells the signal handler. Both at once: once the name is free, another
/// run may give it to its own file, which the handler must not remove.
void forget_unfinished(const std::string& name) {
  SignalsHeld held;
  unlink(name.c_str());
  unfinished_name.store(nullptr);
}

/// Makes a new, empty file named `stem`, a dash and six letters, with
/// `mode` (less the umask, or as the directory's default ACL says).
int make_private_file(const std::string& stem, mode_t mode, std::string& name) {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            static_cast<unsigned long long>(now.tv_sec) << 20 ^
                            static_cast<unsigned long long>(getpid()) << 40;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + "-";
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      name += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    int fd;
    do {
      fd =
          open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

/// What a run that finds the shared name taken does next.
enum class Taken {
  free_again,  ///< the name is free now, or was freed: try it again
  not_ours,    ///< it names something this run may not judge: keep the private name
};

/// The shared name `shared` names a file. Waits until no run holds it
/// (the lock), then removes it if it still has that name: no run is
/// writing it, so it is a leftover. Another run changes the name only
/// while it holds the lock of the file it names.
Taken clear_shared_name(const std::string& shared) {
  // Either way of opening serves for the lock: a leftover of a roadmap
  // that its owner may not read is opened for writing.
  int other = -1;
  for (int how : {O_RDONLY, O_WRONLY}) {
    do {
      other = open(shared.c_str(), how | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (other < 0 && errno == EINTR);
    if (other >= 0 || errno != EACCES) break;
  }
  if (other < 0) return errno == ENOENT ? Taken::free_again : Taken::not_ours;
  struct stat held {};
  struct stat now {};
  Taken result = Taken::not_ours;
  if (fstat(other, &held) == 0 && S_ISREG(held.st_mode) && lock(other)) {
    if (lstat(shared.c_str(), &now) != 0 || now.st_dev != held.st_dev ||
        now.st_ino != held.st_ino || unlink(shared.c_str()) == 0)
      result = Taken::free_again;
  }
  close_keeping_errno(other);
  return result;
}

/// Makes the new file for a roadmap whose file is `target`, locked and
/// named after it, and records its name in `roadmap.unfinished`. The file
/// is made under a private name, locked, and only then given the shared
/// name, with link(), which fails when another file has that name: so the
/// shared name only ever names a locked file, or a leftover. Where the file
/// system has no hard links the private name serves. Returns the file, or
/// -1 with errno set.
int make_unfinished(const std::string& target, mode_t mode, RoadmapFile& roadmap) {
  const std::string dir = directory_of(target);
  std::string base = target.substr(dir.size());
  // "." + base + ".tvk" + "-" and six letters for the private name.
  const std::size_t room = longest_name(dir);
  if (base.size() + 12 > room) base.resize(room > 12 ? room - 12 : 0);
  const std::string shared = dir + "." + base + ".tvk";

  std::string private_name;
  int fd;
  {
    SignalsHeld held;
    fd = make_private_file(shared, mode, private_name);
    if (fd < 0) return -1;
    set_handlers();
    unfinished_name.store(private_name.c_str());
  }
  // Nobody else knows the private name yet: the lock is there at once.
  if (!lock(fd)) {
    int saved = errno;
    forget_unfinished(private_name);
    restore_handlers();
    close(fd);
    errno = saved;
    return -1;
  }
  for (;;) {
    {
      SignalsHeld held;
      if (link(private_name.c_str(), shared.c_str()) == 0) {
        roadmap.unfinished = shared;
        unfinished_name.store(roadmap.unfinished.c_str());
        unlink(private_name.c_str());
        return fd;
      }
    }
    if (errno != EEXIST || clear_shared_name(shared) == Taken::not_ours) break;
  }
  roadmap.unfinished = private_name;
  unfinished_name.store(roadmap.unfinished.c_str());
  return fd;
}

/// Removes the unfinished file of `roadmap` and closes it (its lock goes
/// with it), leaving errno as it was.
void remove_unfinished(RoadmapFile& roadmap) {
  int saved = errno;
  forget_unfinished(roadmap.unfinished);
  restore_handlers();
  roadmap.unfinished.clear();
  if (roadmap.file != no_file) close(fd_of(roadmap.file));
  roadmap.file = no_file;
  errno = saved;
}

// --- What the new file takes over from the old one -------------------------

/// The names of the extended attributes of `fd`, each ended by a zero
/// byte; empty where the file system keeps none.
bool attribute_names(int fd, std::string& names) {
  for (;;) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) {
      names.clear();
      return errno == ENOTSUP;
    }
    names.resize(static_cast<std::size_t>(size));
    size = flistxattr(fd, names.data(), names.size());
    if (size >= 0) {
      names.resize(static_cast<std::size_t>(size));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
  }
}

/// The value of the extended attribute `name` of `fd`; false when it has
/// none or it cannot be read.
bool attribute_value(int fd, const char* name, std::string& value) {
  for (;;) {
    ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    size = fgetxattr(fd, name, value.data(), value.size());
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

/// True when the zero-ended list `names` holds `name`.
bool listed(std::string_view names, std::string_view name) {
  for (std::size_t at = 0; at < names.size();) {
    std::size_t end = names.find('\0', at);
    if (end == std::string_view::npos) end = names.size();
    if (names.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

/// Gives `to` exactly the extended attributes of `from`, the ACL
/// (system.posix_acl_access) among them: a default ACL that the new file
/// took from its directory goes, where the old file had none.
bool copy_attributes(int from, int to) {
  std::string old_names;
  std::string new_names;
  if (!attribute_names(from, old_names) || !attribute_names(to, new_names)) return false;
  std::string value;
  std::string there;
  for (std::size_t at = 0; at < old_names.size();) {
    const char* name = old_names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    if (!attribute_value(from, name, value)) return false;
    // An attribute that the new file has already, with the same value
    // (the security label its directory gives), need not be set.
    if (attribute_value(to, name, there) && there == value) continue;
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
  }
  for (std::size_t at = 0; at < new_names.size();) {
    const char* name = new_names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    if (!listed(old_names, name) && fremovexattr(to, name) != 0) return false;
  }
  return true;
}

/// Gives the new file `fresh` what the old file `old` (`st`) had: owner
/// and group, extended attributes and ACL, permission bits. False when one
/// of them cannot be given (a user may not give a file away, nor set
/// another's attributes): the old file is then written in place.
bool take_over_attributes(int fresh, int old, const struct stat& st) {
  // The owner first, since a change of owner clears set-ID bits and file
  // capabilities; the permission bits last, since setting the ACL sets them
  // too.
  struct stat now {};
  if (fstat(fresh, &now) != 0) return false;
  if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) && fchown(fresh, st.st_uid, st.st_gid))
    return false;
  if (!copy_attributes(old, fresh)) return false;
  if (fchmod(fresh, st.st_mode & 07777) != 0) return false;
  // A set-group-ID bit for a group that is not the user's goes without a
  // word: only the result tells.
  return fstat(fresh, &now) == 0 && now.st_uid == st.st_uid && now.st_gid == st.st_gid &&
         (now.st_mode & 07777) == (st.st_mode & 07777);
}

/// Writes what the system holds of `fd` to its disk.
bool sync_file(int fd) {
  int rc;
  do {
    rc = fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

/// Syncs the directory of `path`, so that a new name in it lasts too. Where
/// the directory cannot be opened or synced, nothing is said: the file's
/// bytes are on the disk already, so what a power cut leaves is the old
/// roadmap or the new one, whole.
void sync_directory_of(const std::string& path) {
  const std::string dir = directory_of(path);
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)sync_file(fd);
  close(fd);
}

}  // namespace

bool open_roadmap_file(const std::string& name, RoadmapFile& roadmap) {
  roadmap = RoadmapFile{};
  if (name.empty()) {  // as open() answers it
    errno = ENOENT;
    return false;
  }
  bool descriptor = false;
  roadmap.target = follow_links(name, descriptor);

  // The file as it is: a file that cannot be opened for writing is not
  // replaced either, and its report is the one that opening it gives.
  int fd;
  do {
    fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno != ENOENT) return false;
  if (fd < 0 && roadmap.target.ends_with('/')) {
    errno = EISDIR;  // as creating "sub/" answers, whether or not sub exists
    return false;
  }
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) != 0) {
    close_keeping_errno(fd);
    return false;
  }
  roadmap.target_existed = fd >= 0;

  // Written in place: a device, a FIFO, an open file reached through its
  // descriptor, and a file with other links, which a new file would part
  // from them.
  bool in_place = fd >= 0 && (!S_ISREG(st.st_mode) || st.st_nlink > 1 || descriptor);
  if (!in_place) {
    const std::string base = roadmap.target.substr(directory_of(roadmap.target).size());
    if (!roadmap.target_existed && base.size() > longest_name(directory_of(roadmap.target))) {
      errno = ENAMETOOLONG;
      return false;
    }
    // A new roadmap gets what any new file gets, so nothing changes its
    // mode afterwards; a replacement starts closed to others.
    int fresh = make_unfinished(roadmap.target, roadmap.target_existed ? 0600 : 0666, roadmap);
    if (fresh >= 0) {
      roadmap.file = {fresh};
      if (!roadmap.target_existed) return true;
      if (take_over_attributes(fresh, fd, st)) {
        close(fd);
        return true;
      }
      remove_unfinished(roadmap);
      in_place = true;
    } else {
      // Nowhere to make a new file (a directory closed to the user, or one
      // that takes no new names): a file that may be written but not
      // replaced is written in place.
      int saved = errno;
      bool no_new_files = saved == EACCES || saved == EPERM || saved == EROFS ||
                          (saved == ENOENT && roadmap.target_existed);
      if (!no_new_files) {
        if (fd >= 0) close(fd);
        errno = saved;
        return false;
      }
      if (fd < 0) {
        // Opening the name as a new file gives the report.
        do {
          fd = open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return false;
        if (fstat(fd, &st) != 0) {
          close_keeping_errno(fd);
          return false;
        }
      }
      in_place = true;
    }
  }
  if (!take_in_place(fd, st)) {
    close_keeping_errno(fd);
    return false;
  }
  roadmap.file = {fd};
  return true;
}

bool finish_roadmap_file(RoadmapFile& roadmap) {
  const int fd = fd_of(roadmap.file);
  if (roadmap.unfinished.empty()) {
    // In place: a regular file is synced before it is closed, which ends
    // its lock; a device or a FIFO holds nothing to sync.
    struct stat st {};
    bool synced = fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || sync_file(fd));
    if (!synced) close_keeping_errno(fd);
    bool closed = synced && close(fd) == 0;
    roadmap.file = no_file;
    return closed;
  }
  // The bytes are on the disk before the name is: a power cut leaves the
  // old roadmap or the new one, never an empty file. The lock is held
  // until the file has the roadmap's name.
  bool renamed = false;
  if (sync_file(fd)) {
    // The handler forgets the name as it goes: once it is free, another
    // run may give it to its own file.
    SignalsHeld held;
    renamed = rename(roadmap.unfinished.c_str(), roadmap.target.c_str()) == 0;
    if (renamed) unfinished_name.store(nullptr);
  }
  if (!renamed) {
    abandon_roadmap_file(roadmap);
    return false;
  }
  restore_handlers();
  roadmap.unfinished.clear();
  sync_directory_of(roadmap.target);
  // The bytes were synced before the rename: what the close says changes
  // nothing of the roadmap that now stands.
  close(fd);
  roadmap.file = no_file;
  return true;
}

void abandon_roadmap_file(RoadmapFile& roadmap) {
  int saved = errno;
  if (!roadmap.unfinished.empty()) {
    remove_unfinished(roadmap);  // removed while it is still locked
  } else if (roadmap.file != no_file) {
    close(fd_of(roadmap.file));
    roadmap.file = no_file;
  }
  errno = saved;
}

void remove_unfinished_roadmap() {
  if (const char* name = unfinished_name.exchange(nullptr)) unlink(name);
}

void ignore_file_size_signal() { signal(SIGXFSZ, SIG_IGN); }
