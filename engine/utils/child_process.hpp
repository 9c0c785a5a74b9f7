#pragma once
// Running a helper program as a child process under time limits, collecting what it writes to its
// standard output. Safe to call from a process that runs other threads: the child is made with
// posix_spawn and runs only the helper's own code.

#include <cstddef>
#include <string>
#include <vector>

namespace utils {

// How a child run ended.
enum class child_end {
  exited,             // it ended by itself with `code`
  signalled,          // a signal ended it: `code` is the signal
  timed_out,          // it spent its idle time without working and was killed
  out_of_processor,   // its processor-time limit ended it: `code` is the signal
  past_wall_clock,    // it was still running at the wall-clock bound and was killed
  output_too_large,   // it wrote more than the output limit and was killed
  not_started,        // it could not be started: `code` is the errno
};

struct child_run {
  child_end end = child_end::not_started;
  int code = 0;
  std::string output;  // everything read from its standard output (also when it was killed)
};

// The time a child may take. It works while one of its threads, or of the processes it started,
// runs or waits for a processor, or while output it wrote waits to be read; any other time
// (asleep, blocked in a read or a write nobody answers, stopped) is idle. A machine kept busy by
// other programs thus slows the child without bringing it nearer a limit but the wall-clock bound.
struct child_time_limits {
  unsigned seconds = 0;       // idle time at most; also the processor time the child gives itself
  unsigned wall_seconds = 0;  // from the start to the end at most, however busy the machine
};

// Starts program (an absolute path, never looked up or run through a shell) with args as argv
// after argv[0], in a process group of its own, with standard input from /dev/null, standard
// output into a pipe and standard error shared; no other descriptor is passed on. Reads its output
// until it ends; once its idle time reaches time.seconds, at time.wall_seconds after the start, or
// once output passes max_output bytes, the whole group is killed. The child is expected to limit
// its own processor time to time.seconds (apply_child_limits): an end by SIGXCPU, or by SIGKILL
// after that much processor time, is out_of_processor. Always returns with the child reaped and
// its group killed: nothing it started is left running.
child_run run_child(const std::string& program, const std::vector<std::string>& args,
                    const child_time_limits& time, std::size_t max_output);

}  // namespace utils
