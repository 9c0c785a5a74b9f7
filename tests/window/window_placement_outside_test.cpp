// The main window's place and size from one run to the next, seen from outside on a desktop whose
// window manager (openbox) draws frames: started, moved or resized, maximised or in full screen,
// closed, started again, with the client area read back by xwininfo.

#include "support/temp_dir.hpp"
#include "support/x_session.hpp"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::child_process;
using test_support::x_session;

// The session's screen (x_session) and the default client area centred on it.
constexpr int screen_width = 1280, screen_height = 1024;

struct geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const geometry& g)
{
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// Polls `done` every 20 ms until it holds or 60 s pass (tests side by side load the machine);
// returns whether it held.
bool wait_until(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The client area of window `id` in screen coordinates, as xwininfo reports it.
geometry client_area(const x_session& session, const std::string& id)
{
    const std::string info = session.run({"xwininfo", "-id", id}).out;
    geometry g;
    auto field = [&](const char* label) {
        const std::size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::string(label).size());
    };
    g.x = field("Absolute upper-left X:");
    g.y = field("Absolute upper-left Y:");
    g.width = field("Width:");
    g.height = field("Height:");
    return g;
}

// Whether window `id` is maximised and spans the screen's width.
bool maximized(const x_session& session, const std::string& id)
{
    return session.run({"xprop", "-id", id, "_NET_WM_STATE"}).out.find("_NET_WM_STATE_MAXIMIZED_VERT") !=
               std::string::npos &&
           client_area(session, id).width == screen_width;
}

// One run of a program on the host: started, its window found, closed the way the window
// manager closes it (WM_DELETE_WINDOW), its end waited for.
class window_run {
public:
    window_run(const x_session& session, std::vector<std::string> args, std::vector<test_support::env_change> env)
        : session(session), program(std::move(args), with_display(session, std::move(env)))
    {
        // A search can fail outright when a window it looks at goes away meanwhile (the window
        // manager's frames): search again until the window shows.
        wait_until([&] {
            const auto found = session.run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.id())});
            id = found.out.substr(0, found.out.find('\n'));
            return !id.empty();
        });
    }

    const std::string& window() const { return id; }
    geometry area() const { return client_area(session, id); }

    // Waits until the client area is `wanted` (the window manager places a window a moment after
    // it shows); returns what it is then.
    geometry settle_at(const geometry& wanted) const
    {
        geometry now;
        wait_until([&] { return (now = area()) == wanted; });
        return now;
    }

    // Waits until the client area differs from `before` (a move or resize done); returns it.
    geometry changed_from(const geometry& before) const
    {
        geometry now;
        wait_until([&] { return (now = area()) != before && now.width > 0; });
        return now;
    }

    // Closes the window and waits for the program's end (its settings are written by then).
    // The exit code is not judged here: SDL's wake-up message to a window that has just gone can
    // end the teardown with an X error, after the settings are written.
    bool close()
    {
        session.run({"wmctrl", "-i", "-c", id});
        return program.stop(0, 60s) != -1;
    }

private:
    static std::vector<test_support::env_change> with_display(const x_session& session,
                                                              std::vector<test_support::env_change> env)
    {
        for (const auto& change : session.env())
            env.push_back(change);
        env.push_back({"GSETTINGS_BACKEND", "memory"});
        return env;
    }

    const x_session& session;
    child_process program;
    std::string id;
};

// The host probe with its settings in the folder's config.info.
struct probe_runs {
    x_session session{true};
    test_support::temp_dir folder;

    std::string config_path() const { return folder.file("config.info"); }
    std::unique_ptr<window_run> start()
    {
        return std::make_unique<window_run>(
            session, std::vector<std::string>{KELVOR_HOST_PROBE_PATH, "--config", config_path()},
            std::vector<test_support::env_change>{});
    }
    boost::property_tree::ptree config() const
    {
        boost::property_tree::ptree tree;
        boost::property_tree::read_info(config_path(), tree);
        return tree;
    }
    void set(const std::string& key, const std::string& value)
    {
        boost::property_tree::ptree tree = config();
        tree.put(key, value);
        boost::property_tree::write_info(config_path(), tree);
    }
};

std::string window_keys(const boost::property_tree::ptree& config)
{
    std::string text;
    for (const char* key : {"left", "top", "right", "bottom", "maximized"})
        text += std::string(key) + "=" + config.get<std::string>(std::string("window.") + key, "-") + " ";
    return text;
}

const geometry centred{(screen_width - 800) / 2, (screen_height - 600) / 2, 800, 600};

// A first start on the fresh folder: the client area opens centred, then the window is moved to
// put its frame's corner at (x, y). Returns the run, its window still open, and sets `placed` to
// the client area there.
std::unique_ptr<window_run> start_moved(probe_runs& runs, const std::string& x, const std::string& y, geometry& placed)
{
    auto run = runs.start();
    EXPECT_FALSE(run->window().empty());
    EXPECT_EQ(run->settle_at(centred), centred) << "the first window's client area is centred";
    runs.session.run({"xdotool", "windowmove", run->window(), x, y});
    placed = run->changed_from(centred);
    return run;
}

TEST(window_placement_outside, a_moved_and_resized_window_comes_back_run_after_run)
{
    probe_runs runs;
    geometry placed;
    {
        geometry moved;
        auto run = start_moved(runs, "100", "50", moved);
        runs.session.run({"xdotool", "windowsize", run->window(), "900", "650"});
        placed = run->changed_from(moved);
        EXPECT_EQ(placed.width, 900);
        EXPECT_EQ(placed.height, 650);
        ASSERT_TRUE(run->close());
    }
    const std::string stored = window_keys(runs.config());
    for (int again = 0; again < 4; ++again) {
        SCOPED_TRACE("start " + std::to_string(again + 2));
        auto run = runs.start();
        EXPECT_EQ(run->settle_at(placed), placed);
        ASSERT_TRUE(run->close());
        EXPECT_EQ(window_keys(runs.config()), stored);
    }
}

TEST(window_placement_outside, a_maximised_window_comes_back_maximised_and_restores_its_place)
{
    probe_runs runs;
    geometry placed;
    {
        auto run = start_moved(runs, "60", "90", placed);
        runs.session.run({"wmctrl", "-i", "-r", run->window(), "-b", "add,maximized_vert,maximized_horz"});
        ASSERT_TRUE(wait_until([&] { return maximized(runs.session, run->window()); }));
        ASSERT_TRUE(run->close());
    }
    EXPECT_EQ(runs.config().get<std::string>("window.maximized"), "true");
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE("start " + std::to_string(again + 2));
        auto run = runs.start();
        EXPECT_TRUE(wait_until([&] { return maximized(runs.session, run->window()); }));
        const geometry full = run->area();
        runs.session.run({"wmctrl", "-i", "-r", run->window(), "-b", "remove,maximized_vert,maximized_horz"});
        EXPECT_EQ(run->settle_at(placed), placed) << "un-maximised, it is where it was put";
        runs.session.run({"wmctrl", "-i", "-r", run->window(), "-b", "add,maximized_vert,maximized_horz"});
        ASSERT_TRUE(wait_until([&] { return maximized(runs.session, run->window()); }));
        EXPECT_EQ(run->settle_at(full), full);
        ASSERT_TRUE(run->close());
    }
    auto run = runs.start();
    EXPECT_TRUE(wait_until([&] { return maximized(runs.session, run->window()); }));
    runs.session.run({"wmctrl", "-i", "-r", run->window(), "-b", "remove,maximized_vert,maximized_horz"});
    EXPECT_EQ(run->settle_at(placed), placed);
    ASSERT_TRUE(run->close());
    EXPECT_EQ(runs.config().get<std::string>("window.maximized"), "false");
}

TEST(window_placement_outside, a_session_closed_in_full_screen_keeps_the_normal_window)
{
    probe_runs runs;
    geometry placed;
    ASSERT_TRUE(start_moved(runs, "200", "120", placed)->close());
    const std::string stored = window_keys(runs.config());
    runs.set("view.fullscreen", "true");
    {
        auto run = runs.start();
        const geometry screen{0, 0, screen_width, screen_height};
        EXPECT_EQ(run->settle_at(screen), screen);
        ASSERT_TRUE(run->close());
    }
    EXPECT_EQ(window_keys(runs.config()), stored);
    runs.set("view.fullscreen", "false");
    auto run = runs.start();
    EXPECT_EQ(run->settle_at(placed), placed);
    ASSERT_TRUE(run->close());
}

TEST(window_placement_outside, kelvor_opens_where_it_was_closed)
{
    x_session session(true);
    test_support::temp_dir home;
    const std::vector<test_support::env_change> env{{"XDG_CONFIG_HOME", home.path()}, {"HOME", home.path()},
                                                    {"KELVOR_UPDATE_URL", "http://127.0.0.1:9/"}};
    geometry placed;
    {
        window_run run(session, {KELVOR_PATH}, env);
        ASSERT_FALSE(run.window().empty());
        EXPECT_EQ(run.settle_at(centred), centred);
        session.run({"xdotool", "windowmove", run.window(), "30", "40"});
        placed = run.changed_from(centred);
        ASSERT_TRUE(run.close());
    }
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE("start " + std::to_string(again + 2));
        window_run run(session, {KELVOR_PATH}, env);
        EXPECT_EQ(run.settle_at(placed), placed);
        ASSERT_TRUE(run.close());
    }
}

// Full screen the way the desktop makes it (the window manager's state, not kelvor's own) is a
// full-screen session too: closed in it, kelvor keeps the last normal window, run after run.
TEST(window_placement_outside, kelvor_closed_in_the_window_managers_full_screen_keeps_the_normal_window)
{
    x_session session(true);
    test_support::temp_dir home;
    const std::vector<test_support::env_change> env{{"XDG_CONFIG_HOME", home.path()}, {"HOME", home.path()},
                                                    {"KELVOR_UPDATE_URL", "http://127.0.0.1:9/"}};
    const auto stored = [&] {
        boost::property_tree::ptree tree;
        boost::property_tree::read_info(home.file("kelvor3/config.info"), tree);
        return window_keys(tree);
    };
    geometry placed;
    {
        window_run run(session, {KELVOR_PATH}, env);
        ASSERT_FALSE(run.window().empty());
        EXPECT_EQ(run.settle_at(centred), centred);
        session.run({"xdotool", "windowmove", run.window(), "200", "100"});
        placed = run.changed_from(centred);
        ASSERT_TRUE(run.close());
    }
    const std::string normal = stored();
    {
        window_run run(session, {KELVOR_PATH}, env);
        ASSERT_EQ(run.settle_at(placed), placed);
        session.run({"wmctrl", "-i", "-r", run.window(), "-b", "add,fullscreen"});
        const geometry screen{0, 0, screen_width, screen_height};
        ASSERT_EQ(run.settle_at(screen), screen);
        ASSERT_TRUE(run.close());
    }
    EXPECT_EQ(stored(), normal);
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE("start " + std::to_string(again + 3));
        window_run run(session, {KELVOR_PATH}, env);
        EXPECT_EQ(run.settle_at(placed), placed) << "the window opens where it was before full screen";
        ASSERT_TRUE(run.close());
        EXPECT_EQ(stored(), normal);
    }
}

}  // namespace
