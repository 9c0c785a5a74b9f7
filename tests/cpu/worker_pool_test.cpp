// Worker processes of the batch run, with stand-in workers that need no GL: answers come back to
// the task that asked, in any order of finishing; a failing task, a crashing worker and a worker
// whose set-up fails are reported and the other tasks go on; nothing hangs. Also the planning of
// shares and of the worker count.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kelvor3/batch/batch_baker.hpp"
#include "kelvor3/batch/worker_pool.hpp"

namespace {

using kelvor3::message_kind;
using kelvor3::task_outcome;
using kelvor3::worker_pool;

// A stand-in worker: answers task "T" with set-up + ":" + T after a delay that makes later tasks
// finish sooner; "fail..." fails, "crash..." kills the worker, "exit..." ends it quietly.
// A set-up "bad" fails the set-up.
int stand_in(int fd) {
  message_kind kind{};
  std::string setup;
  if (!kelvor3::receive_message(fd, kind, setup) || kind != message_kind::setup) return 0;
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
    pool.start(3, "scene");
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

TEST(worker_pool, a_failing_task_and_a_crashing_worker_leave_the_other_tasks_done) {
  {
    worker_pool pool(2, stand_in);
    pool.start(2, "s");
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
    pool.start(2, "s");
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
    pool.start(1, "bad");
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
    pool.start(1, "s");  // two ended at once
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
      {{1, 1, 1}, 8, {100, 100, 100}, {3, 4, 8}},  // each about the work left over the workers
      {std::vector<std::uint64_t>(10, 7), 4, free10, {1, 1, 1, 1, 1, 1, 1, 2, 2, 4}},  // whole until the tail
      {{8, 1, 1, 1, 1, 1, 1, 1, 1}, 4, std::vector<unsigned>(9, 100), {2, 1, 1, 1, 1, 1, 2, 2, 4}},  // a big first bake
      {{1, 1, 1, 1, 1}, 1, std::vector<unsigned>(5, 100), {1, 1, 1, 1, 1}},  // one worker: nothing split
      {{0, 0}, 8, {100, 100}, {1, 1}},           // no measurable work
      {{}, 8, {}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.costs.size() << " bakes on " << r.workers);
    EXPECT_EQ(kelvor3::plan_shares(r.costs, r.workers, r.limits), r.shares);
  }
  EXPECT_EQ(kelvor3::share_limit(800, 642), 1u);          // a small object stays whole
  EXPECT_EQ(kelvor3::share_limit(40'000, 2252), 90u);     // one share per million triangle draws
  EXPECT_EQ(kelvor3::share_limit(10'000'000, 12), 12u);   // never more than the directions
  EXPECT_EQ(kelvor3::worker_count(8, 0, 1000), 8u);       // memory unknown
  EXPECT_EQ(kelvor3::worker_count(8, 6000, 1000), 3u);    // half the memory
  EXPECT_EQ(kelvor3::worker_count(2, 1ull << 40, 1000), 2u);
}

}  // namespace
