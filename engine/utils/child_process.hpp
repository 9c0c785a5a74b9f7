#pragma once
// Running a helper program as a child process with a wall-clock limit, collecting what it writes
// to its standard output. Safe to call from a process that runs other threads: the child is made
// with posix_spawn and runs only the helper's own code.

#include <cstddef>
#include <string>
#include <vector>

namespace utils {

// How a child run ended.
enum class child_end {
  exited,             // it ended by itself with `code`
  signalled,          // a signal ended it: `code` is the signal
  timed_out,          // it was still running at the time limit and was killed
  output_too_large,   // it wrote more than the output limit and was killed
  not_started,        // it could not be started: `code` is the errno
};

struct child_run {
  child_end end = child_end::not_started;
  int code = 0;
  std::string output;  // everything read from its standard output (also when it was killed)
};

// Starts program (an absolute path, never looked up or run through a shell) with args as argv
// after argv[0], in a process group of its own, with standard input from /dev/null, standard
// output into a pipe and standard error shared; no other descriptor is passed on. Reads its output
// until it ends; at `seconds` after the start, or once output passes max_output bytes, the whole
// group is killed. Always returns with the child reaped and its group killed: nothing it started
// is left running.
child_run run_child(const std::string& program, const std::vector<std::string>& args, unsigned seconds,
                    std::size_t max_output);

}  // namespace utils
