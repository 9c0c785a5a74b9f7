/*
 * Moves the settings dialog's values between config.info keys, the camera's field of view and the
 * dialog's controls. edit_settings runs the sequence: read the state with defaults, turn it into
 * fields, run the dialog, and on OK rebuild the state from the fields and write its keys back. The
 * field of view travels as whole-degree text, so it is rounded on the way out and clamped on the
 * way back.
 */
#include "kelvor3/app/settings_dialog_state.hpp"

#include "kelvor3/app/app_config.hpp"
#include "kelvor3/update/update_check.hpp"
#include "utils/build_info.hpp"

#include <algorithm>
#include <cmath>

namespace kelvor3 {

settings_dialog_state read_settings_dialog_state(const boost::property_tree::ptree& config, float camera_fov)
{
    settings_dialog_state state;
    // An out-of-range format in the file, such as 7, reads as 2; a missing key reads as 0.
    state.img_format = std::clamp(config.get("saving.img_format", 0), 0, 2);
    state.v_ao_format = std::clamp(config.get("saving.v_ao_format", 0), 0, 2);
    state.ask_overwrite = config.get("saving.ask_overwrite", true);
    state.y_up = config.get("scene.y_up", true);
    state.fov = camera_fov;
    state.bg_color = config.get("view.color.bg", default_background);
    state.wire_color = config.get("view.color.wire", default_wire_color);
    state.select_color = config.get("view.color.select", default_select_color);
    state.auto_update = config.get("other.auto_update", true);
    state.version = std::string("3.0.54 ") + utils::build_architecture();
    return state;
}

unsigned fov_field_degrees(float fov)
{
    // 0.15915494 is 1 / (2 pi), so this turns radians into degrees and adds 0.5 to round: 1.0
    // radian gives 57.796, shown as 57.
    const float degrees = fov * 360.0f * 0.15915494f + 0.5f;
    // A field of view that is not a sensible angle shows as 0 rather than as an arbitrary number.
    if (!(degrees >= 0.0f) || degrees > 1.0e6f)
        return 0;
    return unsigned(degrees);
}

float fov_from_field(const std::string& text)
{
    unsigned degrees = 0;
    bool digits = !text.empty();
    for (char c : text) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        // Saturates: any longer number is above the range anyway.
        degrees = std::min(degrees * 10 + unsigned(c - '0'), 1000u);
    }
    // Any non-digit, including a sign or a space, makes the whole text 0, which the clamp raises
    // to the minimum.
    if (!digits)
        degrees = 0;
    degrees = std::clamp(degrees, unsigned(min_fov_degrees), unsigned(max_fov_degrees));
    return fov_radians(float(degrees));
}

wnd_system::settings_dialog_fields dialog_fields(const settings_dialog_state& state)
{
    wnd_system::settings_dialog_fields fields;
    fields.img_format = state.img_format;
    fields.v_ao_format = state.v_ao_format;
    fields.ask_overwrite = state.ask_overwrite;
    fields.y_up = state.y_up;
    fields.fov_text = std::to_string(fov_field_degrees(state.fov));
    // The colours keep their bits across the signed and unsigned forms; a colour of -1 shows as
    // 0xFFFFFFFF.
    fields.select_color = std::uint32_t(state.select_color);
    fields.wire_color = std::uint32_t(state.wire_color);
    fields.bg_color = std::uint32_t(state.bg_color);
    fields.auto_update = state.auto_update;
    fields.about_text = "Kelvor " + state.version;
    return fields;
}

settings_dialog_state accepted_state(const settings_dialog_state& shown, const wnd_system::settings_dialog_fields& fields)
{
    settings_dialog_state state = shown;
    // A list without a selection keeps the value it showed.
    if (fields.img_format >= 0 && fields.img_format <= 2)
        state.img_format = fields.img_format;
    if (fields.v_ao_format >= 0 && fields.v_ao_format <= 2)
        state.v_ao_format = fields.v_ao_format;
    state.ask_overwrite = fields.ask_overwrite;
    state.y_up = fields.y_up;
    // The field of view is always rebuilt from the text, so even an untouched field becomes its
    // rounded whole-degree value.
    state.fov = fov_from_field(fields.fov_text);
    state.select_color = std::int32_t(fields.select_color);
    state.wire_color = std::int32_t(fields.wire_color);
    state.bg_color = std::int32_t(fields.bg_color);
    state.auto_update = fields.auto_update;
    return state;
}

wnd_system::settings_dialog_actions dialog_actions()
{
    // The lambda runs the update check only when the dialog invokes it.
    return {home_page_url, [] { return check_for_update(version_url()); }};
}

void write_settings_dialog_state(boost::property_tree::ptree& config, const settings_dialog_state& state)
{
    config.put("saving.img_format", state.img_format);
    config.put("saving.v_ao_format", state.v_ao_format);
    config.put("saving.ask_overwrite", state.ask_overwrite);
    config.put("scene.y_up", state.y_up);
    config.put("view.color.bg", state.bg_color);
    config.put("view.color.wire", state.wire_color);
    config.put("view.color.select", state.select_color);
    config.put("other.auto_update", state.auto_update);
}

std::optional<settings_dialog_state> edit_settings(wnd_system::window_handle owner,
                                                   boost::property_tree::ptree& config, float camera_fov,
                                                   const wnd_system::settings_dialog_actions& actions)
{
    const settings_dialog_state shown = read_settings_dialog_state(config, camera_fov);
    wnd_system::settings_dialog_fields fields = dialog_fields(shown);
    if (!wnd_system::settings_dialog(owner, fields, actions))
        return std::nullopt;
    const settings_dialog_state accepted = accepted_state(shown, fields);
    write_settings_dialog_state(config, accepted);
    return accepted;
}

}  // namespace kelvor3
