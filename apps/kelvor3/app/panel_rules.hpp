#pragma once
// The rules of the side panel, apart from drawing: the six settings rows (texts, stepping, what a
// change does to the selected objects), the bake-mode buttons, clicks in the object list and the
// items of an object's context menu.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvor3/scene/scene.hpp"

namespace kelvor3::panel {

// One settings row: its label, the bake setting it shows, its codes for "n/a" and mixed in the
// selection summary, where a mixed value starts, its range and widget ids.
struct setting_row {
    const char* label;
    std::int32_t bake_settings::*field;
    std::int32_t na_code, mixed_code, mixed_start;
    std::int32_t min, max;
    bool wraps;       // past an end gives the other end (else clamped)
    bool restarts;    // a change marks the changed objects and restarts the bake
    std::int32_t id_less, id_more;
};

// "Texture Width", "Texture Height", "Anti-Aliasing", "Quality", "Hemisphere", "Overbright".
extern const std::array<setting_row, 6> setting_rows;

// The value text of a summary code of the row: "n/a", empty for mixed, else the value ("512",
// "4x", "15", "on", "1.00"). A code outside the row's table gives the empty text.
std::string row_value_text(const setting_row& row, std::int32_t code);

// Whether the row can be changed (its code is not "n/a").
inline bool row_changeable(const setting_row& row, std::int32_t code) { return code != row.na_code; }

// The value the row's steppers start from: the code, or the mixed start when mixed.
inline std::int32_t row_start(const setting_row& row, std::int32_t code)
{
    return code == row.mixed_code ? row.mixed_start : code;
}

// v brought into the row's range: clamped, or wrapped (below min gives max, above max gives min).
std::int32_t limit_row_value(const setting_row& row, std::int32_t v);

// The row's value after `steps` steps (wheel notches and stepper clicks, down negative) from its
// start, brought into its range; nothing when that is the start itself (no change).
std::optional<std::int32_t> stepped_value(const setting_row& row, std::int32_t code, std::int32_t steps);

// Applies value v of a row to the selected objects and the selection summary. Rows that restart:
// every selected object whose setting differs gets v and needs baking; overbright: every selected
// object gets v, nothing is marked. True when the bake is to restart.
bool apply_row_value(scene& sc, const setting_row& row, std::int32_t v);

// A bake-mode button (bake_mode::texture, vertex or skip): nothing without a selection (false);
// otherwise every selected object whose mode differs gets it (texture: only objects with UVs),
// marked for baking, or for skip with its AO released and unmarked; the summary is recomputed and
// true asks for a bake restart (also when no object changed).
bool apply_mode(scene& sc, std::int32_t mode);

// A left click on object i's row: with ctrl its bit flips and it becomes the anchor; else with
// shift only the objects from the anchor to i are selected (up to the last object) and the anchor
// stays; else only i is selected and becomes the anchor. The caller recomputes the summary.
void list_click(std::vector<std::uint32_t>& selection, std::uint32_t object_count, std::uint32_t i, bool ctrl,
                bool shift, std::uint32_t& anchor);

// The context menu's items, in order: copy AO texture, save AO texture, save vertex AO, unwrap.
inline constexpr std::array<const char*, 4> menu_texts{"Copy AO Texture to Clipboard", "Save AO Texture",
                                                       "Save Vertex AO", "Unwrap UV coordinates"};
// Which of them an object offers: the first two with an AO texture, the third with per-vertex AO,
// the fourth always.
std::array<bool, 4> menu_enabled(const scene_part& object);

}  // namespace kelvor3::panel
