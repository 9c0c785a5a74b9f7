// The reader and writer that go through Assimp: axis and unit conversion, node order, welding,
// write-then-read round trips, and sound records from malformed scenes and files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <boost/algorithm/string/predicate.hpp>
#include <zlib.h>

#include "kelvor3/formats/assimp_import.hpp"
#include "kelvor3/formats/assimp_reader.hpp"
#include "kelvor3/formats/assimp_scene_walk.hpp"
#include "kelvor3/formats/assimp_writer.hpp"
#include "kelvor3/formats/fbx_file_writer.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/model_3ds.hpp"
#include "support/record_checks.hpp"
#include "support/temp_dir.hpp"

// Assimp 5.2's FBX parser leaks what it has built when an import fails (a cut or empty file);
// those leaks are inside Assimp and are not reported. Leaks of this code are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace {

using vec3 = std::array<float, 3>;

// --- Building Assimp scenes in memory --------------------------------------------------------

struct mesh_spec
{
    std::vector<vec3> vertices;
    std::vector<std::vector<unsigned>> faces;
    std::vector<vec3> normals; // empty = none
};

aiMesh* make_mesh(const mesh_spec& spec)
{
    auto* m = new aiMesh;
    m->mNumVertices = unsigned(spec.vertices.size());
    if (m->mNumVertices) {
        m->mVertices = new aiVector3D[m->mNumVertices];
        for (unsigned i = 0; i < m->mNumVertices; ++i)
            m->mVertices[i] = aiVector3D(spec.vertices[i][0], spec.vertices[i][1], spec.vertices[i][2]);
    }
    if (!spec.normals.empty()) {
        m->mNormals = new aiVector3D[spec.normals.size()];
        for (unsigned i = 0; i < spec.normals.size(); ++i)
            m->mNormals[i] = aiVector3D(spec.normals[i][0], spec.normals[i][1], spec.normals[i][2]);
    }
    m->mNumFaces = unsigned(spec.faces.size());
    m->mFaces = new aiFace[m->mNumFaces];
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
        m->mFaces[f].mNumIndices = unsigned(spec.faces[f].size());
        m->mFaces[f].mIndices = new unsigned[spec.faces[f].size()];
        for (unsigned i = 0; i < spec.faces[f].size(); ++i)
            m->mFaces[f].mIndices[i] = spec.faces[f][i];
        m->mPrimitiveTypes |= spec.faces[f].size() == 3 ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
    }
    return m;
}

// A scene owning its meshes, with one material and a root named "RootNode".
struct scene_builder
{
    std::unique_ptr<aiScene> scene = std::make_unique<aiScene>();
    std::vector<aiMesh*> meshes;

    scene_builder()
    {
        scene->mRootNode = new aiNode("RootNode");
        scene->mNumMaterials = 1;
        scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
    }
    unsigned add_mesh(const mesh_spec& spec)
    {
        meshes.push_back(make_mesh(spec));
        return unsigned(meshes.size() - 1);
    }
    // A child of parent with the given meshes and local matrix.
    aiNode* add_node(aiNode* parent, const char* name, std::vector<unsigned> mesh_ids,
                     const aiMatrix4x4& local = aiMatrix4x4())
    {
        auto* n = new aiNode(name);
        n->mTransformation = local;
        set_meshes(n, mesh_ids);
        n->mParent = parent;
        auto** children = new aiNode*[parent->mNumChildren + 1];
        for (unsigned i = 0; i < parent->mNumChildren; ++i)
            children[i] = parent->mChildren[i];
        children[parent->mNumChildren] = n;
        delete[] parent->mChildren;
        parent->mChildren = children;
        ++parent->mNumChildren;
        return n;
    }
    static void set_meshes(aiNode* n, const std::vector<unsigned>& ids)
    {
        n->mNumMeshes = unsigned(ids.size());
        if (!ids.empty()) {
            n->mMeshes = new unsigned[ids.size()];
            std::copy(ids.begin(), ids.end(), n->mMeshes);
        }
    }
    // Metadata of an FBX file: its axes and centimetres per unit.
    void fbx_axes(int up, int up_sign, int front, int front_sign, double unit_cm, int coord = 0)
    {
        scene->mMetaData = aiMetadata::Alloc(7);
        scene->mMetaData->Set(0, "UpAxis", std::int32_t(up));
        scene->mMetaData->Set(1, "UpAxisSign", std::int32_t(up_sign));
        scene->mMetaData->Set(2, "FrontAxis", std::int32_t(front));
        scene->mMetaData->Set(3, "FrontAxisSign", std::int32_t(front_sign));
        scene->mMetaData->Set(4, "CoordAxis", std::int32_t(coord));
        scene->mMetaData->Set(5, "CoordAxisSign", std::int32_t(1));
        scene->mMetaData->Set(6, "UnitScaleFactor", unit_cm);
    }
    aiScene& finish()
    {
        scene->mNumMeshes = unsigned(meshes.size());
        scene->mMeshes = new aiMesh*[meshes.size()];
        std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
        return *scene;
    }
    // Exports through Assimp's exporter of the given id.
    void export_to(const char* format, const std::string& path)
    {
        Assimp::Exporter exporter;
        ASSERT_EQ(exporter.Export(&finish(), format, path), aiReturn_SUCCESS) << exporter.GetErrorString();
    }
};

aiMatrix4x4 scale_move(float s, vec3 t)
{
    return aiMatrix4x4(aiVector3D(s, s, s), aiQuaternion(), aiVector3D(t[0], t[1], t[2]));
}

const mesh_spec triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}};

// --- Reading records back ----------------------------------------------------------------------

struct record_copy
{
    std::string name;
    std::vector<vec3> positions;
    std::vector<std::uint32_t> position_indices;
    std::vector<vec3> normals;
    std::vector<std::uint32_t> normal_indices;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint32_t> uv_indices;
    std::vector<std::uint32_t> corner_counts;
    std::vector<std::int32_t> smoothing;
    vmath::transform transform{};

    vec3 corner_position(std::size_t c) const { return positions[position_indices[c]]; }
    // Where object-space point p lies in the world.
    vec3 world(vec3 p) const
    {
        vmath::t_vec3 w = vmath::quat_transform(transform.rotation, vmath::t_vec3{p[0], p[1], p[2]});
        return {w.x + transform.translation.x, w.y + transform.translation.y, w.z + transform.translation.z};
    }
};

void expect_sound(const kelvor3::exchange_mesh& m) { test_support::expect_reader_record(m); }

record_copy copy_record(const kelvor3::exchange_mesh& m)
{
    expect_sound(m);
    record_copy c;
    c.name = m.name;
    for (std::uint32_t i = 0; i < m.position_count; ++i)
        c.positions.push_back({m.positions[i].x, m.positions[i].y, m.positions[i].z});
    c.position_indices.assign(m.position_indices, m.position_indices + m.corner_count);
    for (std::uint32_t i = 0; i < m.normal_count; ++i)
        c.normals.push_back({m.normals[i].x, m.normals[i].y, m.normals[i].z});
    if (m.normal_indices)
        c.normal_indices.assign(m.normal_indices, m.normal_indices + m.corner_count);
    for (std::uint32_t i = 0; i < m.uv_count; ++i)
        c.uvs.push_back({m.uvs[i][0], m.uvs[i][1]});
    if (m.uv_indices)
        c.uv_indices.assign(m.uv_indices, m.uv_indices + m.corner_count);
    for (std::uint32_t i = 0; i < m.polygon_count; ++i) {
        c.corner_counts.push_back(m.polygons[i].vertex_count);
        c.smoothing.push_back(m.polygons[i].smoothing_group);
    }
    c.transform = m.transform;
    return c;
}

std::vector<record_copy> read_file(const std::string& path)
{
    std::vector<record_copy> out;
    kelvor3::assimp_reader_open(path.c_str());
    while (const kelvor3::exchange_mesh* m = kelvor3::assimp_reader_next())
        out.push_back(copy_record(*m));
    EXPECT_EQ(kelvor3::assimp_reader_next(), nullptr);
    kelvor3::assimp_reader_close();
    return out;
}

// A walk record as the module hands it out.
kelvor3::exchange_mesh as_exchange_mesh(const kelvor3::fbx_mesh_record& r)
{
    kelvor3::exchange_mesh m{};
    m.name = r.name.c_str();
    m.texture = "";
    m.positions = r.positions.data();
    m.position_count = std::uint32_t(r.positions.size());
    m.position_indices = r.position_indices.data();
    m.corner_count = std::uint32_t(r.position_indices.size());
    if (!r.normals.empty()) {
        m.normals = r.normals.data();
        m.normal_count = std::uint32_t(r.normals.size());
        m.normal_indices = r.normal_indices.data();
    }
    if (!r.uvs.empty()) {
        m.uvs = reinterpret_cast<const float(*)[2]>(r.uvs.data());
        m.uv_count = std::uint32_t(r.uvs.size() / 2);
        m.uv_indices = r.uv_indices.data();
    }
    m.polygons = r.polygons.data();
    m.polygon_count = std::uint32_t(r.polygons.size());
    m.transform = r.transform;
    return m;
}

// The records as the module would hand them out, checked by the same index rule.
std::vector<record_copy> copy_records(const std::vector<kelvor3::fbx_mesh_record>& records)
{
    std::vector<record_copy> out;
    for (const auto& r : records)
        out.push_back(copy_record(as_exchange_mesh(r)));
    return out;
}

std::vector<record_copy> collect(const aiScene& scene)
{
    std::vector<kelvor3::fbx_mesh_record> records;
    kelvor3::assimp_reader_collect(scene, records);
    return copy_records(records);
}

aiVector3D to_ai(vec3 v) { return aiVector3D(v[0], v[1], v[2]); }

void expect_near3(vec3 a, vec3 b, float eps = 1e-4f)
{
    EXPECT_NEAR(a[0], b[0], eps);
    EXPECT_NEAR(a[1], b[1], eps);
    EXPECT_NEAR(a[2], b[2], eps);
}

void expect_quat(const vmath::t_quat& q, std::array<float, 4> want)
{
    // q and -q are the same rotation.
    float sign = (q.x * want[0] + q.y * want[1] + q.z * want[2] + q.w * want[3]) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q.x, want[0], 1e-4f);
    EXPECT_NEAR(sign * q.y, want[1], 1e-4f);
    EXPECT_NEAR(sign * q.z, want[2], 1e-4f);
    EXPECT_NEAR(sign * q.w, want[3], 1e-4f);
}

const float h = std::sqrt(0.5f);

} // namespace

// Assimp's FBX writer declares Y up in centimetres when nothing says otherwise: such a file
// comes out Z up in metres, turned +90 degrees about X with its lengths times 0.01.
TEST(assimp_bridge, y_up_centimetre_fbx_comes_out_z_up_metres)
{
    test_support::temp_dir dir;
    scene_builder b;
    b.add_node(b.scene->mRootNode, "box", {b.add_mesh({{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2}}, {}})},
               scale_move(1, {100, 200, 300}));
    b.export_to("fbxa", dir.file("y_up_cm.fbx"));

    auto records = read_file(dir.file("y_up_cm.fbx"));
    ASSERT_EQ(records.size(), 1u);
    const record_copy& r = records[0];
    EXPECT_EQ(r.name, "box");
    expect_quat(r.transform.rotation, {h, 0, 0, h});
    expect_near3({r.transform.translation.x, r.transform.translation.y, r.transform.translation.z}, {1, -3, 2});
    ASSERT_EQ(r.position_indices.size(), 3u);
    expect_near3(r.corner_position(0), {0, 0, 0});
    expect_near3(r.corner_position(1), {1, 0, 0});
    expect_near3(r.corner_position(2), {0, 1, 0});
    // The node's +Y edge now points along +Z.
    expect_near3(r.world(r.corner_position(2)), {1, -3, 3});
    EXPECT_EQ(r.smoothing, (std::vector<std::int32_t>{-1}));
}

TEST(assimp_bridge, node_scale_is_folded_into_positions)
{
    for (double unit_cm : {100.0, 1.0}) {
        scene_builder b;
        b.fbx_axes(2, 1, 1, -1, unit_cm); // Z up, front -Y
        b.add_node(b.scene->mRootNode, "scaled", {b.add_mesh(triangle)}, scale_move(2, {1, 2, 3}));
        auto records = collect(b.finish());
        ASSERT_EQ(records.size(), 1u);
        const record_copy& r = records[0];
        float k = float(unit_cm / 100); // metres per file unit
        expect_quat(r.transform.rotation, {0, 0, 0, 1});
        expect_near3({r.transform.translation.x, r.transform.translation.y, r.transform.translation.z},
                     {1 * k, 2 * k, 3 * k});
        expect_near3(r.corner_position(1), {2 * k, 0, 0});
        expect_near3(r.corner_position(2), {0, 2 * k, 0});
    }
}

TEST(assimp_bridge, axis_metadata_with_signs)
{
    struct case_t
    {
        int up, up_sign, front, front_sign, coord;
        vec3 file_point; // lies along the file's up axis
    };
    // Each file's up direction ends along +Z.
    const case_t cases[] = {{1, 1, 2, 1, 0, {0, 1, 0}}, {2, 1, 1, -1, 0, {0, 0, 1}}, {1, -1, 2, -1, 0, {0, -1, 0}},
                            {0, 1, 2, 1, 1, {1, 0, 0}}};
    for (const case_t& c : cases) {
        scene_builder b;
        b.fbx_axes(c.up, c.up_sign, c.front, c.front_sign, 100, c.coord);
        b.add_node(b.scene->mRootNode, "n", {b.add_mesh({{{0, 0, 0}, c.file_point, {0.5f, 0.5f, 0.5f}}, {{0, 1, 2}}, {}})});
        auto records = collect(b.finish());
        ASSERT_EQ(records.size(), 1u);
        // The file point is the second corner, or the third where the conversion mirrors (the
        // left-handed file, right along +Y and up along +X) and the corner order is reversed.
        const record_copy& r = records[0];
        const bool mirrored = c.coord == 1;
        expect_near3(r.world(r.corner_position(mirrored ? 2 : 1)), {0, 0, 1});
    }
}

TEST(assimp_bridge, nodes_come_parents_first_in_child_order)
{
    scene_builder b;
    b.fbx_axes(2, 1, 1, -1, 100);
    unsigned tri = b.add_mesh(triangle);
    b.set_meshes(b.scene->mRootNode, {tri}); // the root's own meshes come first
    aiNode* a = b.add_node(b.scene->mRootNode, "a", {tri}, scale_move(1, {1, 0, 0}));
    aiNode* bb = b.add_node(a, "b", {tri}, scale_move(1, {0, 1, 0}));
    b.add_node(bb, "d_$AssimpFbx$_Translation", {tri});
    aiNode* empty = b.add_node(a, "no_mesh", {});
    b.add_node(empty, "c", {tri});
    b.add_node(b.scene->mRootNode, "f", {tri});
    auto records = collect(b.finish());
    std::vector<std::string> names;
    for (auto& r : records)
        names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"RootNode", "a", "b", "d", "c", "f"}));
    // Global placement composes down the tree.
    expect_near3({records[3].transform.translation.x, records[3].transform.translation.y,
                  records[3].transform.translation.z},
                 {1, 1, 0});
}

// A node's meshes merge into one record, and Assimp's per-corner vertices weld back into shared
// points, so a quad split into two meshes shares its edge.
TEST(assimp_bridge, node_meshes_merge_and_weld)
{
    scene_builder b;
    b.fbx_axes(2, 1, 1, -1, 100);
    unsigned first = b.add_mesh({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}});
    unsigned second = b.add_mesh({{{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}}, {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}}});
    b.add_node(b.scene->mRootNode, "quad", {first, second});
    auto records = collect(b.finish());
    ASSERT_EQ(records.size(), 1u);
    const record_copy& r = records[0];
    EXPECT_EQ(r.positions.size(), 4u);
    EXPECT_EQ(r.position_indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(r.corner_counts, (std::vector<std::uint32_t>{3, 3}));
    ASSERT_EQ(r.normal_indices.size(), 6u);
    expect_near3(r.normals[r.normal_indices[5]], {0, 0, 1}); // normalised
}

// Broken scenes: faces without vertices, indices past the vertices, zero-length normals and
// mesh indices past the scene's meshes give sound records.
TEST(assimp_bridge, malformed_scenes_give_sound_records)
{
    scene_builder b;
    b.fbx_axes(2, 1, 1, -1, 100);
    unsigned no_points = b.add_mesh({{}, {{0, 1, 2}}, {}});
    unsigned past = b.add_mesh({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 7}}, {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}}});
    b.add_node(b.scene->mRootNode, "no_points", {no_points});
    b.add_node(b.scene->mRootNode, "past", {past});
    b.add_node(b.scene->mRootNode, "missing_mesh", {past + 40});
    auto records = collect(b.finish());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "no_points");
    EXPECT_TRUE(records[0].position_indices.empty());
    EXPECT_TRUE(records[0].corner_counts.empty());
    EXPECT_EQ(records[1].position_indices, (std::vector<std::uint32_t>{0, 1, 2}));
    expect_near3(records[1].normals[0], {0, 0, 0}); // the zero-length normal stays zero, not NaN
}

// A mesh without faces gives no record, and its vertices are not welded into the record of a
// node that also has a mesh with faces (a file may declare millions of vertices and no face).
TEST(assimp_bridge, meshes_without_faces_are_left_out_before_welding)
{
    scene_builder b;
    unsigned points = b.add_mesh({{{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}, {}, {}});
    unsigned tri = b.add_mesh(triangle);
    b.add_node(b.scene->mRootNode, "points_only", {points});
    b.add_node(b.scene->mRootNode, "mixed", {points, tri});
    auto records = collect(b.finish());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "mixed");
    EXPECT_EQ(records[0].positions.size(), 3u);
    EXPECT_EQ(records[0].corner_counts, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(records[0].normals.size(), 3u); // the faceless mesh's missing normals do not count
}

namespace {

// A square pyramid, flat: apex (0, 0, 1) over the base square (+-1, +-1, -1), each face with corners
// of its own, counter-clockwise seen from outside, and its outward normal. The base is a quad.
mesh_spec pyramid(bool normals)
{
    mesh_spec m;
    const vec3 apex{0, 0, 1};
    const vec3 base[4] = {{1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}}; // counter-clockwise from +z
    auto add_face = [&](std::vector<vec3> corners) {
        std::vector<unsigned> face;
        vec3 e1{corners[1][0] - corners[0][0], corners[1][1] - corners[0][1], corners[1][2] - corners[0][2]};
        vec3 e2{corners[2][0] - corners[0][0], corners[2][1] - corners[0][1], corners[2][2] - corners[0][2]};
        vmath::t_vec3 n = vmath::normalize(vmath::cross({e1[0], e1[1], e1[2]}, {e2[0], e2[1], e2[2]}));
        for (const vec3& c : corners) {
            face.push_back(unsigned(m.vertices.size()));
            m.vertices.push_back(c);
            if (normals)
                m.normals.push_back({n.x, n.y, n.z});
        }
        m.faces.push_back(face);
    };
    for (int i = 0; i < 4; ++i)
        add_face({base[i], base[(i + 1) % 4], apex});
    add_face({base[3], base[2], base[1], base[0]});
    return m;
}

aiMatrix4x4 scale_turn_move(vec3 s, float degrees_about_z, vec3 t)
{
    return aiMatrix4x4(aiVector3D(s[0], s[1], s[2]), aiQuaternion(aiVector3D(0, 0, 1), degrees_about_z * 3.14159265f / 180),
                       aiVector3D(t[0], t[1], t[2]));
}

} // namespace

// A node whose global transform mirrors (negative determinant) keeps its surfaces facing out: every
// triangle the scene builds winds counter-clockwise seen from outside, and the normals, given or
// computed, point out of the solid, as for the unmirrored node. Given normals follow the inverse
// transpose, so they stay perpendicular to faces slanted by a non-uniform scale.
TEST(assimp_bridge, mirrored_nodes_keep_their_surfaces_facing_out)
{
    struct mirror_case
    {
        const char* what;
        aiMatrix4x4 parent, local;
    };
    const aiMatrix4x4 none;
    const mirror_case cases[] = {
        {"plain", none, none},
        {"scaled by (-1, 1, 1)", none, scale_turn_move({-1, 1, 1}, 0, {0, 0, 0})},
        {"mirrored in y, turned and moved", none, scale_turn_move({1, -1, 1}, 30, {5, -2, 1})},
        {"mirrored with a non-uniform scale", none, scale_turn_move({-3, 1, 0.5f}, 0, {0, 0, 0})},
        {"point reflection", none, scale_turn_move({-1, -1, -1}, 0, {0, 0, 0})},
        {"two mirrors make a turn", none, scale_turn_move({-1, -1, 1}, 0, {0, 0, 0})},
        {"mirrored parent", scale_turn_move({1, 1, -2}, 45, {0, 3, 0}), none},
        {"mirrored parent and child", scale_turn_move({-1, 1, 1}, 0, {0, 3, 0}), scale_turn_move({1, -1, 1}, 0, {1, 0, 0})},
        {"positive non-uniform scale", none, scale_turn_move({2, 1, 0.25f}, 0, {0, 0, 0})},
    };
    for (bool given_normals : {true, false}) {
        for (const mirror_case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (given_normals ? ", normals given" : ", normals computed"));
            scene_builder b;
            b.fbx_axes(2, 1, 1, -1, 100); // Z up in metres: the file's space is the world
            aiNode* parent = b.add_node(b.scene->mRootNode, "parent", {}, c.parent);
            b.add_node(parent, "pyramid", {b.add_mesh(pyramid(given_normals))}, c.local);
            const aiScene& scene = b.finish();
            std::vector<kelvor3::fbx_mesh_record> records;
            kelvor3::assimp_reader_collect(scene, records);
            ASSERT_EQ(records.size(), 1u);
            kelvor3::built_model model;
            ASSERT_TRUE(kelvor3::add_record(model, as_exchange_mesh(records[0]), false));
            ASSERT_EQ(model.indices.size(), 6u * 3);

            // A point inside the pyramid, where the node puts it.
            const aiVector3D in = c.parent * c.local * aiVector3D(0, 0, -0.5f);
            const vmath::t_vec3 inside{in.x, in.y, in.z};
            for (std::size_t t = 0; t < model.indices.size(); t += 3) {
                const auto& a = model.vertices[model.indices[t]];
                const auto& bv = model.vertices[model.indices[t + 1]];
                const auto& cv = model.vertices[model.indices[t + 2]];
                const vmath::t_vec3 facing = vmath::normalize(vmath::cross(bv.position - a.position, cv.position - a.position));
                const vmath::t_vec3 centre = (a.position + bv.position + cv.position) * (1.0f / 3);
                EXPECT_GT(vmath::dot(facing, centre - inside), 0) << "triangle " << t / 3 << " winds inward";
                for (const auto* v : {&a, &bv, &cv}) {
                    if (given_normals)
                        EXPECT_GT(vmath::dot(v->normal, facing), 0.9999f) << "triangle " << t / 3;
                    else
                        EXPECT_GT(vmath::dot(v->normal, v->position - inside), 0) << "triangle " << t / 3;
                }
            }
        }
    }
}

// Assimp delivers every other format Y-up (it turns Z-up 3DS files itself; for the formats that
// state no axis, see files_that_state_no_axis_are_read_z_up_as_they_stand); the reader turns them
// to Z-up. Assimp's 3DS writer stores the coordinates as given, so there the file's own +Y stays.
TEST(assimp_bridge, formats_without_axis_metadata_take_the_y_up_turn)
{
    for (const char* format : {"collada", "3ds", "gltf2"}) {
        bool z_up_file = format == std::string("3ds");
        test_support::temp_dir dir;
        std::string path = dir.file(std::string("model.") + (format == std::string("collada") ? "dae"
                                                             : format == std::string("3ds")   ? "3ds"
                                                                                              : "gltf"));
        scene_builder b;
        b.add_node(b.scene->mRootNode, "tri", {b.add_mesh(triangle)});
        b.export_to(format, path);
        auto records = read_file(path);
        ASSERT_FALSE(records.empty()) << format;
        // The file's +Y corner ends at +Z in the world.
        bool found = false;
        for (const record_copy& r : records)
            for (std::size_t c = 0; c < r.position_indices.size(); ++c) {
                vec3 w = r.world(r.corner_position(c));
                vec3 want = z_up_file ? vec3{0, 1, 0} : vec3{0, 0, 1};
                if (std::abs(w[0] - want[0]) < 1e-4f && std::abs(w[1] - want[1]) < 1e-4f &&
                    std::abs(w[2] - want[2]) < 1e-4f)
                    found = true;
            }
        EXPECT_TRUE(found) << format;
    }
}

// A 3DS file holds each object's vertices where the object stands, with its mesh matrix beside
// them. Assimp moves the vertices back by the matrix and places the object by its keyframer node,
// which converters write without tracks: the object came out in the matrix's frame, a model
// standing on z = 0 lay on its side. It comes out where the file's vertices are, Z-up as the file.
TEST(assimp_bridge, a_3ds_object_stands_where_its_vertex_lists_put_it)
{
    test_support::object_3ds column;
    column.name = "Rock";
    column.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 3}};
    column.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    struct placement_case
    {
        const char* what;
        std::array<float, 12> matrix;
        bool keyframer_node;
        std::array<float, 3> pivot;
    };
    const placement_case cases[] = {
        {"no keyframer", {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}, false, {0, 0, 0}},
        {"keyframer node, no turn", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, true, {0, 0, 0}},
        {"keyframer node, turned a quarter about x", {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}, true, {0, 0, 0}},
        {"keyframer node, mirrored and moved", {-1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 2, 1}, true, {0, 0, 0}},
        {"keyframer node with a pivot, moved", {0, 1, 0, -1, 0, 0, 0, 0, 1, 2, 0, 0}, true, {0.5f, 0.25f, 1}},
    };
    for (const placement_case& c : cases) {
        SCOPED_TRACE(c.what);
        column.matrix = c.matrix;
        column.keyframer_node = c.keyframer_node;
        column.pivot = c.pivot;
        test_support::temp_dir dir;
        const std::string path = dir.file("rock.3ds");
        ASSERT_TRUE(test_support::write_file(path, test_support::file_3ds(column)));
        const std::vector<record_copy> records = read_file(path);
        ASSERT_EQ(records.size(), 1u);
        const record_copy& r = records[0];
        // Every corner of each triangle sits where the file holds it.
        ASSERT_EQ(r.position_indices.size(), 3 * column.triangles.size());
        for (std::size_t k = 0; k < r.position_indices.size(); ++k) {
            const vec3 w = r.world(r.corner_position(k));
            EXPECT_TRUE(std::any_of(column.vertices.begin(), column.vertices.end(),
                                    [&](const std::array<float, 3>& v) {
                                        return std::abs(v[0] - w[0]) < 1e-4f && std::abs(v[1] - w[1]) < 1e-4f &&
                                               std::abs(v[2] - w[2]) < 1e-4f;
                                    }))
                << "corner " << k << " at " << w[0] << ", " << w[1] << ", " << w[2];
        }
    }
}

namespace {

// A binary STL of the triangles (three corners each), every facet normal the one its winding
// gives times normal_sign (0: all zero).
std::string binary_stl(const std::vector<std::array<vec3, 3>>& triangles, float normal_sign)
{
    std::string bytes(80, ' ');
    const auto put = [&](const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); };
    const std::uint32_t count = std::uint32_t(triangles.size());
    put(&count, 4);
    for (const auto& t : triangles) {
        const aiVector3D a(t[0][0], t[0][1], t[0][2]), b(t[1][0], t[1][1], t[1][2]), c(t[2][0], t[2][1], t[2][2]);
        const aiVector3D n = ((b - a) ^ (c - a)).Normalize() * normal_sign;
        const float values[12] = {n.x, n.y, n.z, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
        put(values, sizeof values);
        const std::uint16_t attributes = 0;
        put(&attributes, 2);
    }
    return bytes;
}

} // namespace

// STL facet normals are often wrong, and say nothing the corners' winding does not: every face
// takes the normal of its winding, whatever its file says, so a file with inverted or missing
// facet normals reads as the one with true normals.
TEST(assimp_bridge, stl_faces_take_the_normal_of_their_winding)
{
    // A tetrahedron, wound counter-clockwise seen from outside.
    const vec3 p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<std::array<vec3, 3>> tetrahedron = {
        {p[0], p[2], p[1]}, {p[0], p[1], p[3]}, {p[1], p[2], p[3]}, {p[2], p[0], p[3]}};
    test_support::temp_dir dir;
    ASSERT_TRUE(test_support::write_file(dir.file("true.stl"), binary_stl(tetrahedron, 1)));
    const std::vector<record_copy> truth = read_file(dir.file("true.stl"));
    ASSERT_EQ(truth.size(), 1u);
    const record_copy& t = truth[0];
    ASSERT_EQ(t.normal_indices.size(), t.position_indices.size());
    for (std::size_t k = 0; k < t.position_indices.size(); ++k) {
        const std::size_t first = k - k % 3;
        const aiVector3D a = to_ai(t.corner_position(first)), b = to_ai(t.corner_position(first + 1)),
                         c = to_ai(t.corner_position(first + 2));
        const aiVector3D facing = ((b - a) ^ (c - a)).Normalize();
        EXPECT_GT(facing * to_ai(t.normals[t.normal_indices[k]]), 0.9999f) << "corner " << k;
    }

    struct stl_case
    {
        const char* what;
        std::string bytes;
    };
    const stl_case cases[] = {
        {"inverted facet normals", binary_stl(tetrahedron, -1)},
        {"zero facet normals", binary_stl(tetrahedron, 0)},
        {"ASCII with inverted facet normals",
         "solid t\n"
         "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 1 0 0\nendloop\nendfacet\n"
         "facet normal 0 1 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 0 1\nendloop\nendfacet\n"
         "facet normal -1 -1 -1\nouter loop\nvertex 1 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\n"
         "facet normal 1 0 0\nouter loop\nvertex 0 1 0\nvertex 0 0 0\nvertex 0 0 1\nendloop\nendfacet\n"
         "endsolid t\n"},
    };
    for (const stl_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("case.STL");
        ASSERT_TRUE(test_support::write_file(path, c.bytes));
        const std::vector<record_copy> read = read_file(path);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].positions, t.positions);
        EXPECT_EQ(read[0].position_indices, t.position_indices);
        ASSERT_EQ(read[0].normal_indices.size(), t.normal_indices.size());
        for (std::size_t k = 0; k < t.normal_indices.size(); ++k)
            expect_near3(read[0].normals[read[0].normal_indices[k]], t.normals[t.normal_indices[k]]);
    }
}

namespace {

// A zip archive holding the files, stored without compression.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string out, directory;
    const auto u16 = [](std::string& to, std::size_t v) {
        to += char(v & 0xff);
        to += char(v >> 8 & 0xff);
    };
    const auto u32 = [&](std::string& to, std::size_t v) {
        u16(to, v & 0xffff);
        u16(to, v >> 16 & 0xffff);
    };
    for (const auto& [name, bytes] : files) {
        const std::size_t crc = ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
        const std::size_t offset = out.size();
        // Local header: signature, version 2.0, no flags, stored, no time or date.
        u32(out, 0x04034b50);
        for (std::size_t v : {20, 0, 0, 0, 0})
            u16(out, v);
        for (std::size_t v : {crc, bytes.size(), bytes.size()})
            u32(out, v);
        u16(out, name.size());
        u16(out, 0);
        out += name + bytes;
        u32(directory, 0x02014b50);
        for (std::size_t v : {20, 20, 0, 0, 0, 0})
            u16(directory, v);
        for (std::size_t v : {crc, bytes.size(), bytes.size()})
            u32(directory, v);
        for (std::size_t v : {name.size(), std::size_t(0), std::size_t(0), std::size_t(0), std::size_t(0)})
            u16(directory, v);
        u32(directory, 0);
        u32(directory, offset);
        directory += name;
    }
    const std::size_t directory_offset = out.size();
    out += directory;
    u32(out, 0x06054b50);
    for (std::size_t v : {std::size_t(0), std::size_t(0), files.size(), files.size()})
        u16(out, v);
    u32(out, directory.size());
    u32(out, directory_offset);
    u16(out, 0);
    return out;
}

} // namespace

// STL, PLY and OFF files state no axis, AMF ones neither, and 3MF ones build along +Z: they are
// read Z-up as they stand (Blender reads STL and PLY so), whatever their file's name (the
// importer that reads the file decides). A format whose files Assimp takes for Y-up, such as the
// POV-Ray triangles of RAW, still takes the Y-up turn.
TEST(assimp_bridge, files_that_state_no_axis_are_read_z_up_as_they_stand)
{
    // A tetrahedron with its apex at z = 4, wound counter-clockwise seen from outside.
    const vec3 p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 4}};
    const unsigned faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    std::ostringstream stl, off, ply, amf, model_3mf, raw;
    stl << "solid tower\n";
    off << "OFF\n4 4 0\n";
    ply << "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
           "element face 4\nproperty list uchar int vertex_indices\nend_header\n";
    amf << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<amf unit=\"millimeter\"><object id=\"0\"><mesh><vertices>";
    model_3mf << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
                 "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources><object id=\"1\" "
                 "type=\"model\"><mesh><vertices>";
    for (const vec3& v : p) {
        off << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
        ply << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
        amf << "<vertex><coordinates><x>" << v[0] << "</x><y>" << v[1] << "</y><z>" << v[2]
            << "</z></coordinates></vertex>";
        model_3mf << "<vertex x=\"" << v[0] << "\" y=\"" << v[1] << "\" z=\"" << v[2] << "\"/>";
    }
    amf << "</vertices><volume>";
    model_3mf << "</vertices><triangles>";
    std::vector<std::array<vec3, 3>> triangles;
    for (const auto& f : faces) {
        triangles.push_back({p[f[0]], p[f[1]], p[f[2]]});
        stl << "facet normal 0 0 0\nouter loop\n";
        for (unsigned c : f)
            stl << "vertex " << p[c][0] << ' ' << p[c][1] << ' ' << p[c][2] << '\n';
        stl << "endloop\nendfacet\n";
        off << "3 " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
        ply << "3 " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
        amf << "<triangle><v1>" << f[0] << "</v1><v2>" << f[1] << "</v2><v3>" << f[2] << "</v3></triangle>";
        model_3mf << "<triangle v1=\"" << f[0] << "\" v2=\"" << f[1] << "\" v3=\"" << f[2] << "\"/>";
        for (unsigned c : f)
            raw << p[c][0] << ' ' << p[c][1] << ' ' << p[c][2] << ' ';
        raw << '\n';
    }
    stl << "endsolid tower\n";
    amf << "</volume></mesh></object></amf>\n";
    model_3mf << "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>\n";
    const std::string package = stored_zip(
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"model\" "
          "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>"},
         {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                         "Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
                         "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>"},
         {"3D/3dmodel.model", model_3mf.str()}});

    const struct
    {
        const char* file;
        std::string bytes;
        bool z_up;
    } cases[] = {
        {"tower.stl", stl.str(), true},
        {"binary.STL", binary_stl(triangles, 1), true},
        {"tower.dat", stl.str(), true}, // read by its content: still STL
        {"tower.ply", ply.str(), true},
        {"tower.off", off.str(), true},
        {"tower.amf", amf.str(), true},
        {"tower.3mf", package, true},
        {"tower.raw", raw.str(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test_support::temp_dir dir;
        ASSERT_TRUE(test_support::write_file(dir.file(c.file), c.bytes));
        const std::vector<record_copy> records = read_file(dir.file(c.file));
        ASSERT_EQ(records.size(), 1u);
        const record_copy& r = records[0];
        // Every corner lies where the file holds it, or turned +90 degrees about X.
        std::vector<vec3> want, got;
        for (const vec3& v : p)
            want.push_back(c.z_up ? v : vec3{v[0], -v[2], v[1]});
        for (std::size_t k = 0; k < r.position_indices.size(); ++k)
            got.push_back(r.world(r.corner_position(k)));
        ASSERT_EQ(got.size(), 12u);
        for (const vec3& w : got)
            EXPECT_TRUE(std::any_of(want.begin(), want.end(),
                                    [&](const vec3& v) {
                                        return std::abs(v[0] - w[0]) < 1e-5f && std::abs(v[1] - w[1]) < 1e-5f &&
                                               std::abs(v[2] - w[2]) < 1e-5f;
                                    }))
                << w[0] << ", " << w[1] << ", " << w[2];
        const auto top = std::max_element(got.begin(), got.end(), [](const vec3& a, const vec3& b) { return a[2] < b[2]; });
        EXPECT_NEAR((*top)[2], c.z_up ? 4.0f : 1.0f, 1e-5f);
    }
}

// --- Writer ------------------------------------------------------------------------------------

namespace {

// A quad with its own normals, UVs and AO, turned +90 degrees about Z and moved by (1, 2, 3).
struct sample_object
{
    std::vector<vmath::t_vec3> positions{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<std::uint32_t> position_indices{0, 1, 2, 3};
    std::vector<vmath::t_vec3> normals{{0, 0, 1}, {0, 1, 0}};
    std::vector<std::uint32_t> normal_indices{0, 0, 1, 0};
    std::vector<float> uvs{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    std::vector<std::uint32_t> uv_indices{0, 1, 2, 3};
    std::vector<float> ao{0.25f, 0.75f};
    std::vector<std::uint32_t> ao_indices{0, 1, 1, 0};
    std::vector<kelvor3::exchange_polygon> polygons{{4, 0}};
    std::string name = "quad";
    std::string texture;

    kelvor3::exchange_mesh record() const
    {
        kelvor3::exchange_mesh m{};
        m.name = name.c_str();
        m.texture = texture.c_str();
        m.positions = positions.data();
        m.position_count = 4;
        m.position_indices = position_indices.data();
        m.normals = normals.data();
        m.normal_count = 2;
        m.normal_indices = normal_indices.data();
        m.uvs = reinterpret_cast<const float(*)[2]>(uvs.data());
        m.uv_count = 4;
        m.uv_indices = uv_indices.data();
        m.ao = ao.data();
        m.ao_count = 2;
        m.ao_indices = ao_indices.data();
        m.corner_count = 4;
        m.polygons = polygons.data();
        m.polygon_count = 1;
        m.transform.rotation = {0, 0, h, h};
        m.transform.translation = {1, 2, 3};
        return m;
    }
};

// Writes through the binary FBX writer for ".fbx", else through Assimp (for ".dxf" too, which the
// saves give to the DXF writer).
void write_objects(const std::string& path, int ao_format, const std::vector<kelvor3::exchange_mesh>& objects)
{
    using namespace kelvor3;
    const mesh_writer writer = boost::algorithm::iends_with(path, ".fbx")
                                   ? mesh_writer{fbx_file_writer_open, fbx_file_writer_write, fbx_file_writer_close}
                                   : mesh_writer{assimp_writer_open, assimp_writer_write, assimp_writer_close};
    writer.open(path.c_str(), ao_format);
    for (const auto& o : objects)
        writer.write(&o);
    writer.close();
}

bool file_exists(const std::string& path) { return test_support::exists(path); }

} // namespace

TEST(assimp_bridge, write_then_read_round_trip_in_each_ao_format)
{
    sample_object obj;
    obj.texture = "quad_ao.png";
    for (int format : {kelvor3::vertex_color, kelvor3::u_texcoord, kelvor3::w_texcoord}) {
        SCOPED_TRACE(format);
        test_support::temp_dir dir;
        std::string path = dir.file("out.fbx");
        write_objects(path, format, {obj.record()});

        auto records = read_file(path);
        ASSERT_EQ(records.size(), 1u);
        const record_copy& r = records[0];
        EXPECT_EQ(r.name, "quad");
        expect_quat(r.transform.rotation, {0, 0, h, h});
        expect_near3({r.transform.translation.x, r.transform.translation.y, r.transform.translation.z}, {1, 2, 3});
        EXPECT_EQ(r.positions.size(), 4u); // control points shared again
        ASSERT_EQ(r.position_indices.size(), 4u);
        ASSERT_EQ(r.normal_indices.size(), 4u);
        ASSERT_EQ(r.uv_indices.size(), 4u);
        for (std::size_t c = 0; c < 4; ++c) {
            const auto& p = obj.positions[obj.position_indices[c]];
            expect_near3(r.corner_position(c), {p.x, p.y, p.z});
            const auto& n = obj.normals[obj.normal_indices[c]];
            expect_near3(r.normals[r.normal_indices[c]], {n.x, n.y, n.z});
            const auto& uv = r.uvs[r.uv_indices[c]];
            if (format == kelvor3::u_texcoord) { // (ao, 0) in place of the object's own UVs
                EXPECT_NEAR(uv[0], obj.ao[obj.ao_indices[c]], 1e-6f);
                EXPECT_NEAR(uv[1], 0.0f, 1e-6f);
            } else {
                EXPECT_NEAR(uv[0], obj.uvs[2 * obj.uv_indices[c]], 1e-6f);
                EXPECT_NEAR(uv[1], obj.uvs[2 * obj.uv_indices[c] + 1], 1e-6f);
            }
        }

        // What the reader does not deliver: vertex colours, the material and its texture.
        Assimp::Importer importer;
        const aiScene* s = importer.ReadFile(path, 0);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->mNumMeshes, 1u);
        const aiMesh* mesh = s->mMeshes[0];
        EXPECT_EQ(mesh->mColors[0] != nullptr, format == kelvor3::vertex_color);
        if (mesh->mColors[0])
            for (unsigned f = 0; f < mesh->mNumFaces; ++f)
                for (unsigned c = 0; c < mesh->mFaces[f].mNumIndices; ++c) {
                    const aiColor4D& col = mesh->mColors[0][mesh->mFaces[f].mIndices[c]];
                    float want = obj.ao[obj.ao_indices[c]];
                    EXPECT_NEAR(col.r, want, 1e-6f);
                    EXPECT_NEAR(col.g, want, 1e-6f);
                    EXPECT_NEAR(col.b, want, 1e-6f);
                    EXPECT_NEAR(col.a, 1.0f, 1e-6f);
                }
        const aiMaterial* mat = s->mMaterials[mesh->mMaterialIndex];
        aiString name, texture;
        mat->Get(AI_MATKEY_NAME, name);
        EXPECT_STREQ(name.C_Str(), "ao");
        ASSERT_EQ(mat->GetTexture(aiTextureType_DIFFUSE, 0, &texture), aiReturn_SUCCESS);
        EXPECT_STREQ(texture.C_Str(), "quad_ao.png");
        aiColor3D diffuse;
        mat->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
        EXPECT_EQ(diffuse, aiColor3D(1, 1, 1));
    }
}

TEST(assimp_bridge, writer_keeps_write_order_and_skips_unknown_extensions)
{
    sample_object first, second;
    first.name = "first";
    second.name = "second";
    second.positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    test_support::temp_dir dir;

    write_objects(dir.file("two.FBX"), kelvor3::w_texcoord, {first.record(), second.record()});
    auto records = read_file(dir.file("two.FBX"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "first");
    EXPECT_EQ(records[1].name, "second");
    expect_near3(records[1].corner_position(2), {2, 2, 0});

    // Without a texture the object gets no "ao" material.
    Assimp::Importer importer;
    const aiScene* s = importer.ReadFile(dir.file("two.FBX"), 0);
    ASSERT_NE(s, nullptr);
    aiString name;
    s->mMaterials[s->mMeshes[0]->mMaterialIndex]->Get(AI_MATKEY_NAME, name);
    EXPECT_STRNE(name.C_Str(), "ao");

    // No Assimp writer takes these: nothing is written.
    for (const char* file : {"model.dxf", "model", "model.xyz"}) {
        write_objects(dir.file(file), 0, {first.record()});
        EXPECT_FALSE(file_exists(dir.file(file))) << file;
    }

    // Another Assimp format keeps the world placement (PLY: Z-up as it stands, both ways).
    write_objects(dir.file("model.ply"), 0, {second.record()});
    records = read_file(dir.file("model.ply"));
    ASSERT_EQ(records.size(), 1u);
    std::vector<vec3> world;
    for (std::size_t c = 0; c < records[0].position_indices.size(); ++c)
        world.push_back(records[0].world(records[0].corner_position(c)));
    ASSERT_EQ(world.size(), 4u);
    // (2, 2, 0) turned +90 about Z and moved by (1, 2, 3).
    expect_near3(world[2], {-1, 4, 3});
}

TEST(assimp_bridge, empty_scene_and_module_lifecycle)
{
    test_support::temp_dir dir;
    kelvor3::fbx_file_writer_write(nullptr); // no state: nothing happens
    kelvor3::fbx_file_writer_close();
    kelvor3::assimp_writer_write(nullptr);
    kelvor3::assimp_writer_close();
    kelvor3::assimp_reader_close();
    EXPECT_EQ(kelvor3::assimp_reader_next(), nullptr);

    write_objects(dir.file("empty.fbx"), 0, {});
    EXPECT_TRUE(file_exists(dir.file("empty.fbx")));
    EXPECT_TRUE(read_file(dir.file("empty.fbx")).empty());

    // A second open without a write discards the first scene unwritten.
    kelvor3::fbx_file_writer_open(dir.file("dropped.fbx").c_str(), 0);
    kelvor3::fbx_file_writer_open(dir.file("kept.fbx").c_str(), 0);
    kelvor3::fbx_file_writer_close();
    EXPECT_FALSE(file_exists(dir.file("dropped.fbx")));
    EXPECT_TRUE(file_exists(dir.file("kept.fbx")));

    EXPECT_TRUE(read_file(dir.file("missing.fbx")).empty());
}

// Every prefix of a small FBX file imports without a crash or a sanitizer report. Each goes
// through the import helper's own work in this process, where the sanitizers watch it (the
// reader module would start one helper process per prefix).
TEST(assimp_bridge, every_truncation_of_a_small_fbx_is_safe)
{
    test_support::temp_dir dir;
    sample_object obj; // cut down to one triangle with a normal, a UV, AO and a texture
    obj.positions.resize(3);
    obj.position_indices.resize(3);
    obj.normals.resize(1);
    obj.normal_indices.assign(3, 0);
    obj.uvs.resize(2);
    obj.uv_indices.assign(3, 0);
    obj.ao.resize(1);
    obj.ao_indices.assign(3, 0);
    obj.polygons[0].vertex_count = 3;
    obj.texture = "t.png";
    kelvor3::exchange_mesh m = obj.record();
    m.position_count = 3;
    m.normal_count = 1;
    m.uv_count = 1;
    m.ao_count = 1;
    m.corner_count = 3;
    write_objects(dir.file("full.fbx"), kelvor3::vertex_color, {m});
    std::string path = dir.file("full.fbx");
    std::uintmax_t size = std::filesystem::file_size(path);
    ASSERT_GT(size, 0u);
    // Shortest last: each cut only shrinks the file, so no byte is written again.
    std::vector<kelvor3::fbx_mesh_record> records;
    std::vector<std::string> side_files;
    std::string reason;
    for (std::uintmax_t n = size; n-- > 0;) {
        std::filesystem::resize_file(path, n);
        if (kelvor3::fbx_import_file(path.c_str(), records, side_files, reason))
            copy_records(records); // the records it yields are checked for soundness
        else
            EXPECT_FALSE(reason.empty()) << n;
    }
}

// PLY files Assimp cannot be trusted with (it never returns on a header cut short, and crawls
// through element counts beyond the file) yield no records; a sound one still reads.
TEST(assimp_bridge, ply_with_a_broken_header_or_counts_beyond_the_file_yields_nothing)
{
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 1\nproperty list uchar int vertex_indices\n";
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    struct ply_case
    {
        std::string label, text;
        std::size_t records;
    };
    std::vector<ply_case> cases = {
        {"sound", header + "end_header\n" + body, 1},
        {"misspelt end of header", header + "end_hecder\n" + body, 0},
        {"vertex count beyond the file",
         "ply\nformat ascii 1.0\nelement vertex 99999999\n" + header.substr(header.find("property float x")) +
             "end_header\n" + body,
         0},
    };
    // Every cut inside the header.
    for (std::size_t n = 3; n < header.size(); n += 7)
        cases.push_back({"cut at " + std::to_string(n), header.substr(0, n), 0});
    test_support::temp_dir dir;
    for (const ply_case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.file("m.ply");
        ASSERT_TRUE(test_support::write_file(path, c.text));
        EXPECT_EQ(read_file(path).size(), c.records);
    }
}
