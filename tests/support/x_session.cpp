#include "support/x_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {

using namespace std::chrono_literals;

child_process::child_process(const std::vector<std::string>& args, const std::vector<env_change>& env)
{
    int pipe_fds[2];
    if (args.empty() || pipe(pipe_fds) != 0)
        throw std::runtime_error("child_process: no pipe");
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("child_process: fork failed");
    if (pid == 0) {
        apply_env_changes(env);
        const int in = ::open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(pipe_fds[1], 1);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    out = pipe_fds[0];
}

child_process::~child_process()
{
    if (!reaped && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (out >= 0)
        close(out);
}

std::optional<std::string> child_process::next_line(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t newline = pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out < 0)
            return std::nullopt;
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) {
            close(out);
            out = -1;
            continue;
        }
        pending.append(buffer, std::size_t(n));
    }
}

int child_process::stop(int signal, std::chrono::milliseconds timeout)
{
    if (reaped)
        return -1;
    kill(pid, signal);
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            reaped = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

x_session::x_session(bool window_manager)
{
    // Xvfb picks a free display itself and writes its number to standard output. Like a desktop's
    // server it outlives its clients: by default it would start over whenever the last one
    // disconnects, and refuse whoever connects meanwhile (SDL then runs on its offscreen driver,
    // with no window, polling).
    server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                            "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                   std::vector<env_change>{});
    const std::optional<std::string> number = server->next_line(30s);
    if (!number || number->empty())
        throw std::runtime_error("x_session: Xvfb did not start");
    name = ":" + *number;
    if (window_manager) {
        // The manager is up once it announces itself on the root window. On a machine loaded by
        // tests running side by side that can take long; one that has not announced itself
        // after a while is started again.
        for (int attempt = 0; attempt < 4; ++attempt) {
            manager.reset();
            manager.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, env());
            const auto give_up = std::chrono::steady_clock::now() + 30s;
            while (std::chrono::steady_clock::now() < give_up) {
                const process_result check = run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
                if (check.exit_code == 0 && check.out.find("window id") != std::string::npos)
                    return;
                std::this_thread::sleep_for(50ms);
            }
        }
        throw std::runtime_error("x_session: openbox did not start");
    }
}

namespace {

// `name` found along $PATH (run_process starts programs by path only); unchanged when not found
// or already a path.
std::string program_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (name.find('/') != std::string::npos || !path)
        return name;
    std::istringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return name;
}

}  // namespace

process_result x_session::run(std::vector<std::string> args, int timeout_seconds) const
{
    if (!args.empty())
        args[0] = program_path(args[0]);
    return run_process(args, env(), "/dev/null", timeout_seconds);
}

processor_use processor_use_of(pid_t pid)
{
    processor_use use;
    // The process's own processor clock counts every thread's time exactly, not in ticks.
    clockid_t clock = 0;
    timespec time{};
    if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &time) == 0)
        use.seconds = double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
    // Voluntary context switches: the times a thread gave up its processor to wait.
    std::error_code error;
    const std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    if (!error)
        use.sleeps = 0;
    for (const auto& task : tasks) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                use.sleeps += std::atoll(line.c_str() + line.find(':') + 1);
    }
    return use;
}

}  // namespace test_support
