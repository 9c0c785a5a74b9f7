#include "kelvor3/formats/fbx_reader.hpp"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/config.h>

#include "kelvor3/formats/fbx_scene_walk.hpp"

namespace kelvor3 {
namespace {

struct fbx_reader_state
{
    std::vector<fbx_mesh_record> records; // in walk order
    std::size_t cursor = 0;
    exchange_mesh record{};
};

std::unique_ptr<fbx_reader_state> g_state;

template <class T>
const T* data_or_null(const std::vector<T>& v)
{
    return v.empty() ? nullptr : v.data();
}

// Assimp 5.2's PLY parser never returns on a header without its "end_header" line (a file cut
// inside its header), reads past its buffer on some, and crawls for ages through element counts
// far beyond what the file holds: such a file is not handed to it. Every element takes at
// least one byte of the body. True for every file that does not start with the PLY signature.
bool ply_header_sound(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    char magic[3] = {};
    if (!in.read(magic, 3) || std::memcmp(magic, "ply", 3) != 0)
        return true;
    unsigned long long elements = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("element", 0) == 0) {
            std::istringstream fields(line);
            std::string keyword, name;
            unsigned long long count = 0;
            if (fields >> keyword >> name >> count)
                elements = count > ~0ull - elements ? ~0ull : elements + count;
        } else if (line.rfind("end_header", 0) == 0) {
            const std::streamoff body_start = in.tellg();
            in.seekg(0, std::ios::end);
            const std::streamoff end = in.tellg();
            return body_start >= 0 && end >= body_start && elements <= static_cast<unsigned long long>(end - body_start);
        }
    }
    return false;
}

} // namespace

void fbx_reader_open(const char* path)
{
    g_state.reset();
    g_state = std::make_unique<fbx_reader_state>();
    if (!path)
        return;

    if (!ply_header_sound(path))
        return;

    Assimp::Importer importer;
    // No animation, and no pivot helper nodes; nothing is triangulated and no normals are
    // generated (the scene computes missing normals itself).
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene)
        return;
    fbx_reader_collect(*scene, g_state->records);
}

const exchange_mesh* fbx_reader_next()
{
    if (!g_state || g_state->cursor >= g_state->records.size())
        return nullptr;
    const fbx_mesh_record& rec = g_state->records[g_state->cursor++];
    exchange_mesh& m = g_state->record;
    m = exchange_mesh{};
    m.name = rec.name.c_str();
    m.texture = "";
    m.positions = data_or_null(rec.positions);
    m.position_count = std::uint32_t(rec.positions.size());
    m.position_indices = data_or_null(rec.position_indices);
    m.corner_count = std::uint32_t(rec.position_indices.size());
    bool normals = !rec.normals.empty() && rec.normal_indices.size() == rec.position_indices.size();
    m.normals = normals ? rec.normals.data() : nullptr;
    m.normal_count = normals ? std::uint32_t(rec.normals.size()) : 0;
    m.normal_indices = normals ? rec.normal_indices.data() : nullptr;
    bool uvs = !rec.uvs.empty() && rec.uv_indices.size() == rec.position_indices.size();
    m.uvs = uvs ? reinterpret_cast<const float(*)[2]>(rec.uvs.data()) : nullptr;
    m.uv_count = uvs ? std::uint32_t(rec.uvs.size() / 2) : 0;
    m.uv_indices = uvs ? rec.uv_indices.data() : nullptr;
    m.ao = nullptr;
    m.ao_count = 0;
    m.ao_indices = nullptr;
    m.polygons = data_or_null(rec.polygons);
    m.polygon_count = std::uint32_t(rec.polygons.size());
    m.transform = rec.transform;
    return &m;
}

void fbx_reader_close() { g_state.reset(); }

} // namespace kelvor3
