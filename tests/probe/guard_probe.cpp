// A stand-in for the import helper in the tests of the child-process guard: it puts the same
// limits on itself, then misbehaves as its first argument says.
//   guard_probe MODE PARENT_PID MEMORY_BYTES SECONDS
// MODE: "echo" writes "records" and ends; "hang" writes "started" and sleeps for ever; "grow"
// allocates 16 MiB blocks without end; "crash" aborts; "flood" writes without end;
// "orphan" starts a grandchild that sleeps for ever, writes its id and hangs; "read" blocks in a
// read that nothing answers; "stop" stops itself (SIGSTOP); "spin" keeps a processor busy for
// ever; "spin past SIGXCPU" does so ignoring SIGXCPU; "work" uses 10 ms of processor time, then
// writes "records" and ends.

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "utils/child_limits.hpp"

namespace {

void say(const std::string& text)
{
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0)
        ::_exit(4);
}

[[noreturn]] void sleep_for_ever()
{
    for (;;)
        ::pause();
}

// The processor time this process has used, in seconds.
double processor_seconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Keeps a processor busy until the process has used `seconds` of processor time.
void spin(double seconds)
{
    volatile unsigned long turns = 0;
    while (processor_seconds() < seconds)
        for (int i = 0; i < 10000; ++i)
            turns = turns + 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    utils::apply_child_limits(pid_t(std::atol(argv[2])), std::strtoull(argv[3], nullptr, 10),
                              unsigned(std::atol(argv[4])));
    const std::string mode = argv[1];
    if (mode == "echo") {
        say("records");
        return 0;
    }
    if (mode == "hang") {
        say("started");
        sleep_for_ever();
    }
    if (mode == "grow") {
        static std::vector<char*> blocks; // kept, so that no allocation can be left out
        for (;;)
            blocks.push_back(new char[16u << 20]);
    }
    if (mode == "crash")
        std::abort();
    if (mode == "flood") {
        const std::string block(65536, 'x');
        for (;;)
            say(block);
    }
    if (mode == "orphan") {
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            sleep_for_ever();
        say(std::to_string(grandchild));
        sleep_for_ever();
    }
    if (mode == "read") {
        int ends[2];
        if (::pipe(ends) != 0)
            return 3;
        say("started");
        char byte;
        for (;;)
            if (::read(ends[0], &byte, 1) >= 0)
                return 3; // nothing writes to it: never here
    }
    if (mode == "stop") {
        say("started");
        ::raise(SIGSTOP);
        return 3; // never continued
    }
    if (mode == "spin past SIGXCPU")
        ::signal(SIGXCPU, SIG_IGN);
    if (mode == "spin" || mode == "spin past SIGXCPU")
        for (;;)
            spin(1e9);
    if (mode == "work") {
        spin(0.01);
        say("records");
        ::_exit(0); // at once: a sanitizer's checks at exit would add their own processor time
    }
    return 2;
}
