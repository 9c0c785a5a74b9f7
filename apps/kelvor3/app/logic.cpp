// The application object's construction, resources and teardown.

#include "kelvor3/app/logic.hpp"

#include "gl/gl_api.hpp"
#include "kelvor3/app/app_config.hpp"
#include "logging/log.hpp"

#include <chrono>
#include "wnd_system/drop_target.hpp"
#include "wnd_system/gl_context.hpp"
#include "wnd_system/sdl_gl_context.hpp"

namespace kelvor3 {

namespace {

const char* gl_text(GLenum name)
{
    // glGetString gives null when it fails, and this returns an empty string instead so the result
    // can always be used as text.
    const auto* text = reinterpret_cast<const char*>(gl::glGetString(name));
    return text ? text : "";
}

}  // namespace

void logic::log_gl_info()
{
    wnd_system::log_gl_info();
}

logic::logic(wnd_system::window_handle main_window, std::pair<boost::property_tree::ptree&, const std::string&> args)
    : window((log_gl_info(), main_window)), scene((args.second + "/").c_str()), config(&args.first)
{
    boost::property_tree::ptree& tree = args.first;
    const std::string& folder = args.second;

    camera.init(fov_radians(read_fov_degrees(tree)));
    // The UV view starts at zoom 1, panned by half a unit on each axis.
    uv_view.zoom = 1.0f;
    uv_view.pan[0] = 0.5f;
    uv_view.pan[1] = -0.5f;
    uv_view.extent = 1.0f;

    uv_mode = tree.get("view.uv_mode", false);
    wire_mode = tree.get("view.wire_mode", false);
    obj_list = tree.get("view.obj_list", true);
    ao_settings = tree.get("view.ao_settings", true);

    // Every GL program below is built through this one cache, so it must exist before the first
    // build and is dropped only after the last.
    program_cache.emplace(folder + "/" + shader::cache_file_name);
    build_view_programs(views, *program_cache);
    gui_input = {};
    picker.emplace(*program_cache);
    shader_set.emplace(*program_cache);
    gui.emplace(*program_cache);

    // The wireframe programs are built with the driver's vendor string, which is empty if the
    // query failed.
    build_wire_programs(views, *program_cache, gl_text(GL_VENDOR));
    // Written now when a program was added; nothing is built through it afterwards.
    program_cache.reset();

    // An interval of 0 asks for swaps without waiting for vertical sync; the warning appears only
    // when that fails and warnings are logged.
    if (!wnd_system::set_swap_interval(0) && (logging::mask & logging::level::warn))
        logging::warn() << "EXT_swap_control not available" << logging::endl;

    // The callback captures this, which is why the destructor revokes the drop target before
    // anything else is released.
    wnd_system::allow_drop_target(window, [this](std::unique_ptr<std::string[]> paths, unsigned count, bool copy) {
        on_drop(std::move(paths), count, copy);
    });

    finish_view_resources(views);

    apply_view_colors(tree.get("view.color.bg", default_background), tree.get("view.color.wire", default_wire_color),
                      tree.get("view.color.select", default_select_color));

    gl::glDepthFunc(GL_LEQUAL);
    gl::glEnable(GL_DEPTH_TEST);
    gl::glEnable(GL_CULL_FACE);

    // The automatic update check, when on and due: the time of this check is stored at once.
    if (tree.get("other.auto_update", true)) {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch()).count();
        if (update_check_due(now, tree.get_optional<std::int64_t>("other.last_update_check"))) {
            // The time is stored before the thread starts, so the next run waits the interval
            // whatever the check's outcome.
            tree.put("other.last_update_check", now);
            start_update_thread(update_available, version_url());
        }
    }
}

logic::~logic()
{
    wnd_system::revoke_drop_target(window);
    // The field of view goes back in degrees, the unit read_fov_degrees expects next time.
    config->put("view.fov", fov_degrees(camera.fov));
    config->put("view.uv_mode", uv_mode);
    config->put("view.wire_mode", wire_mode);
    config->put("view.obj_list", obj_list);
    config->put("view.ao_settings", ao_settings);
}

void logic::resize(unsigned width, unsigned height)
{
    camera.resize(width, height);
    gl::glViewport(0, 0, GLsizei(width), GLsizei(height));
    uv_view.resize(width, height);
    // Two over the size maps a pixel length onto clip space's span of 2; for example, a width of
    // 800 gives 0.0025.
    gui->program.scale[0] = 2.0f * (1.0f / float(width));
    gui->program.scale[1] = 2.0f * (1.0f / float(height));
}

}  // namespace kelvor3
