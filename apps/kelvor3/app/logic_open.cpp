// Opening models: storing requests from the command line, the open dialog and drops, and loading
// them in the next frame.

#include "kelvor3/app/logic.hpp"

#include <algorithm>
#include <memory>

#include "kelvor3/app/open_rules.hpp"
#include "kelvor3/batch/batch_options.hpp"
#include "logging/log.hpp"
#include "utils/timer.hpp"
#include "wnd_system/file_dialogs.hpp"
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
    const bool y_up = config_y_up(*config);
    wnd_system::show_wait_cursor(true);
    const open_request_data& request = *open_request;
    if (!request.append)
        scene.clear();
    for (unsigned i = 0; i < request.files.count; ++i) {
        const std::string& path = request.files.paths[i];
        if (logging::mask & logging::level::info)
            logging::info() << "loading " << path << logging::endl;
        const std::uint64_t start = utils::performance_counter();
        scene.load_file(path, y_up);
        if (logging::mask & logging::level::info) {
            const float ms = float(utils::performance_counter() - start) * timer.seconds_per_tick * 1000.0f;
            logging::info() << "loaded in " << ms << " ms" << logging::endl;
        }
    }
    camera.frame_scene(scene.bounds);
    uv_view.reset_layout(scene.uv_object_count);
    start_bake();
    if (!request.append && request.files.count == 1)
        set_title(file_name_of(request.files.paths[0]));
    else
        set_title("");
    open_request.reset();
    wnd_system::show_wait_cursor(false);
}

}  // namespace kelvor3
