// Checks of the host made from outside its process, on a private X display: what the window
// manager is told, wake-ups and processor use while idle, the clipboard as another program reads
// it, and the file dialog as a user types into it.

#include "support/temp_dir.hpp"
#include "support/x_session.hpp"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test_support::child_process;
using test_support::x_session;

// Waits for the line `wanted` (skipping others); false when the probe ends or 60 s pass.
bool wait_for_line(child_process& probe, const std::string& wanted, std::string* seen = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        const auto line = probe.next_line(5s);
        if (!line)
            continue;
        if (seen)
            *seen += *line + "\n";
        if (line->rfind(wanted, 0) == 0)
            return true;
    }
    return false;
}

// The probe's environment: the session's display, GTK settings kept in memory (no session bus
// here to store them).
std::vector<test_support::env_change> probe_env(const x_session& session)
{
    auto env = session.env();
    env.push_back({"GSETTINGS_BACKEND", "memory"});
    return env;
}

struct probe_run {
    test_support::temp_dir folder;
    x_session session;
    child_process probe;

    probe_run(bool window_manager, std::vector<std::string> mode)
        : session(window_manager), probe(arguments(std::move(mode)), probe_env(session))
    {
    }

    std::vector<std::string> arguments(std::vector<std::string> mode)
    {
        std::vector<std::string> args{KELVOR_HOST_PROBE_PATH, "--config", folder.file("config.info")};
        args.insert(args.end(), mode.begin(), mode.end());
        return args;
    }

    // The probe's window, found by its title.
    std::string window_id()
    {
        const auto found = session.run({"xdotool", "search", "--sync", "--name", "^Kelvor 3\\.0\\.54$"});
        return found.out.substr(0, found.out.find('\n'));
    }
};

TEST(host_outside, the_window_manager_is_told_the_minimum_size)
{
    probe_run run(true, {"--idle"});
    ASSERT_TRUE(wait_for_line(run.probe, "ready"));
    const std::string id = run.window_id();
    ASSERT_FALSE(id.empty());
    const auto hints = run.session.run({"xprop", "-id", id, "WM_NORMAL_HINTS"});
    EXPECT_NE(hints.out.find("program specified minimum size: 640 by 420"), std::string::npos) << hints.out;

    // Asking for a smaller window gets the minimum.
    run.session.run({"xdotool", "windowsize", "--sync", id, "300", "200"}, 10);
    std::this_thread::sleep_for(300ms);
    const auto geometry = run.session.run({"xdotool", "getwindowgeometry", id});
    int width = 0, height = 0;
    const std::size_t at = geometry.out.find("Geometry: ");
    ASSERT_NE(at, std::string::npos) << geometry.out;
    ASSERT_EQ(std::sscanf(geometry.out.c_str() + at, "Geometry: %dx%d", &width, &height), 2);
    EXPECT_GE(width, 640);
    EXPECT_GE(height, 420);

    // SIGTERM closes through the close path: the settings are written.
    EXPECT_EQ(run.probe.stop(SIGTERM, 30s), 0);
    boost::property_tree::ptree config;
    boost::property_tree::read_info(run.folder.file("config.info"), config);
    EXPECT_EQ(config.get<int>("view.width"), 800);
    EXPECT_GE(config.get<int>("window.right") - config.get<int>("window.left"), 640);
}

// What the probe takes of the processors over 5 s of idling, measured once its start (GL, GTK) is
// over: after the first half second in which it slept at most twice (at most 30 s of waiting).
test_support::processor_use idle_use(child_process& probe)
{
    test_support::processor_use last = test_support::processor_use_of(probe.id());
    EXPECT_GE(last.sleeps, 0);
    EXPECT_GE(last.seconds, 0.0);
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(500ms);
        const test_support::processor_use now = test_support::processor_use_of(probe.id());
        const bool quiet = now.sleeps - last.sleeps <= 2;
        last = now;
        if (quiet)
            break;
    }
    std::this_thread::sleep_for(5s);
    const test_support::processor_use now = test_support::processor_use_of(probe.id());
    return {now.seconds - last.seconds, now.sleeps - last.sleeps};
}

TEST(host_outside, idle_sleeps_until_something_happens)
{
    // Without GTK, and with GTK running beside SDL for the clipboard (its wait looks at GTK's
    // sources twice a second). Counted in wake-ups, which a loaded machine does not change: a host
    // drawing frames or polling for events wakes hundreds of times; one spinning without sleeping
    // shows in its processor time (1 % of a core at most).
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"--idle"},
                                                std::vector<std::string>{"--clipboard", "8", "8"}}) {
        probe_run run(false, mode);
        ASSERT_TRUE(wait_for_line(run.probe, "ready"));
        const test_support::processor_use used = idle_use(run.probe);
        EXPECT_LE(used.sleeps, 25) << mode[0] << ": wake-ups in 5 s";
        EXPECT_LT(used.seconds, 0.05) << mode[0] << ": processor seconds in 5 s";
    }
}

TEST(host_outside, the_clipboard_image_reads_back_in_another_program)
{
    const int width = 37, height = 23;  // odd width: no row padding may show
    probe_run run(false, {"--clipboard", std::to_string(width), std::to_string(height)});
    ASSERT_TRUE(wait_for_line(run.probe, "ready"));
    const auto targets = run.session.run({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
    EXPECT_NE(targets.out.find("image/png"), std::string::npos) << targets.out;
    for (int reading = 0; reading < 2; ++reading) {  // it stays pasteable
        const auto png = run.session.run({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
        ASSERT_EQ(png.exit_code, 0) << png.err;
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load_from_memory(
            reinterpret_cast<const unsigned char*>(png.out.data()), int(png.out.size()), &w, &h, &channels, 3);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        int wrong = 0;
        for (int y = 0; y < h && y < height; ++y)
            for (int x = 0; x < w && x < width; ++x) {
                const unsigned char grey = (unsigned char)((x * 7 + y * 13) & 255);
                const unsigned char* p = pixels + 3 * (y * w + x);
                wrong += p[0] != grey || p[1] != grey || p[2] != grey;
            }
        stbi_image_free(pixels);
        EXPECT_EQ(wrong, 0) << "pixels differing, first row on top";
    }
}

// Waits for a window titled `title` on the session, types `text` into its location entry and
// presses Return.
void type_into(const x_session& session, const std::string& title, const std::string& text)
{
    const auto found = session.run({"xdotool", "search", "--sync", "--name", title});
    const std::string id = found.out.substr(0, found.out.find('\n'));
    ASSERT_FALSE(id.empty()) << found.err;
    session.run({"xdotool", "windowactivate", "--sync", id}, 10);
    std::this_thread::sleep_for(500ms);  // the chooser reads its folder first
    session.run({"xdotool", "key", "--clearmodifiers", "ctrl+l"});
    std::this_thread::sleep_for(300ms);
    session.run({"xdotool", "key", "ctrl+a"});
    session.run({"xdotool", "type", "--delay", "30", text});
    std::this_thread::sleep_for(500ms);
    session.run({"xdotool", "key", "Return"});
}

TEST(host_outside, the_open_dialog_accepts_a_typed_path)
{
    probe_run run(true, {"--open-dialog"});
    const std::string model = run.folder.file("Model one.OBJ");
    ASSERT_TRUE(test_support::write_file(model, "v 0 0 0\n"));
    ASSERT_TRUE(wait_for_line(run.probe, "dialog opening"));
    // A busy machine may lose keys while the dialog comes up: type again until it answers.
    std::string seen;
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
        type_into(run.session, "^Open$", model);
        const auto line = run.probe.next_line(15s);
        answered = line.has_value();
        if (line)
            seen += *line + "\n";
    }
    ASSERT_TRUE(answered);
    ASSERT_TRUE(wait_for_line(run.probe, "ready", &seen)) << seen;
    EXPECT_NE(seen.find("open 1 1\n"), std::string::npos) << seen;  // the OBJ filter matches ".OBJ"
    EXPECT_NE(seen.find("path " + model + "\n"), std::string::npos) << seen;
    EXPECT_EQ(run.probe.stop(SIGTERM, 30s), 0);
}

TEST(host_outside, the_save_dialog_appends_the_filter_extension_and_asks_before_replacing)
{
    probe_run run(true, {"--save-dialog"});
    const std::string existing = run.folder.file("ao.png");
    ASSERT_TRUE(test_support::write_file(existing, "old"));
    ASSERT_TRUE(wait_for_line(run.probe, "dialog opening"));
    type_into(run.session, "^Save As$", run.folder.file("ao"));
    // The question names the final file; Yes replaces it.
    const auto question = run.session.run({"xdotool", "search", "--sync", "--name", "^Confirm Save As$"});
    ASSERT_FALSE(question.out.empty());
    std::this_thread::sleep_for(300ms);
    run.session.run({"xdotool", "key", "alt+y"});
    std::string seen;
    ASSERT_TRUE(wait_for_line(run.probe, "save ", &seen)) << seen;
    EXPECT_NE(seen.find("save 0 " + existing), std::string::npos) << seen;
    EXPECT_EQ(run.probe.stop(SIGTERM, 30s), 0);
}

}  // namespace
