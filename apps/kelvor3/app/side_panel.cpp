// The side panel: toolbar, the two toggles and the camera-mode button; the settings box and the
// object list have files of their own.

#include "kelvor3/app/side_panel.hpp"

#include "kelvor3/app/logic.hpp"

namespace kelvor3 {

bool icon_button(logic& app, std::int32_t id, const gui::rect& area, const gui::button_style& style)
{
    return gui::button(app.gui_input, id, area, [&](bool hot, bool pressed) {
        gui::icon_button_look(app.gui_lists, style, area.x0, area.y0, hot, pressed);
    });
}

namespace {

gui::rect at(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    return {std::int16_t(x0), std::int16_t(y0), std::int16_t(x1), std::int16_t(y1)};
}

void draw_toolbar(logic& app, std::int32_t h)
{
    const std::int32_t y0 = h - 64, y1 = h - 4;
    if (icon_button(app, 818, at(4, y0, 64, y1), {60, 60, 0, 121, 52, 37, 6, 9}))
        app.open_dialog();
    if (icon_button(app, 820, at(68, y0, 128, y1), {60, 60, 139, 114, 42, 42, 9, 9}))
        app.save_model();
    // The two switches show their state before the click.
    const gui::button_style uv{92, 60, 75, std::int16_t(app.uv_mode ? 78 : 0), 74, 36, 9, 12};
    if (icon_button(app, 822, at(132, y0, 224, y1), uv))
        app.uv_mode = !app.uv_mode;
    const gui::button_style wire = app.wire_mode ? gui::button_style{92, 60, 75, 43, 74, 35, 9, 12}
                                                 : gui::button_style{92, 60, 0, 86, 74, 35, 9, 12};
    if (icon_button(app, 824, at(228, y0, 320, y1), wire))
        app.wire_mode = !app.wire_mode;
    if (icon_button(app, 826, at(324, y0, 384, y1), {60, 60, 178, 43, 24, 24, 18, 18}))
        app.settings_dialog();
}

}  // namespace

void draw_side_panel(logic& app)
{
    const std::int32_t w = std::int32_t(app.camera.width), h = std::int32_t(app.camera.height);
    const panel::columns c = panel::panel_columns(app.camera.width);

    draw_toolbar(app, h);

    // Each toggle lays out with the value it had before its click: a click shows in the next frame.
    const bool settings_shown = app.ao_settings;
    if (icon_button(app, 839, at(w - 64, 4, w - 4, 64), {60, 60, 170, 16, 18, 18, 21, 21}))
        app.ao_settings = !app.ao_settings;
    if (settings_shown)
        draw_settings_box(app, c);

    const bool list_shown = app.obj_list;
    if (icon_button(app, 1192, at(w - 64, h - 64, w - 4, h - 4), {60, 60, 177, 156, 26, 24, 17, 18}))
        app.obj_list = !app.obj_list;
    if (list_shown)
        draw_object_list(app, c, settings_shown);

    if (!app.uv_mode) {
        const bool fly = app.camera.fly_mode;
        const gui::button_style camera{92, 60, 0, std::int16_t(fly ? 0 : 43), 75, 43, 8, 9};
        if (icon_button(app, 1447, at(4, 4, 96, 64), camera)) {
            if (fly)
                app.camera.leave_fly_mode();
            else
                app.camera.enter_fly_mode();
        }
    }
}

}  // namespace kelvor3
