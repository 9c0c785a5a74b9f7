#pragma once
// A clock on the monotonic performance counter for frame times and progress timing.

#include <cstdint>

namespace utils {

// The monotonic clock as a tick count (nanoseconds).
std::uint64_t performance_counter();

// Ticks of performance_counter per second.
std::uint64_t performance_frequency();

// Seconds since construction (elapsed) and between the last two updates (delta), both set by update.
struct timer {
  float seconds_per_tick;
  std::uint64_t start;
  std::uint64_t elapsed_ticks = 0;
  float elapsed = 0.0f;
  float delta = 0.0f;

  timer();
  // Recomputes elapsed and delta from the counter.
  void update();
};

}  // namespace utils
