#pragma once
// Which action a key's release takes, by the key and the modifiers held: the shortcuts of kelvor.

namespace kelvor3 {

enum class key_up_action {
    select_all,        // Ctrl+A
    clear_selection,   // Ctrl+D
    invert_selection,  // Ctrl+I
    open_dialog,       // Ctrl+O
    save_model,        // Ctrl+S
    uv_view,           // Alt+2
    view_3d,           // Alt+3
    toggle_wireframe,  // Alt+4
    shift_released,
    ctrl_released,
    alt_released,
    help,              // F1, whatever is held
    camera,            // every other key: the 3D camera's key-up
};

// The action of releasing `key` (a virtual-key code) with the given modifiers held. The Ctrl
// shortcuts need Ctrl alone and the Alt ones Alt alone; with other modifiers the key falls
// through to the rows below (a modifier's own release, F1, the camera).
key_up_action key_up_action_for(unsigned key, bool ctrl, bool alt, bool shift);

}  // namespace kelvor3
