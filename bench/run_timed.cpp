// Runs one command, its standard output sent to /dev/null, and prints its
// wall time in seconds and its peak resident set in KB, for bench/run.sh:
//
//   tvk-timed COMMAND [ARGUMENT...]
//
// The time runs from just before the command is started to its exit, so
// that a run of a millisecond is not lost in the start of a shell or of a
// timing tool around it. Exits 1 when the command cannot be started or
// does not exit with 0.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tvk-timed COMMAND [ARGUMENT...]\n", stderr);
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "tvk-timed: %s: %s\n", argv[1], std::strerror(rc));
    return 1;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("tvk-timed: wait");
    return 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tvk-timed: %s: did not exit with 0\n", argv[1]);
    return 1;
  }
  return 0;
}
