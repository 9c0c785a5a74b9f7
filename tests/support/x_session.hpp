#pragma once
// A private X display for checks made from outside a process: its own Xvfb server (so that no
// other test's windows or pointer interfere), optionally with the openbox window manager, and
// child processes started on it whose output is read line by line.

#include "support/process.hpp"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A running child process; killed (SIGKILL) and reaped when its owner goes out of scope.
class child_process {
public:
    // Starts `args` with the parent's environment plus `env`; its standard output is read with
    // next_line, its standard error goes to the parent's.
    child_process(const std::vector<std::string>& args, const std::vector<env_change>& env);
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // The next line the child writes (without the newline), or empty when it ends or `timeout`
    // passes first.
    std::optional<std::string> next_line(std::chrono::milliseconds timeout);

    // Sends `signal` and waits up to `timeout` for the child to end; its exit code, or -1 when it
    // was killed by a signal or did not end in time.
    int stop(int signal, std::chrono::milliseconds timeout);

    pid_t id() const { return pid; }

private:
    pid_t pid = -1;
    int out = -1;
    std::string pending;
    bool reaped = false;
};

// An Xvfb display of 1280 x 1024, and openbox on it when asked for.
class x_session {
public:
    explicit x_session(bool window_manager);
    // The DISPLAY value, ":N".
    const std::string& display() const { return name; }
    // The environment changes that put a child on this display.
    std::vector<env_change> env() const { return {{"DISPLAY", name}}; }
    // Runs a command (xdotool, xprop, xclip) on this display and waits for it.
    process_result run(std::vector<std::string> args, int timeout_seconds = 30) const;

private:
    std::optional<child_process> server;
    std::optional<child_process> manager;
    std::string name;
};

// What a process has taken of the processors so far: the processor time of all its threads, and
// how often they went to sleep (each sleep ends in a wake-up). Negative when unknown.
struct processor_use {
    double seconds = -1.0;
    long long sleeps = -1;
};
processor_use processor_use_of(pid_t pid);

}  // namespace test_support
