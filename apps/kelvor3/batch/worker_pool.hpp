#pragma once
// Worker processes of the batch run. They are forked before this process sets up any GL (so no
// driver state is ever copied into a child), and each talks to the parent over a socket pair of
// its own that nothing else can reach: the parent may tell the workers to prepare while it loads,
// then sends one set-up message (the descriptor of a shared memory block every worker maps), the
// worker says when it is ready, then takes one task at a time and answers each. Tasks and answers
// are bytes; the messages are in worker_messages.hpp.

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace utils {
class shared_memory;
}

namespace kelvor3 {

// What a worker process runs, given its end of the socket; the result is its exit code. It must
// send `ready` (or `failure`) after reading the set-up, then answer every task in turn until the
// socket closes.
using worker_main = std::function<int(int fd)>;

// How a task ended.
struct task_outcome {
    enum status_t {
        done,     // bytes: the answer
        failed,   // bytes: the worker's failure text
        lost,     // the worker ended while running it; bytes say how
        not_run,  // no worker was left to run it
    };
    status_t status = not_run;
    std::string bytes;
};

class worker_pool {
public:
    // Forks up to `count` workers running `main` (fewer when a fork fails). Call it while this
    // process runs one thread and has set up no GL. Standard output and the log are flushed first;
    // a worker writes to neither, and ends with _exit, so nothing of the parent's is flushed twice.
    worker_pool(unsigned count, worker_main main);

    // Closes every socket, so idle workers end; kills workers still starting or busy (or slow to
    // end) and reaps every one of them.
    ~worker_pool();

    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    // Workers forked and not yet ended.
    unsigned size() const;

    // Sends `prepare` to every worker. Call at most once, before start.
    void prepare();

    // Ends (kills) every worker beyond the first `used` and sends each of those the descriptor of
    // `setup`, all at once; the caller may close it and unmap it on return. Call once.
    void start(unsigned used, const utils::shared_memory& setup);

    // Lets up to `tasks` tasks (at least two per worker) be handed out ahead of the lowest one not
    // yet waited for; their answers wait here until then, so this bounds the memory they hold.
    void limit_ahead(unsigned tasks) { ahead = tasks; }
    // Queues a task; tasks are handed out in the order they were queued. Returns its number.
    unsigned submit(std::string task);

    // Runs the pool until the task has ended and returns how. Each task is waited for once.
    // Tasks are handed out ahead of the lowest one not yet waited for within limit_ahead.
    task_outcome wait(unsigned task);

    // Why workers could not start (their set-up failure texts), for the log.
    const std::vector<std::string>& start_failures() const { return setup_failures; }

private:
    struct worker {
        pid_t pid = -1;
        int fd = -1;
        bool ready = false;
        int task = -1;  // the task it runs, -1 when none
    };

    // Ends w: tell_to_end, then reap.
    void end_worker(worker& w, bool kill_it);
    // Closes w's socket (an idle worker ends when it sees that), and kills it when kill_it.
    void tell_to_end(worker& w, bool kill_it);
    // Waits for w to end (killing it when it has not within a few seconds), reports the task it
    // was running as lost, and forgets it.
    void reap(worker& w);
    void hand_out(unsigned wanted);
    void take_message(worker& w);

    std::vector<worker> workers;
    std::vector<std::string> tasks;         // by number; emptied once handed out
    std::vector<bool> handed;               // by number
    std::map<unsigned, task_outcome> outcomes;
    std::vector<bool> waited;
    unsigned lowest_open = 0;               // the lowest task not yet waited for
    unsigned next_task = 0;                 // the next task to hand out
    unsigned ahead = 0;                     // tasks handed out ahead (see limit_ahead)
    std::vector<std::string> setup_failures;
};

// How a reaped child ended, for a failure text: "exit code N" or "signal N".
std::string exit_text(int wait_status);

} // namespace kelvor3
