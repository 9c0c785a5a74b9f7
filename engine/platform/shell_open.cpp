// xdg-open started with posix_spawnp: the target is one argument, never parsed by a shell.

#include "wnd_system/shell_open.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace wnd_system {

namespace {

// Starts `xdg-open target`; 0 with its process id, or the error that kept it from starting.
// SIGXFSZ, which this program ignores (utils::fail_writes_past_file_size_limit), takes its
// default action again in the started program.
int start_xdg_open(const std::string& target, pid_t& pid)
{
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawnattr_t attributes;
    if (const int error = posix_spawnattr_init(&attributes); error != 0)
        return error;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    int error = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (error == 0)
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (error == 0)
        error = posix_spawnp(&pid, "xdg-open", nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return error;
}

// Waits for the end of child `pid` and reaps it.
void reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The outcome told by how xdg-open ended (a waitpid status); `reason` is set for a failure.
open_outcome ended_outcome(int status, std::string& reason)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return open_outcome::opened;
    if (WIFEXITED(status))
        reason = "xdg-open ended with status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        reason = "xdg-open was ended by signal " + std::to_string(WTERMSIG(status));
    else
        reason = "xdg-open ended abnormally";
    return open_outcome::failed;
}

}  // namespace

bool shell_open(const std::string& target)
{
    pid_t pid = 0;
    if (start_xdg_open(target, pid) != 0)
        return false;
    // Not waited on by the caller; reaped here so no zombie is left while the program runs.
    std::thread([pid] { reap(pid); }).detach();
    return true;
}

std::shared_ptr<const open_watch> shell_open_watched(const std::string& target, std::chrono::milliseconds handoff,
                                                     std::function<void()> on_known)
{
    auto watch = std::make_shared<open_watch>();
    pid_t pid = 0;
    if (const int error = start_xdg_open(target, pid); error != 0) {
        watch->reason = std::string("xdg-open cannot be started: ") + std::strerror(error);
        watch->outcome.store(open_outcome::failed);
        return watch;
    }
    std::thread([watch, pid, handoff, on_known = std::move(on_known)] {
        // Looked at every few milliseconds until the hand-off time has passed; after that it
        // counts as opened and is only reaped.
        const auto end = std::chrono::steady_clock::now() + handoff;
        open_outcome outcome = open_outcome::opened;
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                outcome = ended_outcome(status, watch->reason);
                break;
            }
            if (done < 0 && errno != EINTR)
                break;  // reaped elsewhere: nothing is known against it
            if (std::chrono::steady_clock::now() >= end) {
                watch->outcome.store(open_outcome::opened);
                if (on_known)
                    on_known();
                reap(pid);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        watch->outcome.store(outcome);
        if (on_known)
            on_known();
    }).detach();
    return watch;
}

}  // namespace wnd_system
