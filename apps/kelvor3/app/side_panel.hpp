#pragma once
// The side panel of kelvor's GUI frame: the toolbar, the settings box with the bake-mode buttons,
// the object list with its context menu and the camera-mode button. Each part appends its records
// to the application's draw lists and acts on this frame's clicks at once.

#include <cstdint>

#include "kelvor3/gui/widgets.hpp"
#include "kelvor3/app/panel_layout.hpp"

namespace kelvor3 {

struct logic;

// The whole panel, in the order toolbar, settings toggle and box, list toggle and list, camera
// button. The toggles take effect in the next frame. Between the dials and the flush.
void draw_side_panel(logic& app);

// The settings box at the bottom right: its background, the three mode buttons, the six rows
// and the area that keeps presses from the views.
void draw_settings_box(logic& app, const panel::columns& c);

// The object list at the top right: the selection buttons, the list box, its scroll bar and
// wheel, the rows (right click: the object's context menu) and the area that keeps presses from
// the views. The list box starts higher when the settings box is shown.
void draw_object_list(logic& app, const panel::columns& c, bool settings_shown);

// The context menu of object `object` (modal) and the chosen action.
void run_object_menu(logic& app, std::uint32_t object);

// A GUI button with the icon-button look over `area`, drawn from its lower-left corner.
bool icon_button(logic& app, std::int32_t id, const gui::rect& area, const gui::button_style& style);

// The panel's background frame (settings box and list box).
inline constexpr gui::box_texture panel_frame{{{149, 78}, {163, 92}, {164, 93}, {178, 107}}};

}  // namespace kelvor3
