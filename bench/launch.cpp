// Starts a program once and reports the time from its exec to the first
// painted frame it announces ("first-paint-ns <CLOCK_MONOTONIC ns>" on
// stdout) and its peak resident memory. Prints
//   first_paint_ms <ms> peak_rss_kib <KiB>
// Exit 2 when the program announces nothing before the timeout (it is killed).
//
// Usage: bench_launch TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The announced time, or -1.
long long AnnouncedNs(const std::string& output) {
  static constexpr char kTag[] = "first-paint-ns ";
  const std::size_t at = output.find(kTag);
  if (at == std::string::npos) return -1;
  return std::strtoll(output.c_str() + at + sizeof kTag - 1, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 64;
  }
  const long long timeout_ns = std::atoll(argv[1]) * 1000000000LL;

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);

  const long long started = MonotonicNs();
  pid_t child = 0;
  const int spawn_error = posix_spawn(&child, argv[2], &actions, nullptr, argv + 2, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawn_error != 0) {
    std::fprintf(stderr, "bench_launch: %s: %s\n", argv[2], std::strerror(spawn_error));
    return 1;
  }

  // Reads until the program closes its stdout (it exits) or the time is up.
  std::string output;
  bool timed_out = false;
  for (;;) {
    const long long left_ms = (started + timeout_ns - MonotonicNs()) / 1000000;
    if (left_ms <= 0) {
      timed_out = true;
      break;
    }
    pollfd entry{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  if (timed_out) kill(child, SIGKILL);

  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const long long painted = AnnouncedNs(output);
  if (timed_out || painted < 0) {
    std::fprintf(stderr, "bench_launch: %s announced no first paint%s\n", argv[2],
                 timed_out ? " before the timeout" : "");
    return 2;
  }
  std::printf("first_paint_ms %.3f peak_rss_kib %ld\n",
              static_cast<double>(painted - started) / 1e6, usage.ru_maxrss);
  return 0;
}
