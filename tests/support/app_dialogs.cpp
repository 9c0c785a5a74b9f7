#include "support/app_dialogs.hpp"

#include <vector>

namespace test_support {

namespace {

std::vector<unsigned long> window_ids(const std::string& listed)
{
    std::vector<unsigned long> ids;
    for (std::size_t start = 0; start < listed.size();) {
        std::size_t end = listed.find('\n', start);
        if (end == std::string::npos)
            end = listed.size();
        if (end > start)
            ids.push_back(std::stoul(listed.substr(start, end - start)));
        start = end + 1;
    }
    return ids;
}

}  // namespace

unsigned long wait_for_dialog(app_run& run, const std::string& title, double seconds)
{
    const unsigned long main = run.window();
    unsigned long dialog = 0;
    wait_until(
        [&] {
            std::vector<std::string> args{"/usr/bin/xdotool", "search", "--all", "--onlyvisible", "--pid",
                                          std::to_string(run.pid)};
            if (!title.empty())
                args.insert(args.end(), {"--name", title});
            for (unsigned long w : window_ids(run_on_display(run.server, args)))
                if (w != main)
                    dialog = w;
            return dialog != 0 || !run.running();
        },
        seconds);
    return dialog;
}

void choose_file(app_run& run, unsigned long dialog, const std::string& path)
{
    const std::string d = std::to_string(dialog);
    run_on_display(run.server, {"/usr/bin/xdotool", "windowfocus", "--sync", d, "sleep", "0.5", "keydown", "ctrl",
                                "key", "l", "keyup", "ctrl", "sleep", "0.5"});
    run.type(path);
    run_on_display(run.server, {"/usr/bin/xdotool", "sleep", "1", "key", "Return"});
}

void press_in(app_run& run, unsigned long window, const std::string& keys)
{
    run_on_display(run.server,
                   {"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(window), "sleep", "0.3", "key", keys});
}

bool window_visible(app_run& run, unsigned long window)
{
    const std::string state = run_on_display(run.server, {"/usr/bin/xwininfo", "-id", std::to_string(window)});
    return state.find("IsViewable") != std::string::npos;
}

}  // namespace test_support
