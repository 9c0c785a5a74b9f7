// Opening models: storing requests from the command line, the open dialog and drops, and loading
// them in the next frame; files that cannot be read are reported and change nothing.

#include "kelvor3/app/logic.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "kelvor3/app/model_save.hpp"
#include "kelvor3/app/open_rules.hpp"
#include "kelvor3/scene/user_config.hpp"
#include "logging/log.hpp"
#include "utils/reason_text.hpp"
#include "utils/timer.hpp"
#include "wnd_system/file_dialogs.hpp"
#include "wnd_system/message_box.hpp"
#include "wnd_system/window_services.hpp"

namespace kelvor3 {

void logic::set_title(const std::string& file_name)
{
    wnd_system::set_window_title(window, title_text(file_name, scene.object_count != 0));
}

void logic::open_files(const std::vector<std::string>& paths)
{
    wnd_system::file_list files{std::make_unique<std::string[]>(paths.size()), unsigned(paths.size())};
    std::copy(paths.begin(), paths.end(), files.paths.get());
    open_request.reset();
    open_request = open_request_data{std::move(files), false};
}

void logic::on_drop(std::unique_ptr<std::string[]> paths, unsigned count, bool copy)
{
    open_request.reset();
    open_request = open_request_data{{std::move(paths), count}, copy};
}

void logic::open_dialog()
{
    unsigned index = unsigned(open_filter_index(*config));
    wnd_system::file_list chosen = wnd_system::get_open_filenames(index);
    if (chosen.count == 0)
        return;
    config->put("saving.fmt3d", index);
    open_request.reset();
    open_request = open_request_data{std::move(chosen), false};
}

void logic::load_pending()
{
    if (!open_request)
        return;
    const open_request_data request = std::move(*open_request);
    open_request.reset();
    const bool y_up = config_y_up(*config);
    wnd_system::show_wait_cursor(true);
    // Each file is read whole before it changes the scene, and a replacing open clears the scene
    // only once a file has been read: files that cannot be read leave the scene, its bake and the
    // title as they were, and are named together in one box at the end.
    std::vector<std::string> faults;
    std::vector<std::string> loaded;
    bool cleared = request.append;
    for (unsigned i = 0; i < request.files.count; ++i) {
        const std::string& path = request.files.paths[i];
        if (logging::mask & logging::level::info)
            logging::info() << "loading " << utils::visible_text(path) << logging::endl;
        const std::uint64_t start = utils::performance_counter();
        built_model model;
        if (std::string fault = read_model_file(path, y_up, model); !fault.empty()) {
            faults.push_back(std::move(fault));
            continue;
        }
        if (!std::exchange(cleared, true))
            scene.clear();
        scene.add_model(path, std::move(model));
        loaded.push_back(path);
        if (logging::mask & logging::level::info) {
            const float ms = float(utils::performance_counter() - start) * timer.seconds_per_tick * 1000.0f;
            logging::info() << "loaded in " << ms << " ms" << logging::endl;
        }
    }
    if (!loaded.empty()) {
        camera.frame_scene(scene.bounds);
        uv_view.reset_layout(scene.uv_object_count);
        start_bake();
        set_title(!request.append && loaded.size() == 1 ? file_name_of(loaded[0]) : std::string());
    }
    wnd_system::show_wait_cursor(false);
    if (!faults.empty())
        wnd_system::show_message_box(window, listed_lines(faults), "Open", wnd_system::box_buttons::ok,
                                     wnd_system::box_icon::error);
}

}  // namespace kelvor3
