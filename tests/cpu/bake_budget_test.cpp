// The bake's frame budget on a simulated renderer: frames converge to the target of 1/15 s from
// one direction, keep following when the cost changes, and never divide by a zero time.

#include "kelvor3/bake/bake_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr std::int64_t ms = 1000000;  // ticks of a nanosecond clock
constexpr std::int64_t target = 66666666;

// Runs `frames` frames of a renderer whose step costs `step_cost` ticks and whose frame costs
// `overhead` besides; returns the frame lengths.
std::vector<std::int64_t> simulate(kelvor3::frame_budget& budget, std::uint32_t& steps, std::uint64_t& clock,
                                   double step_cost, std::int64_t overhead, int frames)
{
    std::vector<std::int64_t> lengths;
    for (int i = 0; i < frames; ++i) {
        const auto length = std::int64_t(std::llround(steps * step_cost)) + overhead;
        clock += std::uint64_t(length);
        lengths.push_back(length);
        steps = budget.adapt(target, steps, clock);
    }
    return lengths;
}

TEST(bake_budget, frames_converge_to_the_target_from_one_direction)
{
    struct renderer { const char* name; double step_cost; std::int64_t overhead; std::uint32_t settled_min, settled_max; };
    const renderer renderers[] = {
        {"GPU, 20 us a direction", 0.02 * ms, 2 * ms, 3000, 3500},
        {"software, 5 ms a direction", 5.0 * ms, 10 * ms, 10, 12},
        {"software, 20 ms a direction", 20.0 * ms, 10 * ms, 2, 3},
        {"software, 50 ms a direction", 50.0 * ms, 10 * ms, 1, 1},
        {"4096 texture, 400 ms a direction", 400.0 * ms, 10 * ms, 1, 1},
    };
    for (const renderer& r : renderers) {
        kelvor3::frame_budget budget;
        std::uint64_t clock = 1000 * ms;
        budget.begin(clock);
        std::uint32_t steps = 1;
        const auto lengths = simulate(budget, steps, clock, r.step_cost, r.overhead, 80);
        EXPECT_GE(steps, r.settled_min) << r.name;
        EXPECT_LE(steps, r.settled_max) << r.name;
        // Once settled, frames stay near the target unless one direction alone is longer.
        const std::int64_t bound = std::max<std::int64_t>(target * 115 / 100, std::int64_t(r.step_cost) + r.overhead);
        for (std::size_t i = 40; i < lengths.size(); ++i)
            EXPECT_LE(lengths[i], bound) << r.name << ", frame " << i;
        // No frame ever takes more than two targets when one direction fits into one.
        if (r.step_cost + r.overhead < target) {
            for (std::size_t i = 0; i < lengths.size(); ++i)
                EXPECT_LE(lengths[i], 2 * target) << r.name << ", frame " << i;
        }
    }
}

TEST(bake_budget, a_phase_reaches_the_target_in_a_few_frames)
{
    // Every frame below the target costs its overhead (views, GUI, swap) once more: a phase that
    // starts at one direction must not creep up to the target over dozens of short frames.
    struct renderer { const char* name; double step_cost; std::int64_t overhead; };
    const renderer renderers[] = {
        {"128 x 128 texture, 1.5 ms a direction", 1.5 * ms, 3 * ms},
        {"512 x 512 texture, 3 ms a direction", 3.0 * ms, 3 * ms},
        {"edge flood, 0.2 ms a pass", 0.2 * ms, 3 * ms},
        {"GPU, 20 us a direction", 0.02 * ms, 2 * ms},
    };
    for (const renderer& r : renderers) {
        kelvor3::frame_budget budget;
        std::uint64_t clock = 0;
        budget.begin(clock);
        std::uint32_t steps = 1;
        const auto lengths = simulate(budget, steps, clock, r.step_cost, r.overhead, 12);
        std::size_t first_full = lengths.size();
        for (std::size_t i = 0; i < lengths.size() && first_full == lengths.size(); ++i)
            if (4 * lengths[i] >= 3 * target)
                first_full = i;
        EXPECT_LE(first_full, 3u) << r.name;
        for (std::int64_t length : lengths)
            EXPECT_LE(length, target * 5 / 4) << r.name;
    }
}

TEST(bake_budget, adaptation_goes_on_for_the_whole_phase)
{
    kelvor3::frame_budget budget;
    std::uint64_t clock = 0;
    budget.begin(clock);
    std::uint32_t steps = 1;
    simulate(budget, steps, clock, 0.1 * ms, 2 * ms, 60);
    const std::uint32_t fast = steps;
    // The object's later directions cost ten times as much (a different view of the scene, other
    // work on the machine): frames come back to the target instead of staying long.
    const auto lengths = simulate(budget, steps, clock, 1.0 * ms, 2 * ms, 60);
    EXPECT_LT(steps, fast / 5);
    EXPECT_LE(lengths.back(), target * 115 / 100);
    EXPECT_GE(lengths.back(), target * 85 / 100);
    EXPECT_GT(budget.frames, 100u);
}

TEST(bake_budget, zero_elapsed_time_and_limits)
{
    kelvor3::frame_budget budget;
    budget.begin(500);
    const std::uint32_t steps = budget.adapt(target, 8, 500);  // no time passed
    EXPECT_GE(steps, 8u);
    budget.begin(0);
    EXPECT_EQ(budget.adapt(target, 1, std::uint64_t(10) * target), 1u) << "never below one step";
    budget.begin(0);
    EXPECT_EQ(budget.adapt(target, 100, 4 * target), 25u) << "a frame of four targets quarters the steps at once";
    budget.begin(0);
    EXPECT_EQ(budget.adapt(target, 100, 3 * target / 2), 66u) << "a long frame shrinks the budget at once";
    budget.begin(0);
    EXPECT_EQ(budget.adapt(target, 4294967295u, 1), 4294967295u) << "clamped to the 32-bit range";
}

TEST(bake_budget, derived_values)
{
    EXPECT_NEAR(double(kelvor3::frame_target(1e-9f)), 66666666.0, 100.0);
    struct flood_case { unsigned w, h, passes; };
    const flood_case cases[] = {{128, 128, 10}, {512, 512, 42}, {4096, 128, 341}, {128, 4096, 341}, {4, 4, 1}};
    for (const flood_case& c : cases)
        EXPECT_EQ(kelvor3::flood_passes(c.w, c.h), c.passes) << c.w << " x " << c.h;
}

} // namespace
