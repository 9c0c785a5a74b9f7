#pragma once
// The settings dialog's values: read from config.info and the camera, shown in the dialog, and
// written back only when the user accepts them.

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "wnd_system/settings_dialog.hpp"

namespace kelvor3 {

struct settings_dialog_state {
    int img_format = 0;        // saving.img_format, 0..2
    int v_ao_format = 0;       // saving.v_ao_format, 0..2
    bool ask_overwrite = true; // saving.ask_overwrite
    bool y_up = true;          // scene.y_up
    float fov = 0.0f;          // the camera's field of view, radians
    std::int32_t bg_color = -1;  // packed 0xAABBGGRR colours of view.color.bg, .wire, .select
    std::int32_t wire_color = 0;
    std::int32_t select_color = 0;
    bool auto_update = true;   // other.auto_update
    std::string version;       // "3.0.54 " and the architecture built for
};

// The state from `config` (each key with its default when missing or not convertible, the two
// formats clamped to 0..2) and the camera's field of view `camera_fov` in radians.
settings_dialog_state read_settings_dialog_state(const boost::property_tree::ptree& config, float camera_fov);

// The field of view as the dialog shows it: whole degrees, rounded.
unsigned fov_field_degrees(float fov);

// The field of view the dialog's entry gives, in radians: its digits as degrees clamped to
// 5..120; an empty or non-number text counts as 0 and becomes 5.
float fov_from_field(const std::string& text);

// The dialog's controls for `state`, and the state the controls give back when OK is pressed.
wnd_system::settings_dialog_fields dialog_fields(const settings_dialog_state& state);
settings_dialog_state accepted_state(const settings_dialog_state& shown,
                                     const wnd_system::settings_dialog_fields& fields);

// What the dialog's buttons do: "Visit Website" opens the home page; "Check for Updates Now" runs
// the update check of the version text's address (KELVOR_UPDATE_URL when set) on the caller's
// thread.
wnd_system::settings_dialog_actions dialog_actions();

// Writes the state's configuration keys: saving.img_format, saving.v_ao_format,
// saving.ask_overwrite, scene.y_up, view.color.bg, view.color.wire, view.color.select and
// other.auto_update (view.fov is the camera's, written when the program ends).
void write_settings_dialog_state(boost::property_tree::ptree& config, const settings_dialog_state& state);

// Runs the dialog over `owner` with the values of `config` and the camera's `camera_fov`. OK:
// the keys are written into `config` and the accepted state is returned for the caller to apply
// (field of view, colours). Cancel: `config` is left as it was and nothing is returned.
std::optional<settings_dialog_state> edit_settings(wnd_system::window_handle owner,
                                                   boost::property_tree::ptree& config, float camera_fov,
                                                   const wnd_system::settings_dialog_actions& actions);

}  // namespace kelvor3
