// The settings dialog of kelvor and applying what it returns.

#include "kelvor3/app/logic.hpp"

#include "gl/gl_api.hpp"
#include "kelvor3/app/app_config.hpp"
#include "kelvor3/app/settings_dialog_state.hpp"

namespace kelvor3 {

void logic::apply_view_colors(std::int32_t background, std::int32_t wire, std::int32_t select)
{
    const vmath::t_vec3 bg = unpack_color(background);
    gl::glClearColor(bg.x, bg.y, bg.z, 1.0f);
    dark_background = bg.x + bg.y + bg.z < 1.5f;
    const vmath::t_vec3 w = unpack_color(wire);
    set_wire_color(views, {w.x, w.y, w.z, 1.0f});
    const vmath::t_vec3 s = unpack_color(select);
    select_color = {s.x, s.y, s.z, 1.0f};
}

void logic::settings_dialog()
{
    // OK has written the configuration keys; the camera and the views follow at once.
    const std::optional<settings_dialog_state> accepted =
        edit_settings(window, *config, camera.fov, dialog_actions());
    if (!accepted)
        return;
    if (accepted->fov != camera.fov)
        camera.set_fov(accepted->fov);
    apply_view_colors(accepted->bg_color, accepted->wire_color, accepted->select_color);
}

}  // namespace kelvor3
