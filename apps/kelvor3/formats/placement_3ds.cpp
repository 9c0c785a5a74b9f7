#include "kelvor3/formats/placement_3ds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace kelvor3 {
namespace {

// Chunk ids, as the 3DS format numbers them.
constexpr std::uint16_t main_chunk = 0x4D4D;    // the whole file
constexpr std::uint16_t editor_chunk = 0x3D3D;  // the objects
constexpr std::uint16_t object_chunk = 0x4000;  // name, then the object's chunks
constexpr std::uint16_t mesh_chunk = 0x4100;    // a triangle mesh
constexpr std::uint16_t matrix_chunk = 0x4160;  // the mesh's matrix: 4 columns of 3 floats
constexpr std::uint16_t keyframer_chunk = 0xB000;
constexpr std::uint16_t object_node_chunk = 0xB002;
constexpr std::uint16_t node_name_chunk = 0xB010; // the object's name, then flags and parent
constexpr std::uint16_t pivot_chunk = 0xB013;     // 3 floats

struct chunk
{
    std::uint16_t id;
    std::uint64_t begin, end; // the bytes after the 6-byte header
};

// Hands the chunks from begin to end to visit, one after another. False when a chunk's size runs
// past end or is below its header's, or visit returns false (a chunk within it is unsound).
template <class visitor>
bool for_each_chunk(std::ifstream& in, std::uint64_t begin, std::uint64_t end, visitor&& visit)
{
    for (std::uint64_t at = begin; end - at >= 6;) {
        unsigned char header[6];
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(header), 6))
            return false;
        const std::uint16_t id = std::uint16_t(header[0] | header[1] << 8);
        const std::uint32_t size = std::uint32_t(header[2]) | std::uint32_t(header[3]) << 8 |
                                   std::uint32_t(header[4]) << 16 | std::uint32_t(header[5]) << 24;
        if (size < 6 || size > end - at)
            return false;
        if (!visit(chunk{id, at + 6, at + size}))
            return false;
        at += size;
    }
    return true;
}

// The zero-ended string at the start of c (the whole chunk when no zero ends it).
std::string read_name(std::ifstream& in, const chunk& c)
{
    std::string name;
    in.seekg(std::streamoff(c.begin));
    for (std::uint64_t at = c.begin; at < c.end; ++at) {
        const int byte = in.get();
        if (byte <= 0)
            break;
        name.push_back(char(byte));
    }
    return name;
}

bool read_floats(std::ifstream& in, std::uint64_t at, std::uint64_t end, float* out, int count)
{
    if (end - at < std::uint64_t(4 * count))
        return false;
    in.seekg(std::streamoff(at));
    for (int i = 0; i < count; ++i) {
        unsigned char b[4];
        if (!in.read(reinterpret_cast<char*>(b), 4))
            return false;
        const std::uint32_t bits =
            std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        std::memcpy(&out[i], &bits, 4);
    }
    return true;
}

struct file_objects
{
    // The matrix of the first mesh of each object name (identity when the mesh has none), as
    // Assimp takes it: the file's 12 floats are the columns of x, y, z axes and origin.
    std::unordered_map<std::string, aiMatrix4x4> matrices;
    // The pivot of the first keyframer node of each object name.
    std::unordered_map<std::string, aiVector3D> pivots;
};

bool read_object(std::ifstream& in, const chunk& object, file_objects& out)
{
    const std::string name = read_name(in, object);
    const std::uint64_t after_name = std::min(object.end, object.begin + name.size() + 1);
    return for_each_chunk(in, after_name, object.end, [&](const chunk& mesh) {
        if (mesh.id != mesh_chunk)
            return true;
        aiMatrix4x4 m;
        bool sound = for_each_chunk(in, mesh.begin, mesh.end, [&](const chunk& c) {
            float f[12];
            if (c.id == matrix_chunk && read_floats(in, c.begin, c.end, f, 12))
                m = aiMatrix4x4(f[0], f[3], f[6], f[9], f[1], f[4], f[7], f[10], f[2], f[5], f[8], f[11], 0, 0, 0, 1);
            return true;
        });
        out.matrices.emplace(name, m);
        return sound;
    });
}

bool read_node(std::ifstream& in, const chunk& node, file_objects& out)
{
    std::string name;
    bool named = false;
    aiVector3D pivot(0, 0, 0);
    const bool sound = for_each_chunk(in, node.begin, node.end, [&](const chunk& c) {
        float f[3];
        if (c.id == node_name_chunk && !named)
            name = read_name(in, c), named = true;
        else if (c.id == pivot_chunk && read_floats(in, c.begin, c.end, f, 3))
            pivot = aiVector3D(f[0], f[1], f[2]);
        return true;
    });
    if (named)
        out.pivots.emplace(name, pivot);
    return sound;
}

bool read_file_objects(const char* path, file_objects& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 6)
        return false;
    bool found = false;
    const bool sound = for_each_chunk(in, 0, std::uint64_t(size), [&](const chunk& top) {
        if (top.id != main_chunk)
            return true;
        found = true;
        return for_each_chunk(in, top.begin, top.end, [&](const chunk& part) {
            if (part.id == editor_chunk)
                return for_each_chunk(in, part.begin, part.end, [&](const chunk& c) {
                    return c.id != object_chunk || read_object(in, c, out);
                });
            if (part.id == keyframer_chunk)
                return for_each_chunk(in, part.begin, part.end, [&](const chunk& c) {
                    return c.id != object_node_chunk || read_node(in, c, out);
                });
            return true;
        });
    });
    return sound && found;
}

bool finite(const aiMatrix4x4& m)
{
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c]))
                return false;
    return true;
}

void place_nodes(const aiNode& node, const aiMatrix4x4& root, const file_objects& objects,
                 std::unordered_map<const aiNode*, aiMatrix4x4>& out)
{
    const auto matrix = objects.matrices.find(node.mName.C_Str());
    if (node.mNumMeshes > 0 && matrix != objects.matrices.end()) {
        // Assimp took each vertex v of the file to F (M^-1 v) - pivot, F mirroring x when M does:
        // M F T(pivot) takes it back.
        const aiMatrix4x4& m = matrix->second;
        const float det = m.Determinant();
        if (det != 0 && std::isfinite(det) && finite(m)) {
            aiMatrix4x4 mirror, to_pivot;
            if (det < 0)
                mirror.a1 = -1;
            const auto pivot = objects.pivots.find(node.mName.C_Str());
            if (pivot != objects.pivots.end())
                aiMatrix4x4::Translation(pivot->second, to_pivot);
            out.emplace(&node, root * m * mirror * to_pivot);
        }
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        if (node.mChildren && node.mChildren[i])
            place_nodes(*node.mChildren[i], root, objects, out);
}

} // namespace

std::unordered_map<const aiNode*, aiMatrix4x4> placements_3ds(const char* path, const aiScene& scene)
{
    std::unordered_map<const aiNode*, aiMatrix4x4> placed;
    // Assimp names the root "<3DSRoot>" where it builds the keyframer's hierarchy; without one it
    // keeps the file's vertices as they are.
    if (!path || !scene.mRootNode || std::strcmp(scene.mRootNode->mName.C_Str(), "<3DSRoot>") != 0)
        return placed;
    file_objects objects;
    if (!read_file_objects(path, objects))
        return placed;
    for (unsigned i = 0; i < scene.mRootNode->mNumChildren; ++i)
        if (scene.mRootNode->mChildren && scene.mRootNode->mChildren[i])
            place_nodes(*scene.mRootNode->mChildren[i], scene.mRootNode->mTransformation, objects, placed);
    return placed;
}

} // namespace kelvor3
