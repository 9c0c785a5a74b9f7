// The settings box of the side panel: background, bake-mode buttons and the six settings rows of
// the selected objects.

#include "kelvor3/app/side_panel.hpp"

#include "kelvor3/app/logic.hpp"
#include "kelvor3/app/panel_rules.hpp"
#include "kelvor3/gui/font.hpp"

namespace kelvor3 {

namespace {

// Narrows each coordinate to 16 bits for gui::rect; values outside that range wrap.
gui::rect at(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    return {std::int16_t(x0), std::int16_t(y0), std::int16_t(x1), std::int16_t(y1)};
}

void draw_text_at(gui::draw_lists& lists, std::int32_t x, std::int32_t y, std::string_view text)
{
    gui::text_cursor pen{&lists.glyphs, std::int16_t(x), std::int16_t(y)};
    gui::draw_text(pen, text);
}

// A stepper field: the highlight look over `area`, drawn from its lower-left corner.
bool stepper(logic& app, std::int32_t id, const gui::rect& area)
{
    // Returns what gui::button returns for `id`; the lambda draws the highlight look sized to the
    // area, with its hot and pressed states.
    return gui::button(app.gui_input, id, area, [&](bool hot, bool pressed) {
        gui::highlight_look(app.gui_lists, area.x0, area.y0, std::int16_t(area.x1 - area.x0),
                            std::int16_t(area.y1 - area.y0), hot, pressed);
    });
}

void draw_mode_buttons(logic& app, const panel::columns& c)
{
    struct mode_button {
        std::int32_t id, dx, mode;
        gui::button_style style;
    };
    // The three buttons sit 0, 57 and 114 pixels right of the box's left edge c.sx, each 53 wide
    // in the band y 35..64; a bake starts only when panel::apply_mode returns true.
    static constexpr mode_button buttons[] = {
        {853, 0, bake_mode::texture, {53, 29, 176, 8, 21, 8, 15, 10}},
        {872, 57, bake_mode::vertex, {53, 29, 149, 8, 27, 8, 13, 10}},
        {891, 114, bake_mode::skip, {53, 29, 180, 0, 21, 8, 16, 10}},
    };
    for (const mode_button& b : buttons) {
        const std::int32_t x = c.sx + b.dx;
        if (icon_button(app, b.id, at(x, 35, x + 53, 64), b.style) && panel::apply_mode(app.scene, b.mode))
            app.start_bake();
    }
}

void draw_setting_row(logic& app, const panel::columns& c, int k)
{
    const panel::setting_row& row = panel::setting_rows[std::size_t(k)];
    const std::int32_t y = panel::setting_row_baseline(k);
    // The row's current code is read through its member pointer into the selection settings.
    const std::int32_t code = app.scene.selection_settings.*row.field;
    draw_text_at(app.gui_lists, c.x0, y, row.label);
    gui::draw_text_centred({&app.gui_lists.glyphs, std::int16_t(c.x4), std::int16_t(y)},
                           panel::row_value_text(row, code));
    // Rows that cannot change show only their label and value, without arrows or input areas.
    if (!panel::row_changeable(row, code))
        return;

    draw_text_at(app.gui_lists, c.x1, y, "<");
    draw_text_at(app.gui_lists, c.x3, y, ">");
    std::int32_t steps = 0;
    // The wheel area spans both arrows and the value, so scrolling anywhere on the row adds its
    // steps first; a click on either field then takes one step off or adds one.
    gui::wheel(app.gui_input, steps, 1, at(c.x1 - 12, y - 6, c.x1 + 108, y + 16));
    if (stepper(app, row.id_less, at(c.x1 - 12, y - 6, c.x1 + 23, y + 16)))
        steps -= 1;
    // The second field covers the value text and ">".
    if (stepper(app, row.id_more, at(c.x2 - 12, y - 6, c.x2 + 73, y + 16)))
        steps += 1;
    // When stepped_value yields no value nothing is applied; a bake starts only when
    // apply_row_value returns true.
    if (const auto v = panel::stepped_value(row, code, steps); v && panel::apply_row_value(app.scene, row, *v))
        app.start_bake();
}

}  // namespace

void draw_settings_box(logic& app, const panel::columns& c)
{
    // The frame spans y 68 to 210 (height 142), the same rectangle the capture area at the end
    // registers.
    app.gui_lists.boxes.push_back({std::int16_t(c.sx), 68, std::int16_t(c.pw), 142, panel_frame});
    draw_mode_buttons(app, c);
    for (int k = 0; k < int(panel::setting_rows.size()); ++k)
        draw_setting_row(app, c, k);
    gui::capture_area(app.gui_input, 1183, at(c.sx, 68, c.sx + c.pw, 210));
}

}  // namespace kelvor3
