// Selection summary: the bake settings the selected objects have in common.

#include "kelvor3/scene/scene.hpp"

namespace kelvor3 {

void scene::update_selection()
{
    bake_settings& s = selection_settings;
    s = empty_selection_settings();

    std::uint32_t i = 0;
    while (i < object_count && !is_selected(i))
        ++i;
    if (i == object_count)
        return;

    const bake_settings& first = objects[i].second.settings;
    s.mode = first.mode;
    if (first.mode != bake_mode::skip) {
        if (first.mode == bake_mode::texture) {
            s.w = first.w;
            s.h = first.h;
            s.aa = first.aa;
        }
        s.q = first.q;
        s.hemi = first.hemi;
        s.o = first.o;
    }

    for (++i; i < object_count; ++i) {
        if (!is_selected(i))
            continue;
        const bake_settings& b = objects[i].second.settings;
        if (b.mode != s.mode)
            s.mode = s.w = s.h = s.aa = bake_mode::mixed;
        if (b.mode == bake_mode::skip) {
            // A skip object has no q, hemi or o: any earlier contribution now differs.
            if (s.q != 0)
                s.q = 1;
            if (s.hemi != 0)
                s.hemi = 1;
            if (s.o != -1)
                s.o = 0;
            continue;
        }
        if (b.mode == bake_mode::texture) {
            if (s.w != b.w)
                s.w = 1;
            if (s.h != b.h)
                s.h = 1;
            if (s.aa != b.aa)
                s.aa = 1;
        }
        if (s.q != b.q)
            s.q = 1;
        if (s.hemi != b.hemi)
            s.hemi = 1;
        if (s.o != b.o)
            s.o = 0;
    }
}

}  // namespace kelvor3
