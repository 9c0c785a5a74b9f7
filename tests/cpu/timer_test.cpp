#include <gtest/gtest.h>

#include <time.h>

#include "utils/timer.hpp"

namespace {

TEST(timer, elapsed_and_delta_follow_the_clock) {
  utils::timer t;
  EXPECT_FLOAT_EQ(t.seconds_per_tick, 1e-9f);
  EXPECT_EQ(t.elapsed, 0.0f);

  const timespec pause{0, 20 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  t.update();
  EXPECT_GE(t.elapsed, 0.02f);
  EXPECT_FLOAT_EQ(t.delta, t.elapsed);  // the first delta counts from the start

  const float first = t.elapsed;
  nanosleep(&pause, nullptr);
  t.update();
  EXPECT_GE(t.delta, 0.02f);
  EXPECT_NEAR(t.elapsed, first + t.delta, 1e-5f);
}

}  // namespace
