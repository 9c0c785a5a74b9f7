#include "utils/blocks_in_order.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Block i is its number; the later blocks are quicker to make, so they are done out of order.
void make_block(std::size_t i, std::size_t count, std::string& text)
{
    if (i % 7 == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (count - i) % 2000));
    text = std::to_string(i) + ";";
}

std::string blocks_up_to(std::size_t count)
{
    std::string all;
    for (std::size_t i = 0; i < count; ++i)
        all += std::to_string(i) + ";";
    return all;
}

} // namespace

// Whatever the threads and however long each block takes, the sink sees every block once, in order.
TEST(blocks_in_order, sink_gets_every_block_in_order)
{
    struct run_case {
        std::size_t count;
        unsigned threads;
    };
    for (const run_case& c : {run_case{0, 4}, run_case{1, 1}, run_case{9, 0}, run_case{300, 1}, run_case{300, 3},
                              run_case{300, 16}, run_case{5, 64}}) {
        SCOPED_TRACE(testing::Message() << c.count << " blocks, " << c.threads << " threads");
        std::string got;
        const bool ok = utils::write_blocks_in_order(
            c.count, c.threads, [&](std::size_t i, std::string& text) { make_block(i, c.count, text); },
            [&](std::string_view text) {
                got += text;
                return true;
            });
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, blocks_up_to(c.count));
    }
}

// A sink that fails stops the run: nothing after the failing block reaches it. A block that cannot
// be made throws out of the call, after the blocks before it were written.
TEST(blocks_in_order, failures_stop_the_run)
{
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::string got;
        std::atomic<std::size_t> made{0};
        const bool ok = utils::write_blocks_in_order(
            1000, threads,
            [&](std::size_t i, std::string& text) {
                ++made;
                make_block(i, 1000, text);
            },
            [&](std::string_view text) {
                got += text;
                return got.size() < blocks_up_to(40).size();
            });
        EXPECT_FALSE(ok);
        EXPECT_EQ(got, blocks_up_to(40));
        EXPECT_LT(made.load(), 200u) << "the workers stop making blocks once the sink failed";

        got.clear();
        EXPECT_THROW(utils::write_blocks_in_order(
                         1000, threads,
                         [&](std::size_t i, std::string& text) {
                             if (i == 500)
                                 throw std::runtime_error("cannot make block 500");
                             make_block(i, 1000, text);
                         },
                         [&](std::string_view text) {
                             got += text;
                             return true;
                         }),
                     std::runtime_error);
        EXPECT_EQ(blocks_up_to(500).compare(0, got.size(), got), 0) << "only blocks before the failed one, in order";
    }
}
