#include "utils/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

extern char** environ;

namespace utils {

namespace {

using steady = std::chrono::steady_clock;

struct descriptor {
  int fd = -1;
  descriptor() = default;
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Milliseconds left until deadline, rounded up; 0 once it has passed.
int milliseconds_left(steady::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
  return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Starts program in a process group of its own; returns 0 or the errno of the failure.
int spawn(const std::string& program, const std::vector<std::string>& args, int output_fd, pid_t& pid) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int e = posix_spawn_file_actions_init(&actions)) return e;
  if (int e = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return e;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  int failed = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!failed) failed = posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
  if (!failed) failed = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // No blocked or ignored signal is passed on; the group is the child's own, so it can be killed
  // whole and a terminal's signals to this program do not reach it.
  if (!failed) failed = posix_spawnattr_setsigmask(&attributes, &none);
  if (!failed) failed = posix_spawnattr_setsigdefault(&attributes, &all);
  if (!failed) failed = posix_spawnattr_setpgroup(&attributes, 0);
  if (!failed)
    failed = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!failed) failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed;
}

// Waits until the child has ended, without reaping it; false when deadline passes first.
bool wait_for_end(pid_t pid, steady::time_point deadline) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == pid) return true;
    } else if (errno != EINTR) {
      return true;  // nothing left to wait for
    }
    if (steady::now() >= deadline) return false;
    const timespec pause{0, 2 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// Kills the child's group while the child is not yet reaped (so neither id can have been given to
// another process), then reaps the child. Returns its wait status, or -1 when it cannot be had.
int kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

}  // namespace

child_run run_child(const std::string& program, const std::vector<std::string>& args, unsigned seconds,
                    std::size_t max_output) {
  child_run run;
  const steady::time_point deadline = steady::now() + std::chrono::seconds(seconds);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    run.code = errno;
    return run;
  }
  descriptor read_end, write_end;
  read_end.fd = ends[0];
  write_end.fd = ends[1];

  pid_t pid = -1;
  if (int failed = spawn(program, args, write_end.fd, pid)) {
    run.code = failed;
    return run;
  }
  write_end.reset();  // the child holds the only writer: end of file once it is gone

  bool killed = false;
  char buffer[65536];
  for (;;) {
    const int wait_ms = milliseconds_left(deadline);
    if (wait_ms == 0) {
      run.end = child_end::timed_out;
      killed = true;
      break;
    }
    pollfd ready{read_end.fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait_ms);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) continue;
    const ssize_t got = ::read(read_end.fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > max_output - run.output.size()) {
      run.end = child_end::output_too_large;
      killed = true;
      break;
    }
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  read_end.reset();
  if (!killed && !wait_for_end(pid, deadline)) {
    run.end = child_end::timed_out;
    killed = true;
  }

  const int status = kill_and_reap(pid);
  if (killed) return run;
  if (status != -1 && WIFSIGNALED(status)) {
    run.end = child_end::signalled;
    run.code = WTERMSIG(status);
  } else {
    run.end = child_end::exited;
    run.code = status == -1 ? -1 : WEXITSTATUS(status);
  }
  return run;
}

}  // namespace utils
