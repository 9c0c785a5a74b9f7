#pragma once

// Builds small 3DS files byte by byte for the reader tests: one object whose vertex list holds its
// corners where the object stands, as the format keeps them, with its mesh matrix beside them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct object_3ds
{
    std::string name;
    std::vector<std::array<float, 3>> vertices;           // where the object stands
    std::vector<std::array<std::uint16_t, 3>> triangles; // corners wound counter-clockwise
    // The mesh matrix: the object's x, y and z axes and its origin, as the file stores them.
    std::array<float, 12> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // A keyframer node of the object's name, with no tracks (as converters write them) and this
    // pivot; without one the file has no keyframer.
    bool keyframer_node = true;
    std::array<float, 3> pivot{0, 0, 0};
};

// The bytes of a 3DS file holding the object.
std::string file_3ds(const object_3ds& object);

} // namespace test_support
