/*
 * Holds the six settings rows and the rules behind the side panel's controls: a row's value text,
 * stepping and limiting, writing a value or bake mode to the selected objects, list clicks and the
 * context menu's enabled items. A row's field member pointer picks both the setting it edits and,
 * in row_value_text, the table its codes are shown with. The functions only change scene data;
 * apply_row_value and apply_mode return whether the bake is to restart, and the caller restarts
 * it.
 */
#include "kelvor3/app/panel_rules.hpp"

#include <fmt/format.h>

#include "kelvor3/app/selection_bits.hpp"

namespace kelvor3::panel {

namespace {

// Indexed by summary code: 0 is n/a, 1 is mixed (empty text) and the rest are values. For example,
// code 4 of a size row shows "512".
constexpr std::array<const char*, 8> size_labels{"n/a", "", "128", "256", "512", "1024", "2048", "4096"};
constexpr std::array<const char*, 6> aa_labels{"n/a", "", "off", "2x", "4x", "8x"};
constexpr std::array<const char*, 4> hemisphere_labels{"n/a", "", "off", "on"};

template <std::size_t N>
std::string table_text(const std::array<const char*, N>& table, std::int32_t code)
{
    return code >= 0 && std::size_t(code) < N ? table[std::size_t(code)] : "";
}

}  // namespace

// The fields in order are label, field, n/a code, mixed code, mixed start, min, max, wraps,
// restarts and the less/more ids. For example, Quality starts a mixed selection at 16 (shown 15)
// within 2..101, and Overbright has n/a -1, mixed 0 and starts at 100 ("1.00").
const std::array<setting_row, 6> setting_rows{{
    {"Texture Width", &bake_settings::w, 0, 1, 4, 2, 7, false, true, 936, 939},
    {"Texture Height", &bake_settings::h, 0, 1, 4, 2, 7, false, true, 974, 977},
    {"Anti-Aliasing", &bake_settings::aa, 0, 1, 2, 2, 5, false, true, 1013, 1016},
    {"Quality", &bake_settings::q, 0, 1, 16, 2, 101, false, true, 1064, 1067},
    {"Hemisphere", &bake_settings::hemi, 0, 1, 2, 2, 3, true, true, 1105, 1108},
    {"Overbright", &bake_settings::o, -1, 0, 100, 1, 1000, false, false, 1162, 1165},
}};

std::string row_value_text(const setting_row& row, std::int32_t code)
{
    if (row.field == &bake_settings::w || row.field == &bake_settings::h)
        return table_text(size_labels, code);
    if (row.field == &bake_settings::aa)
        return table_text(aa_labels, code);
    if (row.field == &bake_settings::hemi)
        return table_text(hemisphere_labels, code);
    if (row.field == &bake_settings::q) {
        if (code == 0)
            return "n/a";
        // Quality codes 2..101 show as 1..100.
        return code >= 2 && code <= 101 ? std::to_string(code - 1) : "";
    }
    // Overbright in percent, shown as a factor.
    if (code == -1)
        return "n/a";
    // 125 gives "1.25" and 5 gives "0.05".
    return code > 0 ? fmt::format("{}.{:02}", code / 100, code % 100) : "";
}

std::int32_t limit_row_value(const setting_row& row, std::int32_t v)
{
    if (row.wraps)
        return v < row.min ? row.max : v > row.max ? row.min : v;
    return v < row.min ? row.min : v > row.max ? row.max : v;
}

std::optional<std::int32_t> stepped_value(const setting_row& row, std::int32_t code, std::int32_t steps)
{
    const std::int32_t start = row_start(row, code);
    const std::int32_t v = limit_row_value(row, start + steps);
    // Texture Width at 7 ("4096") stepped up clamps back to 7, so nothing is applied.
    if (v == start)
        return std::nullopt;
    return v;
}

bool apply_row_value(scene& sc, const setting_row& row, std::int32_t v)
{
    // The summary gets v directly instead of being recomputed from the objects.
    sc.selection_settings.*row.field = v;
    for (std::uint32_t i = 0; i < sc.object_count; ++i) {
        if (!sc.is_selected(i))
            continue;
        scene_part& part = sc.objects[i].second;
        // Overbright is written to every selected object but marks none for baking.
        if (!row.restarts) {
            part.settings.*row.field = v;
        } else if (part.settings.*row.field != v) {
            part.settings.*row.field = v;
            part.needs_bake = true;
        }
    }
    return row.restarts;
}

bool apply_mode(scene& sc, std::int32_t mode)
{
    if (!selection_bits::any(sc.selection))
        return false;
    for (std::uint32_t i = 0; i < sc.object_count; ++i) {
        scene_part& part = sc.objects[i].second;
        if (!sc.is_selected(i) || part.settings.mode == mode)
            continue;
        // An object without texture coordinates would bake an empty texture: it stays as it is.
        if (mode == bake_mode::texture && !part.has_uvs)
            continue;
        part.settings.mode = mode;
        // Skip drops both AO textures and unmarks the object, so it carries no AO afterwards.
        if (mode == bake_mode::skip) {
            part.ao_texture.reset();
            part.vertex_ao_texture.reset();
            part.needs_bake = false;
        } else {
            part.needs_bake = true;
        }
    }
    sc.update_selection();
    return true;
}

void list_click(std::vector<std::uint32_t>& selection, std::uint32_t object_count, std::uint32_t i, bool ctrl,
                bool shift, std::uint32_t& anchor)
{
    const auto set = [&](std::uint32_t k, bool on) {
        // Object k is bit k % 32 of word k / 32; object 37 is bit 5 of word 1.
        if (on)
            selection[k / 32] |= 1u << (k % 32);
        else
            selection[k / 32] &= ~(1u << (k % 32));
    };
    if (i >= object_count)
        return;
    if (ctrl) {
        set(i, ((selection[i / 32] >> (i % 32)) & 1u) == 0);
        anchor = i;
    } else if (shift) {
        selection_bits::reset(selection);
        // The range runs from the lower to the higher of anchor and i, with its top capped at the
        // last object because the anchor may come from a longer list. An anchor of 9 and i of 3
        // select 3..9.
        const std::uint32_t last = std::min(std::max(anchor, i), object_count - 1);
        for (std::uint32_t k = std::min(anchor, i); k <= last; ++k)
            set(k, true);
    } else {
        selection_bits::reset(selection);
        set(i, true);
        anchor = i;
    }
}

std::array<bool, 4> menu_enabled(const scene_part& object)
{
    // The first two items depend on the AO texture and the third on the per-vertex AO.
    const bool texture = object.ao_texture.get() != 0;
    return {texture, texture, object.vertex_ao_texture.get() != 0, true};
}

}  // namespace kelvor3::panel
