/*
 * Runs the parent side of the worker processes: it forks them, sends them prepare and the set-up,
 * hands out queued tasks and keeps each answer under its task number. wait drives the work. It
 * hands out tasks within the ahead limit, polls the sockets of workers still starting or busy, and
 * lets take_message store outcomes until the awaited one is there. A worker that sends something
 * unexpected, or whose socket fails, is ended, and reap records its running task as lost. The
 * calls go: constructor, at most one prepare, start, then submit and wait in any mix; the
 * destructor ends the rest.
 */
#include "kelvor3/batch/worker_pool.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "kelvor3/batch/worker_messages.hpp"
#include "logging/log.hpp"
#include "utils/shared_memory.hpp"

namespace kelvor3 {

namespace {

// How many tasks each worker may at least have handed out ahead of the lowest one not yet waited for.
constexpr unsigned tasks_ahead_per_worker = 2;

} // namespace

std::string exit_text(int status)
{
    // WIFSIGNALED and WIFEXITED exclude each other; a status that is neither, such as a stopped
    // child, is given as its raw number.
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

worker_pool::worker_pool(unsigned count, worker_main main)
{
    std::cout.flush();
    std::cerr.flush();
    // fflush(nullptr) flushes every open C stream, not only standard output.
    std::fflush(nullptr);
    logging::stream.flush();
    const pid_t parent = ::getpid();
    for (unsigned i = 0; i < count; ++i) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            break;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            break;
        }
        if (pid == 0) {
            // The worker: it ends when the parent does, and holds no other worker's socket, so
            // each worker sees its own socket close when the parent closes it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have ended before prctl took effect, and then no death signal would
            // ever come, so the child leaves at once.
            if (::getppid() != parent)
                ::_exit(1);
            ::close(ends[0]);
            for (const worker& w : workers)
                ::close(w.fd);
            int code = 1;
            // An exception out of main ends the worker with code 1; _exit skips the destructors
            // and atexit handlers copied from the parent.
            try {
                code = main(ends[1]);
            } catch (...) {
            }
            ::_exit(code);
        }
        ::close(ends[1]);
        worker w;
        w.pid = pid;
        w.fd = ends[0];
        workers.push_back(w);
    }
}

worker_pool::~worker_pool()
{
    // Every worker is told to end (killed when busy or not ready) before any is waited for, so
    // they wind down side by side.
    for (worker& w : workers)
        tell_to_end(w, w.task >= 0 || !w.ready);
    for (worker& w : workers)
        reap(w);
}

unsigned worker_pool::size() const
{
    // Ended workers stay in the vector with pid -1, so indices stay stable (start counts `used` by
    // index) and only live ones are counted.
    return static_cast<unsigned>(std::count_if(workers.begin(), workers.end(), [](const worker& w) { return w.pid > 0; }));
}

void worker_pool::end_worker(worker& w, bool kill_it)
{
    tell_to_end(w, kill_it);
    reap(w);
}

void worker_pool::tell_to_end(worker& w, bool kill_it)
{
    if (w.fd >= 0)
        ::close(w.fd);
    w.fd = -1;
    if (w.pid > 0 && kill_it)
        ::kill(w.pid, SIGKILL);
}

void worker_pool::reap(worker& w)
{
    if (w.pid <= 0)
        return;
    // An idle worker ends as soon as it sees its socket closed; one that does not within a few
    // seconds is killed.
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // With WNOHANG, 0 means still running; any error but EINTR, such as ECHILD, ends the wait
        // without a status.
        const pid_t r = ::waitpid(w.pid, &status, WNOHANG);
        if (r == w.pid || (r < 0 && errno != EINTR))
            break;
        if (r == 0 && std::chrono::steady_clock::now() > give_up) {
            ::kill(w.pid, SIGKILL);
            // After SIGKILL this blocking wait returns soon, retried only when a signal interrupts
            // it.
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (r == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The lost outcome is stored under the task's number, so a later wait for that task returns it
    // instead of blocking.
    if (w.task >= 0) {
        task_outcome lost;
        lost.status = task_outcome::lost;
        lost.bytes = "the worker process baking it ended without an answer (" + exit_text(status) + ")";
        outcomes[static_cast<unsigned>(w.task)] = std::move(lost);
        w.task = -1;
    }
    w.pid = -1;
}

void worker_pool::prepare()
{
    for (worker& w : workers)
        if (w.pid > 0 && !send_message(w.fd, message_kind::prepare, nullptr, 0))
            end_worker(w, true);
}

void worker_pool::start(unsigned used, const utils::shared_memory& setup)
{
    // Workers not needed may be busy preparing: all are killed first, so that they end side by side.
    for (unsigned i = used; i < workers.size(); ++i)
        tell_to_end(workers[i], true);
    for (unsigned i = 0; i < workers.size(); ++i) {
        worker& w = workers[i];
        if (w.pid <= 0)
            continue;
        // Workers at or beyond `used` were already killed above; end_worker here only reaps them.
        if (i >= used || !send_descriptor(w.fd, message_kind::setup, setup.fd()))
            end_worker(w, true);
    }
}

unsigned worker_pool::submit(std::string task)
{
    tasks.push_back(std::move(task));
    handed.push_back(false);
    waited.push_back(false);
    return static_cast<unsigned>(tasks.size() - 1);
}

void worker_pool::hand_out(unsigned wanted)
{
    // Example: 3 workers, ahead 0, lowest_open 4: allowed = max(0, 2*3) = 6, so tasks 4 to 9 may
    // be out at once.
    const unsigned allowed = std::max(ahead, tasks_ahead_per_worker * std::max(1u, size()));
    // wanted + 1 lets the awaited task itself always go out: waiting for task 12 with lowest_open
    // 4 gives max(13, 10) = 13.
    const unsigned limit = std::max(wanted + 1, lowest_open + allowed);
    for (worker& w : workers) {
        if (w.pid <= 0 || !w.ready || w.task >= 0)
            continue;
        // Return, not continue: no other worker could take a task either.
        if (next_task >= tasks.size() || next_task >= limit)
            return;
        if (!send_message(w.fd, message_kind::task, tasks[next_task].data(), tasks[next_task].size())) {
            end_worker(w, true);
            continue;
        }
        w.task = static_cast<int>(next_task);
        handed[next_task] = true;
        // Swapping with an empty string frees the task's bytes, which clear would keep allocated.
        std::string().swap(tasks[next_task]);
        ++next_task;
    }
}

void worker_pool::take_message(worker& w)
{
    message_kind kind{};
    std::string bytes;
    if (!receive_message(w.fd, kind, bytes)) {
        end_worker(w, true);
        return;
    }
    // Before ready only ready or failure is expected; a failure text is kept for start_failures.
    if (!w.ready) {
        if (kind == message_kind::ready) {
            w.ready = true;
        } else {
            setup_failures.push_back(kind == message_kind::failure ? bytes : "unexpected message");
            end_worker(w, true);
        }
        return;
    }
    // A message from an idle worker, or of any other kind, breaks the protocol, so the worker is
    // ended.
    if (w.task < 0 || (kind != message_kind::answer && kind != message_kind::failure)) {
        end_worker(w, true);
        return;
    }
    task_outcome outcome;
    outcome.status = kind == message_kind::answer ? task_outcome::done : task_outcome::failed;
    outcome.bytes = std::move(bytes);
    outcomes[static_cast<unsigned>(w.task)] = std::move(outcome);
    w.task = -1;
}

task_outcome worker_pool::wait(unsigned task)
{
    for (;;) {
        const auto found = outcomes.find(task);
        // The wait ends on an outcome, on a number never submitted, or on a task never handed out
        // with no worker left; the last two keep the default status not_run.
        if (found != outcomes.end() || task >= tasks.size() || (!handed[task] && size() == 0)) {
            task_outcome outcome;
            if (found != outcomes.end()) {
                outcome = std::move(found->second);
                outcomes.erase(found);
            } else {
                outcome.bytes = "no worker process was left to bake it";
            }
            if (task < waited.size())
                waited[task] = true;
            // lowest_open moves past every run of waited tasks, which widens the limit in
            // hand_out.
            while (lowest_open < waited.size() && waited[lowest_open])
                ++lowest_open;
            return outcome;
        }
        hand_out(task);
        std::vector<pollfd> fds;
        std::vector<worker*> owners;
        for (worker& w : workers) {
            // Only workers a message is due from are polled: those still starting (ready or
            // failure) and those running a task.
            if (w.pid > 0 && (!w.ready || w.task >= 0)) {
                fds.push_back({w.fd, POLLIN, 0});
                owners.push_back(&w);
            }
        }
        if (fds.empty())
            continue;  // the workers left could take no task: the test above ends the wait
        // No timeout; a hang-up or error sets revents too, and then receive_message fails and the
        // worker is ended.
        const int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Polling itself failed: nothing more can come from the workers.
            for (worker* w : owners)
                end_worker(*w, true);
            continue;
        }
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents)
                take_message(*owners[i]);
    }
}

} // namespace kelvor3
