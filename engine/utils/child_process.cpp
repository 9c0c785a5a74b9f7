#include "utils/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>

#include "utils/process_activity.hpp"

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

// How often the child is looked at while it runs.
constexpr std::chrono::milliseconds look_every{50};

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

// True once the child has ended (or cannot be waited for), without reaping it.
bool has_ended(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == pid;
    if (errno != EINTR) return true;  // nothing left to wait for
  }
}

// True when the pipe's read end holds output, or its writers are gone: the child is not waiting
// on anything of its own.
bool output_waits(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

// Kills the child's group while the child is not yet reaped (so neither id can have been given to
// another process), then reaps the child. Returns its wait status, or -1 when it cannot be had.
// Its processor time (with that of its reaped children) goes to processor_seconds.
int kill_and_reap(pid_t pid, double& processor_seconds) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return -1;
  processor_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return status;
}

}  // namespace

child_run run_child(const std::string& program, const std::vector<std::string>& args,
                    const child_time_limits& time, std::size_t max_output) {
  child_run run;
  const steady::time_point start = steady::now();
  const steady::time_point wall_deadline = start + std::chrono::seconds(time.wall_seconds);
  const steady::duration idle_limit = std::chrono::seconds(time.seconds);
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

  // Idle time is counted between looks at the child: none when a look finds one of its threads
  // (or of the processes it started) working, or its output waiting for this process (which a busy
  // machine may keep from reading); else the time between the looks less the time those threads
  // worked meanwhile. So waiting for a processor is never idle, also when it ended between looks.
  process_look last_look;  // none yet: all the work of its threads is new
  steady::time_point last_look_time = start, next_look = start + look_every;
  steady::duration idle{0};
  bool output_read = false;  // since the last look

  bool killed = false;
  char buffer[65536];
  for (;;) {
    if (read_end.fd < 0 && has_ended(pid)) break;
    const steady::time_point now = steady::now();
    if (now >= next_look) {
      process_look look = look_at_process(pid);
      if (!look.working && !output_read && !(read_end.fd >= 0 && output_waits(read_end.fd))) {
        const steady::duration passed = now - last_look_time;
        const std::chrono::nanoseconds worked(work_since(last_look, look));
        if (passed > worked) idle += passed - worked;
      }
      last_look = std::move(look);
      last_look_time = now;
      next_look = now + look_every;
      output_read = false;
      if (idle >= idle_limit) {
        run.end = child_end::timed_out;
        killed = true;
        break;
      }
    }
    if (now >= wall_deadline) {
      run.end = child_end::past_wall_clock;
      killed = true;
      break;
    }
    const int wait_ms = milliseconds_left(std::min(next_look, wall_deadline));
    if (read_end.fd < 0) {
      // Output closed: its end is near. Looked for often, so that the run ends with it.
      const timespec pause{0, std::min(wait_ms, 2) * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
      continue;
    }
    pollfd ready{read_end.fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait_ms);
    if (polled < 0 && errno != EINTR) {
      read_end.reset();
      continue;
    }
    if (polled <= 0) continue;
    const ssize_t got = ::read(read_end.fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno != EINTR && errno != EAGAIN) read_end.reset();
      continue;
    }
    if (got == 0) {
      read_end.reset();
      continue;
    }
    if (static_cast<std::size_t>(got) > max_output - run.output.size()) {
      run.end = child_end::output_too_large;
      killed = true;
      break;
    }
    run.output.append(buffer, static_cast<std::size_t>(got));
    output_read = true;
  }
  read_end.reset();

  double processor_seconds = 0;
  const int status = kill_and_reap(pid, processor_seconds);
  if (killed) return run;
  if (status != -1 && WIFSIGNALED(status)) {
    run.code = WTERMSIG(status);
    // The processor-time limit sends SIGXCPU, and SIGKILL a little later to a child that lives on.
    const bool processor_limit =
        run.code == SIGXCPU || (run.code == SIGKILL && processor_seconds >= static_cast<double>(time.seconds));
    run.end = processor_limit ? child_end::out_of_processor : child_end::signalled;
  } else {
    run.end = child_end::exited;
    run.code = status == -1 ? -1 : WEXITSTATUS(status);
  }
  return run;
}

}  // namespace utils
