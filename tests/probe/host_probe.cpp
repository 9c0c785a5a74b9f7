// A small program on the application host for the checks made from outside (tests/window):
// it hosts an application that draws nothing and, on its first frame, does what its option asks.
//
//   kelvor_host_probe --config FILE [--idle | --clipboard W H | --open-dialog | --save-dialog]
//
// It reads the window settings from FILE, writes "ready" once the first frame ran (after the
// option's work, which prints its own lines), and on close writes the settings back to FILE and
// prints "closed".

#include "wnd_system/app.hpp"
#include "wnd_system/clipboard.hpp"
#include "wnd_system/file_dialogs.hpp"
#include "wnd_system/window_settings.hpp"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct probe_options {
    std::string mode = "--idle";
    unsigned width = 0, height = 0;
};

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct probe_app {
    probe_app(wnd_system::window_handle, const probe_options& options) : options(options) {}
    void resize(unsigned, unsigned) {}
    bool update()
    {
        if (++frames != 1)
            return false;
        if (options.mode == "--clipboard") {
            // A grey ramp that differs along both axes, so a flipped or shifted row shows.
            std::vector<unsigned char> pixels(std::size_t(options.width) * options.height);
            for (unsigned y = 0; y < options.height; ++y)
                for (unsigned x = 0; x < options.width; ++x)
                    pixels[std::size_t(y) * options.width + x] = (unsigned char)((x * 7 + y * 13) & 255);
            wnd_system::copy_image_to_clipboard(options.width, options.height, pixels.data());
            say("clipboard ready");
        } else if (options.mode == "--open-dialog") {
            unsigned index = 1;
            say("dialog opening");
            const wnd_system::file_list chosen = wnd_system::get_open_filenames(index);
            say("open " + std::to_string(chosen.count) + " " + std::to_string(index));
            for (unsigned i = 0; i < chosen.count; ++i)
                say("path " + chosen.paths[i]);
        } else if (options.mode == "--save-dialog") {
            unsigned index = 0;
            say("dialog opening");
            const auto path = wnd_system::get_save_filename("PNG image\0*.png\0All files\0*.*\0\0", index);
            say("save " + std::to_string(index) + " " + (path ? *path : std::string("-")));
        }
        say("ready");
        return false;
    }
    void on_key_down(unsigned) {}
    void on_key_up(unsigned) {}
    void on_mouse_move(std::int16_t, std::int16_t, unsigned) {}
    void on_mouse_button(std::int16_t, std::int16_t, unsigned) {}

    probe_options options;
    int frames = 0;
    std::int16_t wheel_delta = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    probe_options options;
    std::string config_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc) {
            config_path = argv[++i];
        } else if (arg == "--clipboard" && i + 2 < argc) {
            options.mode = arg;
            options.width = unsigned(std::atoi(argv[++i]));
            options.height = unsigned(std::atoi(argv[++i]));
        } else {
            options.mode = arg;
        }
    }
    boost::property_tree::ptree tree;
    try {
        boost::property_tree::read_info(config_path, tree);
    } catch (...) {
    }
    const wnd_system::view_parameters view = wnd_system::read_view_parameters(tree);
    wnd_system::window_placement placement = wnd_system::read_window_placement(tree, view);
    int result = 0;
    {
        wnd_system::application<probe_app> host(options, view, &placement);
        result = host.run();
        // Written before the host is torn down, as kelvor's entry point does.
        wnd_system::write_view_parameters(view, tree);
        wnd_system::write_window_placement(placement, tree);
        if (!config_path.empty())
            boost::property_tree::write_info(config_path, tree);
    }
    say("closed");
    return result;
}
