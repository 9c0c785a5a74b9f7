#pragma once
// The settings dialog of the interactive program: modal over the main window, no frame is drawn
// while it is open. The platform shows the controls; the application fills and reads the fields.

#include "wnd_system/app.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace wnd_system {

// What the dialog's controls show when it opens and hold when OK is pressed.
struct settings_dialog_fields {
    int img_format = 0;           // "Image save format:" list: "PNG", "TGA", "HDR"
    int v_ao_format = 0;          // "Save vertex AO as*:" list: "Vertex Color", "U texcoord", "W texcoord"
    bool ask_overwrite = true;    // "Ask texture overwrite"
    bool y_up = true;             // "Up axis*:" list: "Z" (false), "Y" (true)
    std::string fov_text;         // "Field of View angle:" entry; only digits can be typed
    std::uint32_t select_color = 0xFF000000u;  // packed 0xAABBGGRR, as the configuration keeps it
    std::uint32_t wire_color = 0xFF000000u;
    std::uint32_t bg_color = 0xFF000000u;
    bool auto_update = true;      // "Automatically check for new version"
    std::string about_text;       // the About box's text
};

// What the dialog's buttons "Visit Website" and "Check for Updates Now" do.
struct settings_dialog_actions {
    // Opened with xdg-open by "Visit Website" and after a check that found a newer version.
    std::string home_page;
    // The synchronous update check: 0 up to date, 1 newer version, 2 failed. Empty: failed.
    std::function<unsigned()> check_for_update;
};

// Runs the modal dialog over `owner` (may be null). OK: `fields` gets what the controls hold and
// the result is true. Cancel or closing the dialog: false and `fields` stays as it was, also
// when colours were picked. Without a display: false.
bool settings_dialog(window_handle owner, settings_dialog_fields& fields,
                     const settings_dialog_actions& actions);

// How the dialog reports a manual update check's result (0, 1, anything else as failed).
struct update_check_report {
    bool warning;          // logged as a warning, else as information
    const char* log_line;
    const char* message;   // the message box text, captioned "Check for Updates"
    bool offers_website;   // OK/Cancel box whose OK opens the home page
};
update_check_report manual_update_report(unsigned result);

// The 22 x 16 image a colour button shows (rows from the top, 4 bytes R, G, B, A per pixel):
// columns 0-2 and 19-21 transparent black, between them a 16 x 16 square with an opaque black
// ring around the opaque colour of packed 0xAABBGGRR `color`.
inline constexpr int swatch_width = 22;
inline constexpr int swatch_height = 16;
std::array<std::uint8_t, swatch_width * swatch_height * 4> color_swatch_pixels(std::uint32_t color);

namespace detail {

// For tests: when set, called once the dialog is shown, with the values its controls show. The
// hook may change them (they are put into the controls) and returns the button to press: 1 OK,
// 2 Cancel.
extern std::function<int(settings_dialog_fields& shown)> settings_dialog_test_hook;

}  // namespace detail

}  // namespace wnd_system
