#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

struct ProgramSet {
  std::vector<std::string> paths;  ///< owns what Program::path points to
  std::vector<Program> all;
  std::vector<bool> selected;
};

/// The words of `text`, split at blanks.
std::vector<std::string> words_of(const char* text) {
  std::vector<std::string> words;
  std::istringstream in(text ? text : "");
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

const char* env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

/// The three programs: this build's, or those in $TVK_TEST_PROGRAM_DIR with
/// $TVK_TEST_PROGRAM_SUFFIX; selected as $TVK_TEST_PROGRAMS says. A name
/// that is no program's, or a selected program that is not there, ends the
/// test run, so that a typo cannot pass as a clean run over nothing.
ProgramSet find_programs() {
  struct Built {
    const char* name;
    const char* path;
    const char* banner;
  };
  static const Built built[] = {
      {"tvk", TVK_PROGRAM, "talvork/2, beta #4 - board file area checker and roadmap writer"},
      {"tvk-dll", TVK_DLL_PROGRAM,
       "talvork/2, beta #4 - board file area checker and roadmap writer"},
      {"tvk-dos", TVK_DOS_PROGRAM, "talvork, beta #4 - board file area checker and roadmap writer"},
  };
  ProgramSet set;
  std::string dir = env_or_empty("TVK_TEST_PROGRAM_DIR");
  std::string suffix = env_or_empty("TVK_TEST_PROGRAM_SUFFIX");
  for (const Built& b : built) {
    if (dir.empty() && suffix.empty()) {
      set.paths.push_back(b.path);
    } else {
      std::string in = dir.empty() ? std::filesystem::path(b.path).parent_path().string() : dir;
      set.paths.push_back(in + "/" + b.name + suffix);
    }
  }
  for (std::size_t i = 0; i < std::size(built); ++i)
    set.all.push_back({built[i].name, set.paths[i].c_str(), built[i].banner});

  std::vector<std::string> wanted;
  std::istringstream names(env_or_empty("TVK_TEST_PROGRAMS"));
  for (std::string name; std::getline(names, name, ',');) {
    if (name.empty()) continue;
    bool known = false;
    for (const Program& p : set.all) known = known || name == p.name;
    if (!known) {
      std::cerr << "TVK_TEST_PROGRAMS: no program is named \"" << name << "\"\n";
      std::exit(2);
    }
    wanted.push_back(name);
  }
  for (const Program& p : set.all) {
    bool on = wanted.empty() || std::find(wanted.begin(), wanted.end(), p.name) != wanted.end();
    set.selected.push_back(on);
    if (on && access(p.path, F_OK) != 0) {
      std::cerr << "tvk_e2e_tests: no program " << p.path
                << " (TVK_TEST_PROGRAM_DIR, TVK_TEST_PROGRAM_SUFFIX)\n";
      std::exit(2);
    }
  }
  return set;
}

const ProgramSet& programs() {
  static const ProgramSet set = find_programs();
  return set;
}

/// The program of `path` that TVK_TEST_PROGRAMS leaves out, if it is one.
const Program* left_out(const std::string& path) {
  const ProgramSet& set = programs();
  for (std::size_t i = 0; i < set.all.size(); ++i)
    if (!set.selected[i] && path == set.all[i].path) return &set.all[i];
  return nullptr;
}

}  // namespace

const std::vector<Program>& all_programs() { return programs().all; }

bool program_selected(const Program& p) {
  const ProgramSet& set = programs();
  for (std::size_t i = 0; i < set.all.size(); ++i)
    if (std::strcmp(p.name, set.all[i].name) == 0) return set.selected[i];
  return false;
}

std::string program_test_name(const ::testing::TestParamInfo<Program>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

// A valgrind run leaves the statically linked tvk out.
const Program& main_program() {
  const ProgramSet& set = programs();
  for (std::size_t i = 0; i < set.all.size(); ++i)
    if (set.selected[i]) return set.all[i];
  return set.all[0];
}

void ProgramTest::SetUp() {
  if (!program_selected(GetParam()))
    GTEST_SKIP() << GetParam().name << " is not in TVK_TEST_PROGRAMS";
}

std::vector<std::string> test_wrapper() { return words_of(std::getenv("TVK_TEST_WRAPPER")); }

// --- The runner ----------------------------------------------------------------

namespace {

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

/// Makes `fd` the child's descriptor `target`, open across exec.
void move_to(int fd, int target) {
  if (fd == target)
    fcntl(fd, F_SETFD, 0);
  else
    dup2(fd, target);
}

/// In the child: reports `what` and `name` with the system's error text on
/// standard error and ends with `code`. Only system calls are used after
/// fork; strerror only reads a table.
[[noreturn]] void child_fails(const char* what, const char* name, int code) {
  const char* reason = std::strerror(errno);
  for (const char* part : {"tvk_e2e_tests: ", what, " ", name, ": ", reason, "\n"})
    if (write(STDERR_FILENO, part, std::strlen(part)) < 0) break;
  _exit(code);
}

/// In the child, with its standard streams in place: gives it the signal
/// settings of a fresh process (the test binary may ignore SIGPIPE, and an
/// ignored signal stays ignored across exec), enters its directory and
/// starts the command. Exit code 126: the directory could not be set up;
/// 127: the command could not be started.
[[noreturn]] void exec_child(char* const* argv, const RunSetup& how) {
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!how.cwd.empty()) {
    if (chdir(how.cwd.c_str()) != 0) child_fails("cannot enter", how.cwd.c_str(), 126);
    if (how.remove_cwd && rmdir(how.cwd.c_str()) != 0)
      child_fails("cannot remove", how.cwd.c_str(), 126);
  }
  execvp(argv[0], argv);
  child_fails("cannot run", argv[0], 127);
}

}  // namespace

bool Process::start(const std::string& program, const RunSetup& how, Console console) {
  if (pid_ > 0) {
    ADD_FAILURE() << "a Process is started once";
    return false;
  }
  if (const Program* p = left_out(program)) {
    ADD_FAILURE() << p->name << " is left out by TVK_TEST_PROGRAMS: "
                  << "derive the fixture from ProgramTest, which skips its instances";
    return false;
  }
  // The wrapper goes in front of the program, and only the program.
  std::vector<std::string> words = how.wrapper.empty() ? test_wrapper() : how.wrapper;
  words.push_back(program);
  words.insert(words.end(), how.args.begin(), how.args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  if (console == Console::terminal) {
    int master = -1;
    pid_ = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid_ == 0) exec_child(argv.data(), how);
    if (pid_ < 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
      return false;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    terminal_ = master;
    out_ = fcntl(master, F_DUPFD_CLOEXEC, 0);
    in_ = fcntl(master, F_DUPFD_CLOEXEC, 0);
    if (out_ < 0 || in_ < 0) {
      ADD_FAILURE() << "dup: " << std::strerror(errno);
      return false;  // the destructor ends the program
    }
    set_nonblocking(in_);
  } else {
    const bool piped_input = how.input && !how.close_stdin;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if ((piped_input && pipe2(in, O_CLOEXEC) != 0) || pipe2(out, O_CLOEXEC) != 0 ||
        pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        if (fd >= 0) close(fd);
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      if (how.close_stdin) {
        close(STDIN_FILENO);
      } else if (piped_input) {
        move_to(in[0], STDIN_FILENO);
      } else {
        int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0) child_fails("cannot open", "/dev/null", 126);
        move_to(null, STDIN_FILENO);
      }
      move_to(out[1], STDOUT_FILENO);
      move_to(err[1], STDERR_FILENO);
      exec_child(argv.data(), how);
    }
    close(out[1]);
    close(err[1]);
    in_read_ = in[0];  // kept, so that what the program leaves unread can be read back
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (pid_ < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
      return false;
    }
    // Only the writing end is made non-blocking: the reading end shares
    // its flags with the program's standard input.
    if (in_ >= 0) set_nonblocking(in_);
  }
  if (how.input && !send(*how.input)) return false;
  return true;
}

Process::~Process() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (int* fd : {&in_, &in_read_, &out_, &err_, &terminal_}) close_fd(*fd);
}

bool Process::send(std::string_view bytes) {
  if (in_ < 0) {
    ADD_FAILURE() << "the program's input is not open for sending";
    return false;
  }
  pending_.append(bytes);
  flush_input();
  return true;
}

void Process::flush_input() {
  while (in_ >= 0 && !pending_.empty()) {
    ssize_t n = write(in_, pending_.data(), pending_.size());
    if (n > 0) {
      pending_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;  // full for now; the next pump sends the rest
    } else {
      close_fd(in_);  // the terminal is gone: nothing more can be typed
      return;
    }
  }
  if (in_ >= 0 && end_input_) close_fd(in_);
}

void Process::pump(Clock::time_point deadline) {
  pollfd fds[3];
  int* owners[3];
  nfds_t n = 0;
  for (int* fd : {&out_, &err_}) {
    if (*fd < 0) continue;
    owners[n] = fd;
    fds[n++] = {*fd, POLLIN, 0};
  }
  const bool sending = in_ >= 0 && !pending_.empty();
  if (sending) {
    owners[n] = &in_;
    fds[n++] = {in_, POLLOUT, 0};
  }
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (n == 0 || left <= 0) return;
  if (poll(fds, n, static_cast<int>(left)) <= 0) return;  // timeout, or EINTR: the caller loops
  for (nfds_t i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    if (owners[i] == &in_) {
      flush_input();
      continue;
    }
    char buf[65536];
    ssize_t got = read(*owners[i], buf, sizeof buf);
    if (got > 0) {
      (owners[i] == &out_ ? out : err).append(buf, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      close_fd(*owners[i]);  // the end; a terminal without writers answers EIO
    }
  }
}

bool Process::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!done() && (out_ >= 0 || err_ >= 0) && Clock::now() < deadline) pump(deadline);
  return done();
}

bool Process::wait_for(std::string_view text, std::size_t from, std::chrono::milliseconds timeout) {
  return wait_until([&] { return out.find(text, from) != std::string::npos; }, timeout);
}

RunResult Process::finish(std::chrono::milliseconds timeout) {
  RunResult result;
  if (pid_ <= 0) return result;
  end_input_ = true;
  flush_input();
  auto deadline = Clock::now() + timeout;
  while ((out_ >= 0 || err_ >= 0) && Clock::now() < deadline) pump(deadline);
  bool killed = false;
  if (out_ >= 0 || err_ >= 0) {
    kill(pid_, SIGKILL);
    killed = true;
    auto grace = Clock::now() + std::chrono::seconds(1);
    while ((out_ >= 0 || err_ >= 0) && Clock::now() < grace) pump(grace);
  }
  close_fd(out_);
  close_fd(err_);
  close_fd(in_);
  // Its output has ended, so it has ended too, or is about to.
  int status = 0;
  for (;;) {
    pid_t got = waitpid(pid_, &status, killed ? 0 : WNOHANG);
    if (got == pid_) break;
    if (got < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      status = -1;
      break;
    }
    if (got == 0 && Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      killed = true;
    } else if (got == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  pid_ = -1;
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (status != -1 && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (in_read_ >= 0) {
    // The pipe's only writer is closed: the reads end at its end.
    char buf[65536];
    for (ssize_t got; (got = read(in_read_, buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR);)
      if (got > 0) result.unread_input.append(buf, static_cast<std::size_t>(got));
    close_fd(in_read_);
  }
  result.unread_input += pending_;
  pending_.clear();
  result.out = out;
  result.err = err;
  return result;
}

char Process::eof_char() const {
  termios t;
  if (terminal_ < 0 || tcgetattr(terminal_, &t) != 0) return '\x04';
  return static_cast<char>(t.c_cc[VEOF]);
}

RunResult run_program(const std::string& program, const RunSetup& how) {
  Process p;
  if (!p.start(program, how)) return {};
  return p.finish(std::chrono::seconds(how.timeout_seconds));
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tvk-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  chmod(path_.c_str(), 0700);
  // Give back write and search rights that a test took away, then remove.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string wide_list(int lines, const std::string& stem) {
  std::string list;
  for (int i = 0; i < lines; ++i) {
    list += "/";
    list += stem;
    list += std::to_string(i);
    list += " X:\\A 1 An area\n";
  }
  return list;
}

std::vector<std::string> shell_wrapper(const std::string& before, const std::string& in_front,
                                       const std::string& redirect) {
  std::string words = in_front;
  for (const std::string& w : test_wrapper()) words += w + " ";
  return {"/bin/sh", "-c", before + "exec " + words + "\"$0\" \"$@\"" + redirect};
}

std::string as_unprivileged() {
  return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

std::optional<std::string> unprivileged_run_refused(const std::string& program,
                                                    const std::string& dir) {
  if (geteuid() == 0 && !test_wrapper().empty())
    return "run as nobody, the wrapper could not write its own files";
  // The user's own shell enters the directory, so that every directory on
  // the way to it is passed as that user.
  RunResult r =
      run_program("/bin/sh", {.args = {"-c", "cd \"$1\" && exec \"$2\"", "sh", dir, program},
                              .wrapper = shell_wrapper("", as_unprivileged())});
  if (r.exit_code != 1)
    return "an unprivileged user cannot run the program in " + dir + " here: " + r.err;
  return std::nullopt;
}
