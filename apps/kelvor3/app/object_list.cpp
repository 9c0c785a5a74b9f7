// The object list of the side panel: selection buttons, list box, scroll bar, the rows with their
// mode icons and names, and the context menu of a row.

#include "kelvor3/app/side_panel.hpp"

#include "kelvor3/app/logic.hpp"
#include "kelvor3/app/panel_rules.hpp"
#include "kelvor3/gui/font.hpp"
#include "wnd_system/context_menu.hpp"
#include "wnd_system/window_services.hpp"

namespace kelvor3 {

namespace {

// Narrows client-pixel corners to the 16-bit coordinates that gui::rect holds.
gui::rect at(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    return {std::int16_t(x0), std::int16_t(y0), std::int16_t(x1), std::int16_t(y1)};
}

// Atlas squares (14 x 14, bottom-left texel) of the bake modes skip, texture and vertex.
constexpr gui::texel mode_icons[] = {{29, 184}, {52, 133}, {52, 155}};

// The three buttons share a strip from h - 64 to h - 35 below the top of the client, each 53
// pixels wide with 4-pixel gaps. For example, at h = 600 they span y 536..565 and x sx..sx+53,
// sx+57..sx+110 and sx+114..sx+167.
void draw_selection_buttons(logic& app, const panel::columns& c, std::int32_t h)
{
    const std::int32_t y0 = h - 64, y1 = h - 35;
    if (icon_button(app, 1209, at(c.sx, y0, c.sx + 53, y1), {53, 29, 149, 19, 20, 8, 17, 10}))
        app.select_all();
    if (icon_button(app, 1212, at(c.sx + 57, y0, c.sx + 110, y1), {53, 29, 149, 0, 31, 8, 11, 10}))
        app.clear_selection();
    if (icon_button(app, 1215, at(c.sx + 114, y0, c.sx + 167, y1), {53, 29, 149, 27, 18, 8, 17, 10}))
        app.invert_selection();
}

void draw_scroll_bar(logic& app, const panel::columns& c, const panel::list_layout& l)
{
    // Starts from the layout's capped offset, so a list that shrank does not keep an offset past
    // its end. The wheel then adjusts this value, and scroll_bar returns the dragged one, which
    // the next frame's layout caps again.
    app.list_scroll = l.scroll;
    // One notch towards the user scrolls one row down.
    gui::wheel(app.gui_input, app.list_scroll, -panel::list_row_height, at(c.sx, l.ly, c.sx + c.pw, l.ly + l.lh));
    // The track covers the clip band clip_y0..clip_y1 in a 15-pixel column at bar_x, and the thumb
    // comes from the layout's thumb_y and thumb_h.
    app.list_scroll = gui::scroll_bar(app.gui_input, app.gui_lists, app.list_scroll, l.ch, l.vh, l.clip_y1,
                                      at(l.bar_x, l.clip_y0, l.bar_x + 15, l.clip_y1),
                                      at(l.bar_x, l.thumb_y, l.bar_x + 15, l.thumb_y + l.thumb_h));
}

void draw_row(logic& app, const panel::columns& c, const panel::list_layout& l, std::uint32_t i,
              const panel::pixel_rect& r)
{
    const gui::rect area = at(r.x0, r.y0, r.x1, r.y1);
    gui::input_state& in = app.gui_input;
    // Clearing the flag first keeps later rows and widgets of this frame from reacting to the same
    // right click.
    if (in.right_click && area.contains(in.mouse)) {
        in.right_click = false;
        run_object_menu(app, i);
    }

    const auto look = [&](bool hot, bool pressed) {
        gui::list_row_look(app.gui_lists, app.scene.selection, i, area.x0, area.y0, std::int16_t(r.x1 - r.x0),
                           std::int16_t(r.y1 - r.y0), hot, pressed);
    };
    // The id is 20000 plus the object index, so a row keeps its hot and pressed state while the
    // list scrolls under it.
    if (gui::button(in, std::int32_t(20000u + i), area, look)) {
        // list_click changes only the selection bits and the anchor, and leaves the summary to the
        // caller, hence update_selection right after it.
        panel::list_click(app.scene.selection, app.scene.object_count, i, app.ctrl, app.shift, app.list_anchor);
        app.scene.update_selection();
    }

    const scene_part& part = app.scene.objects[i].second;
    const std::int32_t mode = part.settings.mode;
    // mode_icons has three entries indexed by mode - skip, so the range skip..vertex must span
    // exactly three codes. Any other mode draws no icon.
    if (mode >= bake_mode::skip && mode <= bake_mode::vertex) {
        if (const auto icon = panel::mode_icon_cut(c, l, i)) {
            const gui::texel t = mode_icons[mode - bake_mode::skip];
            // The glyph is 14 wide with the cut height. Its v starts dv texel rows up, so a row
            // half scrolled out at the bottom shows the icon's upper part.
            app.gui_lists.glyphs.push_back({std::int16_t(icon->x), std::int16_t(icon->y), 14, std::int16_t(icon->h),
                                            t.u, std::int16_t(t.v + icon->dv)});
        }
    }
    // The name starts 30 pixels into the panel, past the icon at sx + 10 .. sx + 24, on the row's
    // baseline.
    gui::text_cursor pen{&app.gui_lists.glyphs, std::int16_t(c.sx + 30), std::int16_t(panel::row_baseline(l, i))};
    // The clip is the row's horizontal span (narrower by 20 with a scroll bar) and the list box's
    // clip band, so names stay off the scroll bar and inside the box.
    const gui::clip_rect clip{std::int16_t(c.sx + 5), std::int16_t(l.clip_y0), std::int16_t(c.sx + 5 + l.tw),
                              std::int16_t(l.clip_y1)};
    gui::draw_text_clipped(pen, clip, part.name);
}

}  // namespace

void draw_object_list(logic& app, const panel::columns& c, bool settings_shown)
{
    const std::uint32_t count = std::uint32_t(app.scene.objects.size());
    // The layout uses the scroll stored last frame; the scroll bar below writes the new one for
    // the next frame.
    const panel::list_layout l =
        panel::object_list_layout(c, app.camera.height, settings_shown, count, app.list_scroll);
    app.gui_lists.boxes.push_back(
        {std::int16_t(c.sx), std::int16_t(l.ly), std::int16_t(c.pw), std::int16_t(l.lh), panel_frame});
    draw_selection_buttons(app, c, std::int32_t(app.camera.height));
    if (l.scroll_bar)
        draw_scroll_bar(app, c, l);

    // Only rows with some height inside the clip band are visited, so the cost per frame follows
    // what shows, not the object count.
    const panel::row_range rows = panel::visible_rows(l, count);
    for (std::uint32_t i = rows.first; i < rows.end; ++i)
        if (const auto r = panel::row_rect(c, l, i))
            draw_row(app, c, l, i, *r);

    // Registered after the frame, the buttons, the scroll bar and every row, over the whole list
    // box.
    gui::capture_area(app.gui_input, 1437, at(c.sx, l.ly, c.sx + c.pw, l.ly + l.lh));
}

void run_object_menu(logic& app, std::uint32_t object)
{
    // Items are enabled from the object's textures as they are when the menu opens.
    const std::array<bool, 4> on = panel::menu_enabled(app.scene.objects[object].second);
    const auto& text = panel::menu_texts;
    const int chosen =
        wnd_system::context_menu(app.window, on[0], text[0], on[1], text[1], on[2], text[2], on[3], text[3]);
    // The result indexes menu_texts in order; any other value does nothing.
    switch (chosen) {
    case 0: app.copy_ao_texture(app.scene.objects[object].second); break;
    case 1: app.save_ao_texture_as(app.scene.objects[object].second); break;
    case 2: app.save_vertex_ao_as(app.scene.objects[object].second); break;
    case 3: {
        // The arrow comes back also when the unwrap throws.
        struct arrow_at_end {
            ~arrow_at_end() { wnd_system::show_wait_cursor(false); }
        } arrow;
        wnd_system::show_wait_cursor(true);
        // The part is looked up only after the unwrap. Its old AO texture is then dropped and the
        // object marked, so the restarted bake makes a new one.
        app.scene.unwrap_uvs(object);
        scene_part& part = app.scene.objects[object].second;
        part.ao_texture.reset();
        part.needs_bake = true;
        app.start_bake();
        break;
    }
    default: break;
    }
}

}  // namespace kelvor3
