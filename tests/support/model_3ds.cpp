#include "support/model_3ds.hpp"

#include <cstring>

namespace test_support {
namespace {

void put(std::string& out, const void* data, std::size_t size) { out.append(static_cast<const char*>(data), size); }

// A chunk: its id, its size with the 6-byte header, then body.
std::string chunk(std::uint16_t id, const std::string& body)
{
    std::string out;
    const std::uint32_t size = std::uint32_t(body.size() + 6);
    put(out, &id, 2);
    put(out, &size, 4);
    return out + body;
}

std::string floats(const float* values, std::size_t count)
{
    std::string out;
    put(out, values, count * 4);
    return out;
}

} // namespace

std::string file_3ds(const object_3ds& object)
{
    std::string vertices, faces;
    const std::uint16_t vertex_count = std::uint16_t(object.vertices.size());
    put(vertices, &vertex_count, 2);
    for (const auto& v : object.vertices)
        vertices += floats(v.data(), 3);
    const std::uint16_t face_count = std::uint16_t(object.triangles.size());
    put(faces, &face_count, 2);
    for (const auto& t : object.triangles) {
        const std::uint16_t face[4] = {t[0], t[1], t[2], 0};
        put(faces, face, sizeof face);
    }
    const std::string mesh =
        chunk(0x4100, chunk(0x4110, vertices) + chunk(0x4120, faces) + chunk(0x4160, floats(object.matrix.data(), 12)));
    const std::string name = object.name + std::string(1, '\0');
    std::string file = chunk(0x3D3D, chunk(0x4000, name + mesh));
    if (object.keyframer_node) {
        const std::uint16_t header[3] = {0, 0, 0xFFFF}; // two flags, no parent
        std::string node_name = name;
        put(node_name, header, sizeof header);
        file += chunk(0xB000, chunk(0xB002, chunk(0xB010, node_name) + chunk(0xB013, floats(object.pivot.data(), 3))));
    }
    return chunk(0x4D4D, file);
}

} // namespace test_support
