#pragma once
// The limits a helper process puts on itself at its start, before it touches its input, and the
// machine size those limits are measured against.

#include <sys/types.h>

#include <cstdint>

namespace utils {

// Exit code of a helper process whose memory ran out under apply_child_limits.
inline constexpr int child_out_of_memory_exit = 86;

// For the process that calls it: ends it when parent ends (at once when parent is already gone);
// lets its address space grow by at most memory_bytes beyond what it holds now; gives it seconds
// of processor time (then SIGXCPU, a second later SIGKILL); no core file; and makes any C++
// allocation that fails end it at once with child_out_of_memory_exit.
void apply_child_limits(pid_t parent, std::uint64_t memory_bytes, unsigned seconds);

// The machine's physical memory in bytes (0 when it cannot be had).
std::uint64_t physical_memory_bytes();

}  // namespace utils
