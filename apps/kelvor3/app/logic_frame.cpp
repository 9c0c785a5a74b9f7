// One frame of kelvor: modifiers, the title of the second frame, the pending open and click,
// the UV or 3D view, the GUI and the bake step.

#include "kelvor3/app/logic.hpp"

#include "kelvor3/app/side_panel.hpp"

#include "gl/gl_api.hpp"
#include "logging/log.hpp"
#include "wnd_system/message_box.hpp"
#include "wnd_system/shell_open.hpp"
#include "wnd_system/virtual_keys.hpp"

namespace kelvor3 {

std::vector<std::array<float, 4>> logic::uv_placements() const
{
    std::vector<std::array<float, 4>> placements(scene.objects.size(), std::array<float, 4>{0, 0, 0, 0});
    unsigned k = 0;
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const scene_part& part = scene.objects[i].second;
        if (part.has_uvs)
            placements[i] = uv_view.placement(k++, part.uv_bounds);
    }
    return placements;
}

view_pass_input logic::view_input() const
{
    view_pass_input in;
    in.width = camera.width;
    in.height = camera.height;
    in.wire_mode = wire_mode;
    in.select_color = select_color;
    in.projection[0] = camera.projection.x_scale;
    in.projection[1] = camera.projection.y_scale;
    in.projection[2] = camera.projection.depth_a;
    in.projection[3] = camera.projection.depth_b;
    in.view = camera.view();
    return in;
}

bool logic::update()
{
    ctrl = wnd_system::key_held(wnd_system::vk::control);
    alt = wnd_system::key_held(wnd_system::vk::menu);
    shift = wnd_system::key_held(wnd_system::vk::shift);

    if (frame_counter <= 2 && ++frame_counter == 2) {
        // The second frame: the title for no file (a file loaded in the first frame is replaced).
        set_title("");
        // The automatic update check's answer, when it has come by now: a notice that can open
        // the home page. The frame waits for the answer.
        if (update_available->available.exchange(false)) {
            if (logging::mask & logging::level::info)
                logging::info() << "auto update check - new version is available" << logging::endl;
            const auto answer = wnd_system::show_message_box(
                window, "A new version is available. Click OK to visit website.", "Check for Updates",
                wnd_system::box_buttons::ok_cancel, wnd_system::box_icon::information);
            if (answer == wnd_system::box_answer::ok)
                wnd_system::shell_open(home_page_url);
        }
        ++frame_counter;
    }

    report_help_failure();
    load_pending();
    apply_pick();

    bool moving = false;
    if (uv_mode) {
        gl::glClear(GL_COLOR_BUFFER_BIT);
        timer.update();
        view_pass_input in = view_input();
        in.placements = uv_placements();
        draw_uv_view(views, scene, in);
    } else {
        gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        timer.update();
        camera.advance(timer.delta);
        moving = camera.keys_held != 0;
        draw_3d_view(views, scene, view_input());
    }
    gl::glBindVertexArray(0);

    const bool gui = draw_gui();
    const bool bake = bake_step();
    // The first frame asks for the second at once: that one titles the window and shows the
    // update notice, and an idle program would otherwise wait for input before it.
    return gui || moving || bake || frame_counter < 3;
}

void logic::apply_pick()
{
    if (!pick_request)
        return;
    const pixel_pair size{std::int16_t(camera.width), std::int16_t(camera.height)};
    std::uint32_t id = no_object;
    if (uv_mode) {
        id = picker->pick_uv(*pick_request, size, scene, uv_placements());
    } else {
        const view_pass_input in = view_input();
        id = picker->pick(*pick_request, size, scene, in.projection, in.view);
    }
    change_selection(scene, id, alt, shift, ctrl);
    pick_request.reset();
}

bool logic::draw_gui()
{
    using namespace gl;
    click_ready = true;
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glUseProgram(gui->program.name.get());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gui->font_texture.get());
    gui->program.upload_scale();

    if (bake.state > bake_state::start) {
        // The outer dial shows the object being baked, the inner one the whole bake.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gui->program.set_offset(std::int16_t(camera.width >> 1), 40);
        const float count = float(unsigned(scene.objects.size()));
        const float overall = count > 0.0f ? (float(bake.bake_index) + bake.progress) / count : 0.0f;
        gui::draw_progress_dials(*gui, bake.progress, overall);
    }
    glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_SRC_COLOR);
    glVertexAttrib4f(3, 1.0f, 1.0f, 1.0f, 1.0f);
    draw_side_panel(*this);
    gui::flush(*gui, gui_lists, dark_background);
    const bool result = gui::end_frame(gui_input);

    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    return result;
}

bool logic::bake_step()
{
    return kelvor3::bake_step(bake, scene, *shader_set, int(camera.width), int(camera.height));
}

void logic::start_bake()
{
    bake.restart();
}

}  // namespace kelvor3
