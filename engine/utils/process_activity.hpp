#pragma once
// What the threads of another process and of the processes it started are doing, read from
// /proc: whether one of them works now (runs, or waits for a processor) and how long each has
// worked so far. A guard uses it to tell a child that waits on nothing from one that a busy
// machine keeps waiting for a processor.

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace utils {

// The time one thread has spent on a processor or waiting in the queue for one, in nanoseconds.
struct thread_work {
  pid_t id = 0;
  std::uint64_t nanoseconds = 0;
};

// One look at a process and the processes it started.
struct process_look {
  bool working = false;             // a thread is running or ready to run (state 'R')
  std::vector<thread_work> threads;  // the threads whose work time is known (/proc/PID/task/*/schedstat)
};

// Looks at process pid and the processes it started, theirs in turn and so on (those that are
// still its descendants, as /proc/PID/task/*/children lists them; 64 processes at most), now. A
// process that is gone, or a system without those files, gives a look with no thread working and
// no work time.
process_look look_at_process(pid_t pid);

// The work time the threads of `now` added since `before`, summed over the threads (so it can pass
// the time between the looks when threads work side by side). A thread that `before` lacks counts
// all its work, and so does one whose time went down (its id given to a new thread).
std::uint64_t work_since(const process_look& before, const process_look& now);

}  // namespace utils
