#include "kelvor3/formats/obj_writer.hpp"

#include "kelvor3/formats/obj_text.hpp"
#include "kelvor3/formats/obj_reader.hpp"
#include "support/temp_dir.hpp"
#include "support/writer_fixtures.hpp"

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <boost/filesystem.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kelvor3;
using test_support::cube;
using test_support::mesh_data;
using test_support::triangle;

namespace {

bool write_model(const std::string& path, const std::vector<mesh_data>& meshes, int format)
{
    obj_writer_open(path.c_str(), format);
    for (const mesh_data& d : meshes) {
        const exchange_mesh m = d.record();
        obj_writer_write(&m);
    }
    return obj_writer_close();
}

vmath::t_vec3 to_world(const vmath::transform& t, const vmath::t_vec3& p)
{
    return vmath::quat_transform(t.rotation, p) + t.translation;
}

void expect_near(const vmath::t_vec3& got, const vmath::t_vec3& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5);
    EXPECT_NEAR(got.y, want.y, 1e-5);
    EXPECT_NEAR(got.z, want.z, 1e-5);
}

// One object as the reader gives it back, copied out of the reader's record.
struct read_object {
    std::string name;
    std::vector<vmath::t_vec3> positions, normals;     // per corner
    std::vector<std::array<float, 2>> uvs;             // per corner
    std::vector<exchange_polygon> polygons;
};

// The objects the reader gives, in its order.
std::vector<read_object> read_objects(const std::string& path)
{
    std::vector<read_object> out;
    obj_reader_open(path.c_str());
    while (const exchange_mesh* m = obj_reader_next()) {
        read_object& o = out.emplace_back();
        o.name = m->name;
        for (std::uint32_t c = 0; c < m->corner_count; ++c) {
            o.positions.push_back(m->positions[m->position_indices[c]]);
            if (m->normal_count)
                o.normals.push_back(m->normals[m->normal_indices[c]]);
            if (m->uv_count)
                o.uvs.push_back({m->uvs[m->uv_indices[c]][0], m->uvs[m->uv_indices[c]][1]});
        }
        o.polygons.assign(m->polygons, m->polygons + m->polygon_count);
    }
    obj_reader_close();
    return out;
}

// The objects the reader gives, by name.
std::map<std::string, read_object> read_back(const std::string& path)
{
    std::map<std::string, read_object> out;
    for (read_object& o : read_objects(path))
        out[o.name] = std::move(o);
    return out;
}

// One object (node) of a model as Assimp reads it: its name, its faces, the first position of its
// first mesh, and the names of its meshes' materials with their diffuse textures ("" for none).
// Assimp makes a node of each "o" and "g" line; the node of an "o" line stays empty when a "g" line
// follows it, and is left out.
struct assimp_object {
    std::string name;
    unsigned faces = 0;
    vmath::t_vec3 first_position{};
    std::vector<std::pair<std::string, std::string>> materials;
};

std::vector<assimp_object> read_through_assimp(const std::string& path)
{
    std::vector<assimp_object> out;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    if (!scene)
        return out;
    for (unsigned i = 0; i < scene->mRootNode->mNumChildren; ++i) {
        const aiNode& node = *scene->mRootNode->mChildren[i];
        if (node.mNumMeshes == 0)
            continue;
        assimp_object& o = out.emplace_back();
        o.name = node.mName.C_Str();
        for (unsigned k = 0; k < node.mNumMeshes; ++k) {
            const aiMesh& mesh = *scene->mMeshes[node.mMeshes[k]];
            if (k == 0 && mesh.mNumVertices != 0)
                o.first_position = {mesh.mVertices[0].x, mesh.mVertices[0].y, mesh.mVertices[0].z};
            o.faces += mesh.mNumFaces;
            const aiMaterial& material = *scene->mMaterials[mesh.mMaterialIndex];
            aiString name, texture;
            material.Get(AI_MATKEY_NAME, name);
            material.GetTexture(aiTextureType_DIFFUSE, 0, &texture);
            o.materials.emplace_back(name.C_Str(), texture.C_Str());
        }
    }
    return out;
}

// The (u, v, w) of every corner of a group's part, from the file's own text.
std::vector<std::array<float, 3>> texcoords_of(const std::string& path, const std::string& group)
{
    const std::string text = test_support::read_file(path);
    const obj_model model = parse_obj(text.data(), text.size());
    std::vector<std::array<float, 3>> out;
    for (const obj_part& part : model.parts)
        if (part.group == group)
            for (std::uint32_t t : part.texcoord_indices)
                out.push_back(model.texcoords[t]);
    return out;
}

// The OBJ text as the writer prints it, line after line through fmt's "{:g}": each part under an
// object line and a group line, the group line's name made unique with ".001", ".002", ...
std::string reference_text(const obj_model& model, unsigned texcoord_numbers)
{
    std::string t = "# tarvane obj exporter";
    auto o = std::back_inserter(t);
    if (!model.material_library.empty())
        fmt::format_to(o, "\r\nmtllib {}", model.material_library);
    for (const vmath::t_vec3& p : model.positions)
        fmt::format_to(o, "\r\nv {:g} {:g} {:g}", p.x, p.y, p.z);
    for (const auto& tc : model.texcoords)
        if (texcoord_numbers == 3)
            fmt::format_to(o, "\r\nvt {:g} {:g} {:g}", tc[0], tc[1], tc[2]);
        else
            fmt::format_to(o, "\r\nvt {:g} {:g}", tc[0], tc[1]);
    for (const vmath::t_vec3& n : model.normals)
        fmt::format_to(o, "\r\nvn {:g} {:g} {:g}", n.x, n.y, n.z);
    std::set<std::string> names, taken;
    for (const obj_part& part : model.parts)
        names.insert(part.group);
    for (const obj_part& part : model.parts) {
        const auto free_name = [&](const std::string& g) {
            return !taken.count(g) && (g == part.group || !names.count(g));
        };
        std::string group = part.group;
        for (unsigned n = 1; !free_name(group); ++n)
            group = fmt::format("{}.{:03}", part.group, n);
        taken.insert(group);
        fmt::format_to(o, "\r\no {}\r\ng {}", part.group, group);
        if (!part.material.empty())
            fmt::format_to(o, "\r\nusemtl {}", part.material);
        const bool tex = !part.texcoord_indices.empty(), nrm = !part.normal_indices.empty();
        std::int32_t smoothing = -1;
        std::size_t corner = 0;
        for (const exchange_polygon& poly : part.polygons) {
            if (poly.vertex_count < 3) {
                corner += poly.vertex_count;
                continue;
            }
            if (poly.smoothing_group != smoothing) {
                smoothing = poly.smoothing_group;
                if (smoothing == 0)
                    t += "\r\ns off";
                else
                    fmt::format_to(o, "\r\ns {}", smoothing);
            }
            t += "\r\nf";
            for (std::uint32_t k = 0; k < poly.vertex_count; ++k, ++corner) {
                fmt::format_to(o, " {}", part.position_indices[corner] + 1);
                if (tex || nrm)
                    t += '/';
                if (tex)
                    fmt::format_to(o, "{}", part.texcoord_indices[corner] + 1);
                if (nrm)
                    fmt::format_to(o, "/{}", part.normal_indices[corner] + 1);
            }
        }
    }
    return t + "\r\n";
}

// A model of every shape the text takes: vertex lists of 70,000 entries; a part of 100,000
// polygons, lines among them and smoothing changing in runs and polygon by polygon; a second
// part of its name without texcoords; an empty part; 3,000 small parts over 1,000 names, one of
// them "small 1.001" as a later group line name would be.
obj_model large_model()
{
    obj_model model;
    model.material_library = "large.mtl";
    std::mt19937 random(3);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> coordinate(-200.0f, 200.0f);
    auto number = [&](std::uint32_t i) {
        if (i % 11 != 0)
            return coordinate(random);
        const std::uint32_t b = bits(random) & 0xbfffffff; // finite, from tiny to huge
        float f = 0;
        std::memcpy(&f, &b, sizeof f);
        return f;
    };
    const std::uint32_t vertices = 70000;
    for (std::uint32_t i = 0; i < vertices; ++i) {
        model.positions.push_back({number(i), number(i + 1), i % 13 == 0 ? -0.0f : number(i + 2)});
        model.texcoords.push_back({number(i), number(i), number(i)});
        model.normals.push_back({number(i), number(i), number(i)});
    }

    auto fill = [&](obj_part& part, std::uint32_t polygons, bool tex, bool nrm, auto smoothing_of) {
        for (std::uint32_t i = 0; i < polygons; ++i) {
            const std::uint32_t n = i % 9 == 4 ? 2 : 3 + i % 3; // lines among the faces
            part.polygons.push_back({n, smoothing_of(i)});
            for (std::uint32_t k = 0; k < n; ++k) {
                part.position_indices.push_back(bits(random) % vertices);
                if (tex)
                    part.texcoord_indices.push_back(bits(random) % vertices);
                if (nrm)
                    part.normal_indices.push_back(bits(random) % vertices);
            }
        }
    };
    fill(add_part(model, "big one", "m.png"), 100000, true, true, [](std::uint32_t i) {
        return std::int32_t(i % 997 < 20 ? i % 3 : (i / 5000) % 4); // 0 is "s off"
    });
    add_part(model, "empty", "");
    for (std::uint32_t i = 0; i < 3000; ++i)
        fill(add_part(model, i == 2999 ? "small 1.001" : "small " + std::to_string(i % 1000), i % 2 ? "" : "x.png"), 1 + i % 4,
             i % 1000 % 3 != 0, i % 1000 % 5 != 0, [](std::uint32_t) { return 1; });
    fill(add_part(model, "big one", ""), 40000, false, true, [](std::uint32_t i) { return std::int32_t(i / 3); });
    return model;
}

} // namespace

// What the reader gets back is the objects in world space, and the AO where the format puts it.
TEST(obj_writer, round_trip_gives_world_space_geometry_and_ao)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("scene.obj");

    std::vector<mesh_data> meshes = {cube("left"), cube("right"), triangle("third")};
    meshes[0].transform = {{0, 0, 0.7071068f, 0.7071068f}, {1, 0, 0}};
    meshes[1].transform = {{0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f}, {-2, 0.5f, 3}};
    meshes[1].polygons[2].smoothing_group = 0;
    meshes[1].polygons[3].smoothing_group = 7;
    meshes[2].transform.translation = {0, 0, -4};
    meshes[2].polygons[0].smoothing_group = 3;

    for (int format : {vertex_color, u_texcoord, w_texcoord}) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(write_model(path, meshes, format));
        const auto objects = read_back(path);
        ASSERT_EQ(objects.size(), meshes.size());
        for (const mesh_data& d : meshes) {
            SCOPED_TRACE(d.name);
            ASSERT_EQ(objects.count(d.name), 1u);
            const read_object& o = objects.at(d.name);
            ASSERT_EQ(o.positions.size(), d.position_indices.size());
            ASSERT_EQ(o.normals.size(), d.position_indices.size());
            ASSERT_EQ(o.polygons.size(), d.polygons.size());
            for (std::size_t p = 0; p < d.polygons.size(); ++p) {
                EXPECT_EQ(o.polygons[p].vertex_count, d.polygons[p].vertex_count);
                EXPECT_EQ(o.polygons[p].smoothing_group, d.polygons[p].smoothing_group);
            }
            const auto tcs = texcoords_of(path, d.name);
            ASSERT_EQ(tcs.size(), d.position_indices.size());
            for (std::size_t c = 0; c < d.position_indices.size(); ++c) {
                expect_near(o.positions[c], to_world(d.transform, d.positions[d.position_indices[c]]));
                expect_near(o.normals[c], vmath::quat_transform(d.transform.rotation, d.normals[d.normal_indices[c]]));
                // In the W format a texcoord is per AO value, so corners sharing one keep the
                // last such corner's UV.
                std::size_t uv_corner = c;
                if (format == w_texcoord)
                    for (std::size_t k = 0; k < d.ao_indices.size(); ++k)
                        if (d.ao_indices[k] == d.ao_indices[c])
                            uv_corner = k;
                const auto& uv = d.uvs[d.uv_indices[uv_corner]];
                const float ao = d.ao[d.ao_indices[c]];
                const std::array<float, 3> want = format == vertex_color ? std::array<float, 3>{uv[0], uv[1], 0}
                                                  : format == u_texcoord ? std::array<float, 3>{ao, 0, 0}
                                                                         : std::array<float, 3>{uv[0], uv[1], ao};
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(tcs[c][k], want[k], 1e-6) << "corner " << c << " slot " << k;
            }
        }
    }
}

TEST(obj_writer, file_text_and_material_library)
{
    test_support::temp_dir dir;
    // A folder with a dot and a model name without extension: the library goes beside it.
    boost::filesystem::create_directory(dir.file("my.models"));
    const std::string path = dir.file("my.models/scene");

    mesh_data a;
    a.name = "A";
    a.positions = {{0.1f, 2.5e6f, 1.0f / 3}, {1e-5f, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    a.position_indices = {0, 1, 2, 0, 2, 3, 1, 2, 3, 0, 1, 3};
    a.polygons = {{3, 1}, {3, 1}, {3, 0}, {3, 2}};
    a.ao = {0.5f, 0.25f, 1, 0};
    a.ao_indices = a.position_indices;
    mesh_data b = triangle("B");
    b.ao.clear();
    b.ao_indices.clear();
    b.texture = "a.png";
    mesh_data c = b;
    c.name = "C";
    c.uvs.clear();
    c.uv_indices.clear();

    ASSERT_TRUE(write_model(path, {a, b, c}, u_texcoord));
    EXPECT_EQ(test_support::read_file(path),
              "# tarvane obj exporter\r\nmtllib scene.mtl\r\n"
              "v 0.1 2.5e+06 0.333333\r\nv 1e-05 0 0\r\nv 0 1 0\r\nv 1 1 0\r\n"
              "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n"
              "vt 0.5 0\r\nvt 0.25 0\r\nvt 1 0\r\nvt 0 0\r\nvt 0 0\r\nvt 1 0\r\nvt 0 1\r\n"
              "vn 0 0 1\r\nvn 0 0 1\r\nvn 0 0 1\r\nvn 0 0 1\r\nvn 0 0 1\r\nvn 0 0 1\r\n"
              "o A\r\ng A\r\nusemtl vertex_ao_U\r\ns 1\r\nf 1/1 2/2 3/3\r\nf 1/1 3/3 4/4\r\ns off\r\nf 2/2 3/3 4/4\r\n"
              "s 2\r\nf 1/1 2/2 4/4\r\n"
              "o B\r\ng B\r\nusemtl a.png\r\nf 5/5/1 6/6/2 7/7/3\r\n"
              "o C\r\ng C\r\nusemtl a.png\r\nf 8//4 9//5 10//6\r\n");
    EXPECT_EQ(test_support::read_file(dir.file("my.models/scene.mtl")),
              "newmtl vertex_ao_U\r\nKd 1 1 1\r\n"
              "newmtl a.png\r\nKd 1 1 1\r\nmap_Kd a.png\r\n"
              "newmtl a.png\r\nKd 1 1 1\r\nmap_Kd a.png\r\n");

    // Nothing written: header, library line, one line end; the library holds the format's material.
    const std::string empty = dir.file("empty.obj");
    for (int format : {vertex_color, u_texcoord, w_texcoord}) {
        ASSERT_TRUE(write_model(empty, {}, format));
        EXPECT_EQ(test_support::read_file(empty), "# tarvane obj exporter\r\nmtllib empty.mtl\r\n");
        EXPECT_EQ(test_support::read_file(dir.file("empty.mtl")),
                  format == vertex_color ? ""
                  : format == u_texcoord ? "newmtl vertex_ao_U\r\nKd 1 1 1\r\n"
                                         : "newmtl vertex_ao_W\r\nKd 1 1 1\r\n");
    }
}

// Objects of one name stay apart, whatever they carry and wherever they stand: the reader gives
// them back one by one, and so does Assimp, which gathers the faces of an "o" name it met before
// into the object it met first, and splits only where the "g" line's name changes. Both name an
// object by its "g" line, the later of its two.
TEST(obj_writer, objects_of_one_name_stay_apart)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("dup.obj");

    std::vector<mesh_data> meshes = {cube("dup"), triangle("dup"), triangle("dup"), triangle("dup.001"), triangle("dup")};
    meshes[0].texture = "dup.png";
    meshes[1].texture = "dup_2.png";
    meshes[2].normals.clear(); // nothing but positions, and no texture
    meshes[2].normal_indices.clear();
    meshes[2].uvs.clear();
    meshes[2].uv_indices.clear();
    for (std::size_t i = 1; i < meshes.size(); ++i)
        meshes[i].transform.translation = {5.0f * float(i), 0, 0};
    ASSERT_TRUE(write_model(path, meshes, vertex_color));

    // "dup.001" is taken by an object, so the second "dup" gets "dup.002".
    const std::vector<std::string> names = {"dup", "dup.002", "dup.003", "dup.001", "dup.004"};
    const std::vector<read_object> objects = read_objects(path);
    ASSERT_EQ(objects.size(), meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        SCOPED_TRACE(i);
        const mesh_data& d = meshes[i];
        EXPECT_EQ(objects[i].name, names[i]);
        ASSERT_EQ(objects[i].polygons.size(), d.polygons.size());
        ASSERT_EQ(objects[i].positions.size(), d.position_indices.size());
        EXPECT_EQ(objects[i].normals.size(), d.normals.empty() ? 0u : d.position_indices.size());
        EXPECT_EQ(objects[i].uvs.size(), d.uvs.empty() ? 0u : d.position_indices.size());
        for (std::size_t c = 0; c < d.position_indices.size(); ++c)
            expect_near(objects[i].positions[c], to_world(d.transform, d.positions[d.position_indices[c]]));
    }

    const std::vector<assimp_object> nodes = read_through_assimp(path);
    ASSERT_EQ(nodes.size(), meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].name, names[i]);
        const mesh_data& d = meshes[i];
        EXPECT_EQ(nodes[i].faces, d.polygons.size());
        expect_near(nodes[i].first_position, to_world(d.transform, d.positions[d.position_indices[0]]));
    }
}

// Assimp names each object's mesh, and the node that holds it, by the whole name, blanks and all:
// it takes an "o" line's name only up to its first blank, but hangs the faces on the "g" line
// after it, whose name it takes whole. Objects of one name keep meshes of their own.
TEST(obj_writer, assimp_meshes_carry_whole_names)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("names.obj");
    const struct {
        std::vector<std::string> objects;
        std::vector<std::string> meshes;
    } cases[] = {
        {{"Old Chair", "Cube", "Cube"}, {"Old Chair", "Cube", "Cube.001"}},
        {{"a b c", "a b", "a"}, {"a b c", "a b", "a"}},
        {{"two  blanks", "Chair ", "Chair"}, {"two  blanks", "Chair ", "Chair"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objects.front());
        std::vector<mesh_data> meshes;
        for (const std::string& name : c.objects) {
            meshes.push_back(triangle(name));
            meshes.back().transform.translation = {2.0f * float(meshes.size()), 0, 0};
        }
        ASSERT_TRUE(write_model(path, meshes, vertex_color));

        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        std::vector<std::string> mesh_names;
        for (unsigned i = 0; i < scene->mNumMeshes; ++i)
            mesh_names.push_back(scene->mMeshes[i]->mName.C_Str());
        EXPECT_EQ(mesh_names, c.meshes);
        std::vector<std::string> holders(scene->mNumMeshes);
        for (unsigned i = 0; i < scene->mRootNode->mNumChildren; ++i) {
            const aiNode& node = *scene->mRootNode->mChildren[i];
            for (unsigned k = 0; k < node.mNumMeshes; ++k)
                holders.at(node.mMeshes[k]) = node.mName.C_Str();
        }
        EXPECT_EQ(holders, c.meshes);
    }
}

// Every object's faces come under a material of its own kind, so none wears the texture of the
// object before it: an object without an AO texture gets the plain material, which has no map
// and a name no texture of the file has.
TEST(obj_writer, an_object_without_a_texture_gets_a_plain_material)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("mix.obj");
    mesh_data untextured = triangle("B");
    untextured.transform.translation = {3, 0, 0};
    const struct {
        const char* texture; // of the first object, "A"
        int format;          // the second, "B", has per-vertex AO (which format 0 cannot hold)
        const char* b_material;
        const char* library;
    } cases[] = {
        {"A.png", vertex_color, "default",
         "newmtl A.png\r\nKd 1 1 1\r\nmap_Kd A.png\r\nnewmtl default\r\nKd 1 1 1\r\n"},
        {"default", vertex_color, "default_2",
         "newmtl default\r\nKd 1 1 1\r\nmap_Kd default\r\nnewmtl default_2\r\nKd 1 1 1\r\n"},
        {"A.png", u_texcoord, "vertex_ao_U",
         "newmtl vertex_ao_U\r\nKd 1 1 1\r\nnewmtl A.png\r\nKd 1 1 1\r\nmap_Kd A.png\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b_material);
        mesh_data textured = triangle("A");
        textured.texture = c.texture;
        ASSERT_TRUE(write_model(path, {textured, untextured}, c.format));
        const std::string text = test_support::read_file(path);
        EXPECT_NE(text.find("\r\no A\r\ng A\r\nusemtl " + std::string(c.texture) + "\r\nf "), std::string::npos) << text;
        EXPECT_NE(text.find("\r\no B\r\ng B\r\nusemtl " + std::string(c.b_material) + "\r\nf "), std::string::npos) << text;
        EXPECT_EQ(test_support::read_file(dir.file("mix.mtl")), c.library);

        const std::vector<assimp_object> nodes = read_through_assimp(path);
        ASSERT_EQ(nodes.size(), 2u);
        using material = std::pair<std::string, std::string>;
        EXPECT_EQ(nodes[0].materials, (std::vector<material>{{c.texture, c.texture}}));
        EXPECT_EQ(nodes[1].materials, (std::vector<material>{{c.b_material, ""}}));
    }
}

// However the text is cut into blocks and whatever the threads, it is the text the writer has always
// printed, byte for byte.
TEST(obj_writer, text_is_the_same_on_any_threads)
{
    const obj_model model = large_model();
    for (unsigned numbers : {2u, 3u}) {
        const std::string want = reference_text(model, numbers);
        for (unsigned threads : {1u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << numbers << " texcoord numbers, " << threads << " threads");
            std::string got;
            ASSERT_TRUE(write_obj_text(model, numbers, threads, [&](std::string_view text) {
                got += text;
                return true;
            }));
            const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
            ASSERT_TRUE(got == want) << "sizes " << got.size() << " and " << want.size() << ", first difference at byte "
                                     << (differ.first - got.begin()) << ": "
                                     << got.substr(std::size_t(differ.first - got.begin()) - 100, 200) << "\nwanted: " << want.substr(std::size_t(differ.first - got.begin()) - 100, 200);
        }
    }
}

TEST(obj_writer, library_name_replaces_only_the_file_extension)
{
    struct name_case {
        const char* path;
        const char* library;
        const char* file_name;
    };
    for (const name_case& c : {
             name_case{"model.obj", "model.mtl", "model.mtl"},
             name_case{"out\\scene.obj", "out\\scene.mtl", "out\\scene.mtl"},  // a backslash is part of a name
             name_case{"/a.b/c.d/scene.OBJ", "/a.b/c.d/scene.mtl", "scene.mtl"},
             name_case{"/a.b/model", "/a.b/model.mtl", "model.mtl"},
             name_case{"C:\\x.y\\model", "C:\\x.mtl", "C:\\x.mtl"},
             name_case{"a.b\\c/x.y\\model", "a.b\\c/x.mtl", "x.mtl"},
             name_case{"m.obj.bak", "m.obj.mtl", "m.obj.mtl"},
             name_case{"trailing.", "trailing.mtl", "trailing.mtl"},
         }) {
        const std::string library = replace_extension(c.path, "mtl");
        EXPECT_EQ(library, c.library) << c.path;
        EXPECT_EQ(path_file_name(library), c.file_name) << c.path;
    }
}

TEST(obj_writer, close_reports_failure_and_keeps_existing_files)
{
    test_support::temp_dir dir;
    EXPECT_FALSE(obj_writer_close()) << "nothing open";

    EXPECT_FALSE(write_model(dir.file("missing/out.obj"), {triangle()}, vertex_color));
    EXPECT_FALSE(test_support::exists(dir.file("missing")));

    // The OBJ text outgrows what the process may write: the old model and its library stay whole.
    const std::string path = dir.file("model.obj");
    ASSERT_TRUE(test_support::write_file(path, "good"));
    ASSERT_TRUE(test_support::write_file(dir.file("model.mtl"), "good library"));
    std::vector<mesh_data> big;
    for (int i = 0; i < 40; ++i)
        big.push_back(cube("cube" + std::to_string(i)));
    EXPECT_TRUE(test_support::run_with_file_size_limit(4096, [&] {
        return !write_model(path, big, vertex_color) &&
               std::string(obj_writer_error()) == "cannot write the files: File too large";
    }));
    EXPECT_EQ(test_support::read_file(path), "good");
    EXPECT_EQ(test_support::read_file(dir.file("model.mtl")), "good library");
    std::vector<std::string> left;
    for (const auto& entry : boost::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"model.mtl", "model.obj"}));
}
