// Frame time of kelvor with its side panel open on a model of 2,000 objects: the real application
// object in a window of its own, each frame its whole update (views, GUI, bake step) and glFinish
// standing in for the buffer swap. Measured with nothing selected, with everything selected (a box
// for every visible row), scrolled to the middle of the list, and with the settings box and the
// list hidden. The objects are preset to skip mode, so no bake runs while frames are measured.
// Run under an X display, with a per-user folder of its own:
//
//   XDG_CONFIG_HOME=$(mktemp -d) xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_panel_frames [objects]

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gl/gl_api.hpp"
#include "kelvor3/app/logic.hpp"
#include "wnd_system/app.hpp"
#include "wnd_system/appdata.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

// A grid of small boxes, one object each ("box_0000" ...), and a settings file putting all of
// them in skip mode.
void write_model(const std::string& model, const std::string& settings, unsigned count)
{
    std::ofstream obj(model), kelvor(settings);
    const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (unsigned i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "box_%04u", i);
        const float x = float(i % 50) * 1.5f, y = float(i / 50) * 1.5f;
        obj << "g " << name << "\n";
        for (const auto& c : corners)
            obj << "v " << x + float(c[0]) << " " << y + float(c[1]) << " " << float(c[2]) * 0.5f << "\n";
        obj << "f -8 -5 -6 -7\nf -4 -3 -2 -1\nf -8 -7 -3 -4\nf -7 -6 -2 -3\nf -6 -5 -1 -2\nf -5 -8 -4 -1\n";
        kelvor << name << "\n{\n    mode 2\n    w 4\n    h 4\n    aa 2\n    q 16\n    hemi 2\n    o 100\n}\n";
    }
}

struct phase {
    const char* name;
    std::vector<double> ms;      // whole frames
    std::vector<double> gui_ms;  // the GUI pass alone
};

struct bench_args {
    boost::property_tree::ptree* config;
    std::string folder;
    std::string model;
    std::vector<phase>* phases;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// The application object, with every frame timed once the model is loaded and its (skipping)
// bake has ended.
struct timed_app {
    timed_app(wnd_system::window_handle window, bench_args a)
        : args(a), app(window, std::pair<boost::property_tree::ptree&, const std::string&>(*a.config, a.folder))
    {
        app.open_files({a.model});
    }
    void resize(unsigned w, unsigned h) { app.resize(w, h); }
    bool update()
    {
        const auto start = clock_type::now();
        app.update();
        gl::glFinish();
        const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
        if (app.bake.running() || ++settled < 10)
            return true;
        std::vector<phase>& phases = *args.phases;
        if (current < phases.size()) {
            // The GUI pass once more over the frame: its own cost (no wheel or click is pending,
            // so it changes nothing).
            const auto gui_start = clock_type::now();
            app.draw_gui();
            gl::glFinish();
            phases[current].gui_ms.push_back(
                std::chrono::duration<double, std::milli>(clock_type::now() - gui_start).count());
            phases[current].ms.push_back(ms);
            if (phases[current].ms.size() == frames_per_phase)
                next_phase();
        }
        return true;
    }
    void next_phase()
    {
        switch (++current) {
        case 1: app.select_all(); break;
        case 2: app.list_scroll = 22 * 1000; break;
        case 3: app.obj_list = false; app.ao_settings = false; break;
        default: {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        }
    }
    void on_key_down(unsigned) {}
    void on_key_up(unsigned) {}
    void on_mouse_move(std::int16_t, std::int16_t, unsigned) {}
    void on_mouse_button(std::int16_t, std::int16_t, unsigned) {}
    std::int16_t& wheel_delta() { return app.wheel_delta(); }

    static constexpr std::size_t frames_per_phase = 300;
    bench_args args;
    kelvor3::logic app;
    unsigned settled = 0;
    std::size_t current = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const unsigned count = argc > 1 ? unsigned(std::max(1, std::atoi(argv[1]))) : 2000;
    const std::string folder = wnd_system::get_appdata_folder("kelvor3");
    const std::string model = folder + "/panel_bench.obj";
    write_model(model, folder + "/panel_bench.obj.kelvor", count);

    boost::property_tree::ptree config;
    config.put("other.auto_update", false);
    std::vector<phase> phases{{"panel, nothing selected", {}, {}},
                              {"panel, all selected", {}, {}},
                              {"panel, all selected, scrolled", {}, {}},
                              {"settings and list hidden", {}, {}}};
    const wnd_system::view_parameters view{1280, 1024, false, false, false};
    wnd_system::window_placement placement{0, 0, 1280, 1024, false};
    {
        wnd_system::application<timed_app> host(bench_args{&config, folder, model, &phases}, view, &placement);
        host.run();
    }
    std::printf("%u objects, 1280 x 1024 window, %zu frames each; ms per frame (update + glFinish) and of the "
                "GUI pass alone (draw_gui + glFinish)\n",
                count, timed_app::frames_per_phase);
    for (const phase& p : phases)
        std::printf("%-30s frame median %6.2f p95 %6.2f max %7.2f | GUI median %5.2f p95 %5.2f\n", p.name,
                    percentile(p.ms, 0.5), percentile(p.ms, 0.95), percentile(p.ms, 1.0), percentile(p.gui_ms, 0.5),
                    percentile(p.gui_ms, 0.95));
    return 0;
}
