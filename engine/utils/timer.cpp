#include "utils/timer.hpp"

#include <time.h>

namespace utils {

std::uint64_t performance_counter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t performance_frequency() { return 1000000000ull; }

timer::timer()
    : seconds_per_tick(static_cast<float>(1.0 / static_cast<double>(performance_frequency()))),
      start(performance_counter()) {}

void timer::update() {
  const std::uint64_t now_elapsed = performance_counter() - start;
  elapsed = static_cast<float>(static_cast<double>(now_elapsed)) * seconds_per_tick;
  delta = static_cast<float>(static_cast<double>(now_elapsed - elapsed_ticks)) * seconds_per_tick;
  elapsed_ticks = now_elapsed;
}

}  // namespace utils
