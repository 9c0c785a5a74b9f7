// Worker processes of the batch run, with stand-in workers that need no GL: the set-up reaches
// every worker whole through shared memory; answers come back to the task that asked, in any
// order of finishing; a failing task, a crashing worker and a worker whose set-up fails or is
// broken are reported and the other tasks go on; nothing hangs. Also the planning of shares and
// of the worker count.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "kelvor3/batch/bake_worker.hpp"
#include "kelvor3/batch/batch_baker.hpp"
#include "kelvor3/batch/worker_messages.hpp"
#include "kelvor3/batch/worker_pool.hpp"
#include "kelvor3/scene/scene.hpp"
#include "utils/shared_memory.hpp"

namespace {

using kelvor3::message_kind;
using kelvor3::task_outcome;
using kelvor3::worker_pool;

// A set-up block holding text.
utils::shared_memory setup_of(const std::string& text) {
  utils::shared_memory block = utils::shared_memory::create(text.size());
  std::copy(text.begin(), text.end(), block.data());
  return block;
}

// Workers met in a "meet" task, in memory the test process shares with its workers.
std::atomic<int>* met = nullptr;

// A stand-in worker: answers task "T" with set-up + ":" + T after a delay that makes later tasks
// finish sooner; "fail..." fails, "crash..." kills the worker, "exit..." ends it quietly;
// "meet..." first waits (up to 20 s) until three workers run one each.
// A set-up "bad" fails the set-up. It counts the `prepare` messages before the set-up in its answers.
int stand_in(int fd) {
  message_kind kind{};
  int setup_fd = -1;
  std::string prepared;
  bool received = kelvor3::receive_descriptor(fd, kind, setup_fd);
  for (; received && kind == message_kind::prepare; received = kelvor3::receive_descriptor(fd, kind, setup_fd))
    prepared += "p";
  if (!received || kind != message_kind::setup) return 0;
  const std::string setup = prepared + std::string(utils::shared_memory::map_read_only(setup_fd).view());
  if (setup == "bad") {
    const std::string why = "no context here";
    kelvor3::send_message(fd, message_kind::failure, why.data(), why.size());
    return 1;
  }
  kelvor3::send_message(fd, message_kind::ready, nullptr, 0);
  std::string task;
  while (kelvor3::receive_message(fd, kind, task)) {
    if (task.rfind("crash", 0) == 0) ::raise(SIGKILL);
    if (task.rfind("exit", 0) == 0) ::_exit(3);
    if (task.rfind("meet", 0) == 0) {
      met->fetch_add(1);
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (met->load() < 3 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int n = task.empty() ? 0 : task.back() - '0';
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (9 - n)));
    if (task.rfind("fail", 0) == 0) {
      const std::string why = "failed " + task;
      kelvor3::send_message(fd, message_kind::failure, why.data(), why.size());
      continue;
    }
    const std::string answer = setup + ":" + task;
    kelvor3::send_message(fd, message_kind::answer, answer.data(), answer.size());
  }
  return 0;
}

// No child of this test process is left, reaped or not.
void expect_no_children() {
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(worker_pool, answers_come_back_to_their_tasks_in_any_finishing_order) {
  {
    worker_pool pool(3, stand_in);
    ASSERT_EQ(pool.size(), 3u);
    pool.start(3, setup_of("scene"));
    std::vector<unsigned> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(pool.submit("task" + std::to_string(i % 10)));
    for (int i = 0; i < 10; ++i) {
      const task_outcome o = pool.wait(ids[i]);
      EXPECT_EQ(o.status, task_outcome::done) << i;
      EXPECT_EQ(o.bytes, "scene:task" + std::to_string(i));
    }
  }
  expect_no_children();
}

TEST(worker_pool, a_large_set_up_reaches_every_prepared_worker_whole) {
  {
    std::string big(5'000'011, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + i / 4099);
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    met = new (shared) std::atomic<int>(0);
    {
      worker_pool pool(3, stand_in);
      pool.prepare();
      pool.start(3, setup_of(big));  // the block is unmapped and closed before any worker maps it
      // Three tasks that meet: each runs on a worker of its own.
      std::vector<unsigned> ids;
      for (int i = 0; i < 3; ++i) ids.push_back(pool.submit("meet" + std::to_string(7 + i)));
      for (int i = 0; i < 3; ++i) {
        const task_outcome o = pool.wait(ids[i]);
        ASSERT_EQ(o.status, task_outcome::done) << i;
        EXPECT_TRUE(o.bytes == "p" + big + ":meet" + std::to_string(7 + i)) << i << ": " << o.bytes.size() << " bytes";
      }
    }
    EXPECT_EQ(met->load(), 3);
    ::munmap(shared, sizeof(std::atomic<int>));
    met = nullptr;
  }
  expect_no_children();
}

TEST(worker_pool, a_set_up_message_carries_one_descriptor_and_no_bytes) {
  enum sent { with_descriptor, without_descriptor, with_bytes, nothing };
  struct row {
    sent what;
    bool received;
    bool has_descriptor;
  };
  const row rows[] = {
      {with_descriptor, true, true},
      {without_descriptor, true, false},  // the worker reports the set-up as broken
      {with_bytes, false, false},         // not a set-up of this protocol
      {nothing, false, false},            // the parent closed the socket: not needed
  };
  for (const row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.what));
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const utils::shared_memory block = setup_of("geometry");
    bool sent = true;
    if (r.what == with_descriptor) sent = kelvor3::send_descriptor(ends[0], message_kind::setup, block.fd());
    if (r.what == without_descriptor) sent = kelvor3::send_message(ends[0], message_kind::setup, nullptr, 0);
    if (r.what == with_bytes) sent = kelvor3::send_message(ends[0], message_kind::setup, "abc", 3);
    EXPECT_TRUE(sent);
    ::close(ends[0]);
    message_kind kind{};
    int passed = -2;
    EXPECT_EQ(kelvor3::receive_descriptor(ends[1], kind, passed), r.received);
    EXPECT_EQ(passed >= 0, r.has_descriptor);
    if (passed >= 0) {
      EXPECT_NE(passed, block.fd());
      EXPECT_EQ(kind, message_kind::setup);
      EXPECT_EQ(utils::shared_memory::map_read_only(passed).view(), "geometry");
    }
    ::close(ends[1]);
  }
  // Nobody can send a descriptor that is not open.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  EXPECT_FALSE(kelvor3::send_descriptor(ends[0], message_kind::setup, -1));
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(worker_pool, a_bake_worker_given_a_broken_set_up_is_left_out_with_its_reason) {
  const std::string set_ups[] = {"x", std::string(4096, '\xff')};
  for (const std::string& bytes : set_ups) {
    SCOPED_TRACE(bytes.size());
    {
      worker_pool pool(1, [](int fd) { return kelvor3::serve_bakes(fd, "/nonexistent/cache.bin", 0); });
      pool.start(1, setup_of(bytes));
      EXPECT_EQ(pool.wait(pool.submit("x")).status, task_outcome::not_run);
      ASSERT_EQ(pool.start_failures().size(), 1u);
      EXPECT_NE(pool.start_failures()[0].find("broken worker set-up"), std::string::npos) << pool.start_failures()[0];
    }
    expect_no_children();
  }
}

TEST(worker_pool, a_failing_task_and_a_crashing_worker_leave_the_other_tasks_done) {
  {
    worker_pool pool(2, stand_in);
    pool.start(2, setup_of("s"));
    const std::vector<std::string> tasks = {"a1", "fail2", "b3", "crash4", "c5", "d6", "e7"};
    std::vector<unsigned> ids;
    for (const std::string& t : tasks) ids.push_back(pool.submit(t));
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const task_outcome o = pool.wait(ids[i]);
      SCOPED_TRACE(tasks[i]);
      if (tasks[i] == "fail2") {
        EXPECT_EQ(o.status, task_outcome::failed);
        EXPECT_EQ(o.bytes, "failed fail2");
      } else if (tasks[i] == "crash4") {
        EXPECT_EQ(o.status, task_outcome::lost);
        EXPECT_NE(o.bytes.find("signal 9"), std::string::npos) << o.bytes;
      } else {
        EXPECT_EQ(o.status, task_outcome::done);
        EXPECT_EQ(o.bytes, "s:" + tasks[i]);
      }
    }
    EXPECT_EQ(pool.size(), 1u);
  }
  expect_no_children();
}

TEST(worker_pool, tasks_no_worker_is_left_for_are_not_run) {
  {
    worker_pool pool(2, stand_in);
    pool.start(2, setup_of("s"));
    const unsigned first = pool.submit("exit1");
    const unsigned second = pool.submit("crash2");
    const unsigned third = pool.submit("x3");
    const task_outcome a = pool.wait(first);
    EXPECT_EQ(a.status, task_outcome::lost);
    EXPECT_NE(a.bytes.find("exit code 3"), std::string::npos) << a.bytes;
    EXPECT_EQ(pool.wait(second).status, task_outcome::lost);
    EXPECT_EQ(pool.wait(third).status, task_outcome::not_run);
    EXPECT_EQ(pool.size(), 0u);
  }
  expect_no_children();
}

TEST(worker_pool, a_worker_whose_set_up_fails_is_left_out) {
  {
    // The first worker gets the set-up "bad" through a pool of one; the pool says why.
    worker_pool pool(1, stand_in);
    pool.start(1, setup_of("bad"));
    const unsigned id = pool.submit("x1");
    EXPECT_EQ(pool.wait(id).status, task_outcome::not_run);
    ASSERT_EQ(pool.start_failures().size(), 1u);
    EXPECT_EQ(pool.start_failures()[0], "no context here");
  }
  expect_no_children();
}

TEST(worker_pool, unused_and_busy_workers_end_with_the_pool) {
  const auto begin = std::chrono::steady_clock::now();
  {
    worker_pool unused(3, stand_in);  // never started: each sees its socket close
  }
  {
    worker_pool pool(3, stand_in);
    pool.start(1, setup_of("s"));  // two ended at once
    EXPECT_EQ(pool.size(), 1u);
    pool.submit("slow0");  // still running when the pool goes: killed
    const unsigned done = pool.submit("x9");
    (void)done;
  }
  expect_no_children();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(4));
}

TEST(bake_planning, bakes_split_more_as_less_work_follows_them_within_the_share_limit) {
  struct row {
    std::vector<std::uint64_t> costs;
    unsigned workers;
    std::vector<unsigned> limits;
    std::vector<unsigned> shares;
  };
  const std::vector<unsigned> free10(10, 100);
  const row rows[] = {
      {{5}, 8, {100}, {8}},                      // one bake takes every worker
      {{5}, 8, {3}, {3}},                        // ... but no more shares than worth it
      {{1, 1, 1}, 8, {100, 100, 100}, {6, 6, 8}},  // none more than a sixteenth of all the work
      {std::vector<std::uint64_t>(10, 7), 4, free10, {1, 1, 1, 1, 1, 1, 1, 2, 2, 4}},  // whole until the tail
      {{8, 1, 1, 1, 1, 1, 1, 1, 1}, 4, std::vector<unsigned>(9, 100), {4, 1, 1, 1, 1, 1, 2, 2, 4}},  // a big first bake
      {{2, 1, 1, 1, 1, 1, 1, 1, 1}, 4, std::vector<unsigned>(9, 100), {2, 1, 1, 1, 1, 1, 2, 2, 4}},  // a bake above the largest task
      {{1, 1, 1, 1, 1}, 1, std::vector<unsigned>(5, 100), {1, 1, 1, 1, 1}},  // one worker: nothing split
      {{0, 0}, 8, {100, 100}, {1, 1}},           // no measurable work
      {{}, 8, {}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.costs.size() << " bakes on " << r.workers);
    EXPECT_EQ(kelvor3::plan_shares(r.costs, r.workers, r.limits), r.shares);
  }
  // A million-triangle terrain: its texture bake (512 x 512) is split, its per-vertex bake (a 2048
  // x 1024 grid and a 4096 x 4096 depth map per direction) stays whole on one context.
  kelvor3::scene_part terrain;
  terrain.vertex_count = 2'016'400;
  const kelvor3::bake_request request;
  EXPECT_EQ(kelvor3::bake_pixels(terrain, true, request), 4096ull * 4096 + 2048 * 1024);
  EXPECT_EQ(kelvor3::bake_pixels(terrain, false, request), 2ull * 512 * 512);
  EXPECT_FALSE(kelvor3::spread_by_rasteriser(kelvor3::bake_pixels(terrain, false, request), 1'008'200));
  EXPECT_TRUE(kelvor3::spread_by_rasteriser(kelvor3::bake_pixels(terrain, true, request), 1'008'200));
  EXPECT_FALSE(kelvor3::spread_by_rasteriser(3'000'000, 0));  // not millions of pixels
  EXPECT_EQ(kelvor3::share_limit(800, 642), 1u);          // a small object stays whole
  EXPECT_EQ(kelvor3::share_limit(40'000, 2252), 90u);     // one share per million triangle draws
  EXPECT_EQ(kelvor3::share_limit(10'000'000, 12), 12u);   // never more than the directions
  EXPECT_EQ(kelvor3::worker_count(8, 0, 1000), 8u);       // memory unknown
  EXPECT_EQ(kelvor3::worker_count(8, 6000, 1000), 3u);    // half the memory
  EXPECT_EQ(kelvor3::worker_count(2, 1ull << 40, 1000), 2u);
}

}  // namespace
