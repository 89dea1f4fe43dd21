#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

/// The three programs, or only those that $TVK_TEST_PROGRAMS names
/// (comma-separated, such as "tvk-dll,tvk-dos"), in build order. A name that
/// is no program's ends the test run, so that a typo cannot pass as a clean
/// run over nothing.
std::vector<Program> selected_programs() {
  const std::vector<Program> built = {
      {"tvk", TVK_PROGRAM, "talvork/2, beta #4 - board file area checker and roadmap writer"},
      {"tvk-dll", TVK_DLL_PROGRAM, "talvork/2, beta #4 - board file area checker and roadmap writer"},
      {"tvk-dos", TVK_DOS_PROGRAM, "talvork, beta #4 - board file area checker and roadmap writer"},
  };
  const char* env = std::getenv("TVK_TEST_PROGRAMS");
  if (!env || !*env) return built;
  std::vector<std::string> wanted;
  std::istringstream names(env);
  for (std::string name; std::getline(names, name, ',');) {
    if (name.empty()) continue;
    bool known = false;
    for (const Program& p : built) known = known || name == p.name;
    if (!known) {
      std::cerr << "TVK_TEST_PROGRAMS: no program is named \"" << name << "\"\n";
      std::exit(2);
    }
    wanted.push_back(name);
  }
  std::vector<Program> chosen;
  for (const Program& p : built)
    if (std::find(wanted.begin(), wanted.end(), p.name) != wanted.end()) chosen.push_back(p);
  if (chosen.empty()) return built;  // only commas: as if unset
  return chosen;
}

}  // namespace

const std::vector<Program>& all_programs() {
  static const std::vector<Program> programs = selected_programs();
  return programs;
}

// tvk, or the first program that $TVK_TEST_PROGRAMS selects: a valgrind run
// leaves the statically linked tvk out.
std::string program_test_name(const ::testing::TestParamInfo<Program>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

const Program& main_program() { return all_programs()[0]; }

namespace {

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

RunResult run_program(const std::string& program, const RunSpec& how) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");

  // TVK_TEST_WRAPPER runs every program under a tool, such as valgrind:
  // its words are split at blanks.
  std::vector<std::string> argv_words = how.wrapper;
  if (argv_words.empty()) {
    if (const char* env = std::getenv("TVK_TEST_WRAPPER")) {
      std::istringstream words(env);
      for (std::string w; words >> w;) argv_words.push_back(w);
    }
  }
  argv_words.push_back(program);
  argv_words.insert(argv_words.end(), how.args.begin(), how.args.end());
  std::vector<char*> argv;
  for (auto& w : argv_words) argv.push_back(w.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(127);
    if (how.close_stdin) {
      close(STDIN_FILENO);
    } else if (how.input) {
      dup2(in_pipe[0], STDIN_FILENO);
    } else {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      close(null);
    }
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  std::string input = how.input.value_or("");
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    set_nonblocking(in_fd);
  }
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(how.timeout_seconds);
  int open_outputs = 2;
  bool killed = false;
  while (open_outputs > 0 || in_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    int out_slot = -1, err_slot = -1, in_slot = -1;
    if (out_pipe[0] >= 0) { out_slot = n; fds[n++] = {out_pipe[0], POLLIN, 0}; }
    if (err_pipe[0] >= 0) { err_slot = n; fds[n++] = {err_pipe[0], POLLIN, 0}; }
    if (in_fd >= 0) { in_slot = n; fds[n++] = {in_fd, POLLOUT, 0}; }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      if (!killed) kill(pid, SIGKILL);
      killed = true;
      left = 1000;
    }
    int rc = poll(fds, static_cast<nfds_t>(n), static_cast<int>(left));
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0) {
      if (killed) break;
      continue;
    }
    char buf[65536];
    auto drain = [&](int slot, int& fd, std::string& into) {
      if (slot < 0 || !(fds[slot].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = read(fd, buf, sizeof buf);
      if (got > 0) {
        into.append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
        --open_outputs;
      }
    };
    drain(out_slot, out_pipe[0], result.out);
    drain(err_slot, err_pipe[0], result.err);
    if (in_slot >= 0 && (fds[in_slot].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in_fd, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      if (put < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
      if (written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  for (int fd : {out_pipe[0], err_pipe[0], in_fd})
    if (fd >= 0) close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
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

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
