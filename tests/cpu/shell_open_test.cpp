// What F1 learns of the help page it hands to xdg-open: a stand-in xdg-open on PATH ends in each
// way xdg-open can, and the watch tells the outcome (and why it failed) once it is known.

#include "wnd_system/shell_open.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using wnd_system::open_outcome;

// PATH set to one folder for the life of the owner.
struct path_only {
    explicit path_only(const std::string& folder) : before(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        setenv("PATH", folder.c_str(), 1);
    }
    ~path_only() { setenv("PATH", before.c_str(), 1); }
    std::string before;
};

bool known_within(const std::atomic<int>& calls, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (calls.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    return calls.load() != 0;
}

TEST(shell_open_watched, tells_how_xdg_open_ended_once_it_is_known)
{
    const struct {
        const char* name;
        std::string script;  // the stand-in xdg-open's body after "#!/bin/sh"
        std::chrono::milliseconds handoff;
        open_outcome outcome;
        std::string reason;
    } cases[] = {
        {"handed on", "printf '%s|%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/asked.txt\"\nexit 0", 60s,
         open_outcome::opened, ""},
        {"no browser", "exit 3", 60s, open_outcome::failed, "xdg-open ended with status 3"},
        {"killed", "kill -9 $$", 60s, open_outcome::failed, "xdg-open was ended by signal 9"},
        // Still running when the hand-off time is over: a viewer in the foreground, whose own end
        // says nothing about the page having opened.
        {"runs a viewer", "exec >/dev/null 2>&1\nsleep 2\nexit 1", 100ms, open_outcome::opened, ""},
    };
    const std::string target = "/a folder/with 'quotes' & $(signs)/help.html";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::temp_dir bin;
        ASSERT_TRUE(test_support::write_file(bin.file("xdg-open"), "#!/bin/sh\n" + c.script + "\n"));
        ASSERT_EQ(chmod(bin.file("xdg-open").c_str(), 0755), 0);
        std::atomic<int> calls{0};
        std::shared_ptr<const wnd_system::open_watch> watch;
        {
            const path_only path(bin.path() + ":/usr/bin:/bin");
            watch = wnd_system::shell_open_watched(target, c.handoff, [&calls] { ++calls; });
        }
        ASSERT_TRUE(watch);
        ASSERT_TRUE(known_within(calls, 90s));
        EXPECT_EQ(watch->outcome.load(), c.outcome);
        EXPECT_EQ(watch->reason, c.reason);
        if (std::string(c.name) == "handed on") {
            EXPECT_EQ(test_support::read_file(bin.file("asked.txt")), "1|" + target + "\n");
        }
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(calls.load(), 1) << "told once";
    }
}

TEST(shell_open_watched, without_xdg_open_fails_at_once)
{
    test_support::temp_dir empty;
    std::atomic<int> calls{0};
    std::shared_ptr<const wnd_system::open_watch> watch;
    {
        const path_only path(empty.path());
        watch = wnd_system::shell_open_watched("/help.html", 300ms, [&calls] { ++calls; });
    }
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->outcome.load(), open_outcome::failed);
    EXPECT_EQ(watch->reason, "xdg-open cannot be started: No such file or directory");
    EXPECT_EQ(calls.load(), 0);
}

}  // namespace
