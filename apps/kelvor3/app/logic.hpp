#pragma once
// The application object of kelvor: the loaded scene, the 3D camera and the UV view, every GL
// program and resource of the views, the picking resources, the generator's shader set, the
// requests the input handlers leave for the next frame and the view settings. The host
// constructs it once the window and its GL context exist, sizes it, drives it once per frame and
// with the input handlers, and destroys it when the window closes.

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvor3/app/mouse_pick.hpp"
#include "kelvor3/bake/bake_state.hpp"
#include "kelvor3/gui/gui_draw.hpp"
#include "kelvor3/gui/widgets.hpp"
#include "kelvor3/update/update_check.hpp"
#include "kelvor3/app/scene_views.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/scene/scene.hpp"
#include "kelvor3/view/uv_view.hpp"
#include "kelvor3/view/view_camera.hpp"
#include "shader/program_cache.hpp"
#include "utils/timer.hpp"
#include "vmath/vmath.hpp"
#include "wnd_system/app.hpp"
#include "wnd_system/drop_target.hpp"
#include "wnd_system/shell_open.hpp"

namespace kelvor3 {

// A pending open: the paths, and whether they add to the scene instead of replacing it.
struct open_request_data {
    wnd_system::file_list files;
    bool append = false;
};

// What the mouse handlers remember from event to event.
struct mouse_tracking {
    pixel_pair press{-1, -1};       // where the left button last went down
    bool left_was_down = false;
    bool moved_before = false;      // a move event has been seen
    pixel_pair last{0, 0};          // position of the last move event
    unsigned last_buttons = 0;      // buttons of the last move event
};

struct logic {
    // The main window (not owned) and the configuration tree with the per-user folder (no
    // trailing separator). The window's GL context must be current. Throws when a program or
    // the pick framebuffer cannot be made.
    logic(wnd_system::window_handle window, std::pair<boost::property_tree::ptree&, const std::string&> args);
    // Writes the view settings into the configuration tree and releases everything.
    ~logic();

    logic(const logic&) = delete;
    logic& operator=(const logic&) = delete;

    // The client size in pixels.
    void resize(unsigned width, unsigned height);
    // One frame; true asks for the next frame without waiting for input.
    bool update();

    // Input from the host: positions in client pixels with y up, buttons 1 left, 2 middle, 4
    // right (the state after the event), keys as virtual-key codes.
    void on_mouse_button(std::int16_t x, std::int16_t y, unsigned buttons);
    void on_mouse_move(std::int16_t x, std::int16_t y, unsigned buttons);
    void on_key_down(unsigned key);
    void on_key_up(unsigned key);
    std::int16_t& wheel_delta() { return gui_input.wheel_delta; }

    // Opening: the command line's models, the open dialog, a drop (copy: Ctrl held, add to the
    // scene). Each only stores the request; the next frame loads it.
    void open_files(const std::vector<std::string>& paths);
    void open_dialog();
    void on_drop(std::unique_ptr<std::string[]> paths, unsigned count, bool copy);

    // Frame steps: load the pending request, resolve the pending click.
    void load_pending();
    void apply_pick();
    // Sets the window title for a file name (possibly empty).
    void set_title(const std::string& file_name);

    // The GUI pass: its GL state, the progress dials while a bake runs, the flush of the frame's
    // records and the end of the GUI frame; true when a widget was released or the wheel turned.
    bool draw_gui();
    // One step of the bake state machine; true while a bake runs.
    bool bake_step();
    // (Re)starts the bake over the objects that need it.
    void start_bake();

    // Selection operations of the shortcuts and the object list: every bit set, cleared or
    // flipped (bits beyond the object count stay 0), then the selection summary is recomputed.
    // None of them restarts the bake.
    void select_all();
    void clear_selection();
    void invert_selection();

    // Saving: the whole model with every object's AO (save dialog, writer by extension, AO images
    // beside it); one object's AO texture as an image; one object with its per-vertex AO as a
    // model; one object's AO texture on the clipboard. A cancelled dialog changes nothing.
    void save_model();
    void save_ao_texture_as(scene_part& object);
    void save_vertex_ao_as(scene_part& object);
    void copy_ao_texture(scene_part& object);

    // The settings dialog: on OK writes its values into the configuration and applies them to
    // the views and the camera at once; Cancel changes nothing.
    void settings_dialog();
    // The view colours, packed 0xAABBGGRR: the clear colour (and whether it counts as dark for the
    // GUI), the wire colour of every wireframe program, the selection tint.
    void apply_view_colors(std::int32_t background, std::int32_t wire, std::int32_t select);
    // F1: the help page beside the program, opened with the desktop's program for it.
    void open_help();
    // In a frame: when the help page could not be opened (no xdg-open, or it failed, as it does
    // without a browser), a box and the log say so and name the page.
    void report_help_failure();

    // "GL vendor: " and the other three driver lines, and the program-binary warning.
    static void log_gl_info();

    // Per object (scene order) its UV view placement; entries of objects without UVs are unused.
    std::vector<std::array<float, 4>> uv_placements() const;
    // The view transform and projection coefficients of the camera for drawing and picking.
    view_pass_input view_input() const;

    wnd_system::window_handle window;
    kelvor3::scene scene;
    view_camera camera;
    uv_view_state uv_view;
    utils::timer timer;
    bool uv_mode = false;
    bool wire_mode = false;
    bool obj_list = true;
    bool ao_settings = true;
    vmath::t_vec4 select_color{1, 1, 1, 1};
    bool dark_background = false;
    std::optional<shader::program_cache> program_cache;
    view_resources views;
    std::optional<gui::resources> gui;  // made with the other programs, while the cache exists
    gui::draw_lists gui_lists;
    gui::input_state gui_input;
    bake_machine bake;
    // The automatic update check's answer, shared with its detached thread.
    std::shared_ptr<update_flag> update_available = std::make_shared<update_flag>();
    // The help page's opening by F1, shared with the thread that watches xdg-open; reset once
    // its outcome is known.
    std::shared_ptr<const wnd_system::open_watch> help_opening;
    std::optional<mouse_pick> picker;
    std::optional<ostrel::shader_set> shader_set;
    std::optional<open_request_data> open_request;
    std::optional<pixel_pair> pick_request;
    boost::property_tree::ptree* config;
    bool ctrl = false, alt = false, shift = false;
    bool click_ready = true;
    std::int32_t frame_counter = 0;
    mouse_tracking mouse;
    // The object list: its scroll offset in pixels and the object of the last plain or Ctrl click.
    // Kept for the program's life, also across loads.
    std::int32_t list_scroll = 0;
    std::uint32_t list_anchor = 0;
};

}  // namespace kelvor3
