// One frame of kelvor: modifiers, the title of the second frame, the pending open and click,
// the UV or 3D view, the GUI and the bake step.

#include "kelvor3/app/logic.hpp"

#include "gl/gl_api.hpp"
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
        ++frame_counter;
    }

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
    return gui || moving || bake;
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
    // Until the GUI panel is built: no widget ever holds the mouse, and a new frame makes the
    // next click count, as the panel does at the start of its pass.
    click_ready = true;
    gui_input.right_click = false;
    gui_input.wheel_delta = 0;
    return false;
}

bool logic::bake_step()
{
    return false;
}

void logic::start_bake()
{
}

}  // namespace kelvor3
