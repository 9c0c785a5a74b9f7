#pragma once
// Small OBJ scenes for the tests that drive kelvor.

#include <sstream>
#include <string>

namespace test_support {

// A floor "Floor" without UVs (baked per vertex) and a unit box "Box" on it with one UV island
// per face (baked into a texture), Y up.
inline std::string floor_and_box_obj()
{
    std::ostringstream s;
    s << "g Floor\nv -2 0 2\nv 2 0 2\nv 2 0 -2\nv -2 0 -2\nf -4 -3 -2 -1\n";
    const float h = 0.5f, size = 1.0f;
    const float faces[6][4][3] = {
        {{-h, 0, h}, {h, 0, h}, {h, size, h}, {-h, size, h}},     {{h, 0, -h}, {-h, 0, -h}, {-h, size, -h}, {h, size, -h}},
        {{h, 0, h}, {h, 0, -h}, {h, size, -h}, {h, size, h}},     {{-h, 0, -h}, {-h, 0, h}, {-h, size, h}, {-h, size, -h}},
        {{-h, size, h}, {h, size, h}, {h, size, -h}, {-h, size, -h}}, {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}},
    };
    s << "g Box\n";
    for (int f = 0; f < 6; ++f) {
        const float u0 = float(f % 3) / 3.0f + 0.02f, v0 = float(f / 3) / 2.0f + 0.02f;
        for (const auto& p : faces[f])
            s << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
        s << "vt " << u0 << " " << v0 << "\nvt " << u0 + 0.29f << " " << v0 << "\nvt " << u0 + 0.29f << " " << v0 + 0.46f
          << "\nvt " << u0 << " " << v0 + 0.46f << "\n";
        s << "f -4/-4 -3/-3 -2/-2 -1/-1\n";
    }
    return s.str();
}

}  // namespace test_support
