// The project's FBX writer: a binary FBX 7.4 file with the scene settings, one model and geometry
// per object, the "ao" material with its texture, the connections and counts readers rely on;
// names of any bytes; and the reason a file could not be written.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "kelvor3/formats/assimp_reader.hpp"
#include "kelvor3/formats/format_modules.hpp"
#include "support/fbx_tree.hpp"
#include "support/mesh_data.hpp"
#include "support/temp_dir.hpp"
#include "support/writer_fixtures.hpp"

namespace {

using test_support::entries;
using test_support::fbx_file;
using test_support::fbx_record;
using test_support::quad_and_line;
using test_support::write_objects;

const float h = std::sqrt(0.5f);

using object_spec = test_support::mesh_data;

fbx_file parse(const std::string& path)
{
    return test_support::parse_fbx(test_support::read_file(path));
}

// The values of a "P" entry after its name, type, label and flags.
std::vector<double> property_numbers(const fbx_record& owner, const char* name)
{
    const fbx_record* p = owner.property(name);
    if (!p)
        return {};
    std::vector<double> out;
    for (std::size_t i = 4; i < p->values.size(); ++i)
        out.push_back(std::holds_alternative<double>(p->values[i]) ? p->number(i) : double(p->integer(i)));
    return out;
}

std::string property_text(const fbx_record& owner, const char* name)
{
    const fbx_record* p = owner.property(name);
    return p ? p->text(4) : "(none)";
}

std::string object_name(const std::string& name, const char* type)
{
    return name + std::string("\0\x01", 2) + type;
}

// The objects of the file, in order, of the given kind.
std::vector<const fbx_record*> objects_of(const fbx_file& f, const char* kind)
{
    const fbx_record* objects = f.find("Objects");
    return objects ? objects->all(kind) : std::vector<const fbx_record*>{};
}

struct connection
{
    std::string kind;
    std::int64_t child, parent;
    std::string property;
    bool operator==(const connection&) const = default;
};

std::vector<connection> connections_of(const fbx_file& f)
{
    std::vector<connection> out;
    for (const fbx_record* c : f.find("Connections")->all("C"))
        out.push_back({c->text(0), c->integer(1), c->integer(2), c->values.size() > 3 ? c->text(3) : ""});
    return out;
}

std::int64_t count_of(const fbx_file& f, const char* type)
{
    for (const fbx_record* t : f.find("Definitions")->all("ObjectType"))
        if (t->text(0) == type)
            return t->find("Count")->integer();
    return 0;
}

// Where the FBX rotation of Euler angles (degrees, XYZ order: Rz * Ry * Rx) takes point p.
vmath::t_vec3 euler_rotate(const std::vector<double>& degrees, vmath::t_vec3 p)
{
    const double k = M_PI / 180;
    const double a = degrees[0] * k, b = degrees[1] * k, c = degrees[2] * k;
    const double x1 = p.x, y1 = std::cos(a) * p.y - std::sin(a) * p.z, z1 = std::sin(a) * p.y + std::cos(a) * p.z;
    const double x2 = std::cos(b) * x1 + std::sin(b) * z1, y2 = y1, z2 = -std::sin(b) * x1 + std::cos(b) * z1;
    return {float(std::cos(c) * x2 - std::sin(c) * y2), float(std::sin(c) * x2 + std::cos(c) * y2), float(z2)};
}

} // namespace

TEST(fbx_writer, writes_binary_fbx_7400_with_the_scene_settings_counts_and_footer)
{
    test_support::temp_dir dir;
    object_spec plain = quad_and_line(), textured = quad_and_line();
    textured.name = "textured";
    textured.texture = "textured.png";
    for (const auto& [file, objects] : std::vector<std::pair<std::string, std::vector<object_spec>>>{
             {"two.fbx", {plain, textured}}, {"empty.FBX", {}}}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(write_objects(dir.file(file), kelvor3::vertex_color, objects));
        const fbx_file f = parse(dir.file(file));
        EXPECT_EQ(f.version, 7400u);
        EXPECT_TRUE(f.footer_ok);

        const fbx_record* header = f.find("FBXHeaderExtension");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->find("FBXVersion")->integer(), 7400);
        EXPECT_GE(header->find("CreationTimeStamp")->find("Year")->integer(), 2024);
        EXPECT_FALSE(header->find("Creator")->text().empty());
        EXPECT_EQ(f.find("FileId")->text().size(), 16u);
        ASSERT_NE(f.find("CreationTime"), nullptr);

        // Z up, front -Y, X right; 100 centimetres to the unit.
        const fbx_record& settings = *f.find("GlobalSettings");
        const std::pair<const char*, double> axes[] = {{"UpAxis", 2},    {"UpAxisSign", 1},    {"FrontAxis", 1},
                                                       {"FrontAxisSign", -1}, {"CoordAxis", 0}, {"CoordAxisSign", 1},
                                                       {"UnitScaleFactor", 100}};
        for (const auto& [name, value] : axes)
            EXPECT_EQ(property_numbers(settings, name), std::vector<double>{value}) << name;
        EXPECT_EQ(f.find("Documents")->find("Document")->text(1), "Kelvor scene");

        const std::int64_t count = std::int64_t(objects.size()), textured_count = count / 2;
        EXPECT_EQ(count_of(f, "Model"), count);
        EXPECT_EQ(count_of(f, "Geometry"), count);
        EXPECT_EQ(count_of(f, "Material"), textured_count);
        EXPECT_EQ(count_of(f, "Texture"), textured_count);
        EXPECT_EQ(f.find("Definitions")->find("Count")->integer(), 1 + 2 * count + 2 * textured_count);
        ASSERT_NE(f.find("Objects"), nullptr);
        EXPECT_EQ(objects_of(f, "Model").size(), objects.size());
    }
}

TEST(fbx_writer, objects_carry_placement_polygons_layers_and_the_ao_material)
{
    object_spec quad = quad_and_line();
    quad.texture = "quad_ao.png";
    test_support::temp_dir dir;
    for (int format : {kelvor3::vertex_color, kelvor3::u_texcoord, kelvor3::w_texcoord}) {
        SCOPED_TRACE(format);
        const std::string path = dir.file("quad.fbx");
        ASSERT_TRUE(write_objects(path, format, {quad}));
        const fbx_file f = parse(path);

        const fbx_record& model = *objects_of(f, "Model").at(0);
        const std::int64_t model_id = model.integer(0);
        EXPECT_EQ(model.text(1), object_name("quad", "Model"));
        EXPECT_EQ(property_numbers(model, "Lcl Translation"), (std::vector<double>{1, 2, 3}));
        const std::vector<double> rotation = property_numbers(model, "Lcl Rotation");
        ASSERT_EQ(rotation.size(), 3u);
        EXPECT_NEAR(rotation[0], 0, 1e-4);
        EXPECT_NEAR(rotation[1], 0, 1e-4);
        EXPECT_NEAR(rotation[2], 90, 1e-4);
        EXPECT_EQ(model.property("Lcl Scaling"), nullptr); // the default

        // Object-space control points; the line is no polygon, so its corners are not written.
        const fbx_record& geometry = *objects_of(f, "Geometry").at(0);
        EXPECT_EQ(geometry.text(1), object_name("quad", "Geometry"));
        EXPECT_EQ(geometry.find("Vertices")->array(), (std::vector<double>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
        EXPECT_EQ(geometry.find("PolygonVertexIndex")->array(), (std::vector<double>{0, 1, 2, -4}));

        const auto expect_mapping = [](const fbx_record& e, const char* name) {
            EXPECT_EQ(e.integer(0), 0);
            EXPECT_EQ(e.find("Name")->text(), name);
            EXPECT_EQ(e.find("MappingInformationType")->text(), "ByPolygonVertex");
            EXPECT_EQ(e.find("ReferenceInformationType")->text(), "IndexToDirect");
        };
        const fbx_record& normals = *geometry.find("LayerElementNormal");
        expect_mapping(normals, "");
        EXPECT_EQ(normals.find("Normals")->array(), (std::vector<double>{0, 0, 1, 0, 1, 0}));
        EXPECT_EQ(normals.find("NormalsIndex")->array(), (std::vector<double>{0, 0, 1, 0}));

        std::vector<std::string> layer{"LayerElementNormal", "LayerElementUV"};
        const fbx_record& uvs = *geometry.find("LayerElementUV");
        expect_mapping(uvs, "DiffuseUV");
        if (format == kelvor3::u_texcoord) { // (ao, 0) in place of the object's own UVs
            EXPECT_EQ(uvs.find("UV")->array(), (std::vector<double>{0.25, 0, 0.75, 0}));
            EXPECT_EQ(uvs.find("UVIndex")->array(), (std::vector<double>{0, 1, 1, 0}));
        } else {
            EXPECT_EQ(uvs.find("UV")->array(), (std::vector<double>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}));
            EXPECT_EQ(uvs.find("UVIndex")->array(), (std::vector<double>{0, 1, 2, 3}));
        }
        const fbx_record* colours = geometry.find("LayerElementColor");
        EXPECT_EQ(colours != nullptr, format == kelvor3::vertex_color);
        if (colours) {
            expect_mapping(*colours, "");
            EXPECT_EQ(colours->find("Colors")->array(),
                      (std::vector<double>{0.25, 0.25, 0.25, 1, 0.75, 0.75, 0.75, 1}));
            EXPECT_EQ(colours->find("ColorIndex")->array(), (std::vector<double>{0, 1, 1, 0}));
            layer.push_back("LayerElementColor");
        }
        const fbx_record& material_layer = *geometry.find("LayerElementMaterial");
        EXPECT_EQ(material_layer.find("MappingInformationType")->text(), "AllSame");
        EXPECT_EQ(material_layer.find("Materials")->array(), std::vector<double>{0});
        layer.push_back("LayerElementMaterial");
        std::vector<std::string> listed;
        for (const fbx_record* e : geometry.find("Layer")->all("LayerElement")) {
            listed.push_back(e->find("Type")->text());
            EXPECT_EQ(e->find("TypedIndex")->integer(), 0);
        }
        EXPECT_EQ(listed, layer);

        const fbx_record& material = *objects_of(f, "Material").at(0);
        EXPECT_EQ(material.text(1), object_name("ao", "Material"));
        EXPECT_EQ(property_text(material, "ShadingModel"), "Phong");
        const std::pair<const char*, std::vector<double>> colours_and_factors[] = {
            {"EmissiveColor", {0, 0, 0}}, {"AmbientColor", {0, 0, 0}}, {"AmbientFactor", {1}},
            {"DiffuseColor", {1, 1, 1}},  {"DiffuseFactor", {1}},      {"TransparencyFactor", {0}},
            {"SpecularColor", {0, 0, 0}}, {"SpecularFactor", {0}},     {"ShininessExponent", {0}}};
        for (const auto& [name, value] : colours_and_factors)
            EXPECT_EQ(property_numbers(material, name), value) << name;

        const fbx_record& texture = *objects_of(f, "Texture").at(0);
        EXPECT_EQ(texture.text(1), object_name("Diffuse Texture", "Texture"));
        EXPECT_EQ(texture.find("FileName")->text(), "quad_ao.png");
        EXPECT_EQ(texture.find("RelativeFilename")->text(), "quad_ao.png");
        EXPECT_EQ(property_text(texture, "UVSet"), "DiffuseUV");

        EXPECT_EQ(connections_of(f), (std::vector<connection>{{"OO", model_id, 0, ""},
                                                              {"OO", geometry.integer(0), model_id, ""},
                                                              {"OO", material.integer(0), model_id, ""},
                                                              {"OP", texture.integer(0), material.integer(0),
                                                               "DiffuseColor"}}));
    }

    // Without a texture: no material, no material layer.
    quad.texture.clear();
    ASSERT_TRUE(write_objects(dir.file("plain.fbx"), kelvor3::w_texcoord, {quad}));
    const fbx_file f = parse(dir.file("plain.fbx"));
    EXPECT_TRUE(objects_of(f, "Material").empty());
    EXPECT_TRUE(objects_of(f, "Texture").empty());
    EXPECT_EQ(objects_of(f, "Geometry").at(0)->find("LayerElementMaterial"), nullptr);
    EXPECT_EQ(objects_of(f, "Geometry").at(0)->find("LayerElementColor"), nullptr);
    EXPECT_EQ(connections_of(f).size(), 2u);
}

// Long arrays are stored compressed; the file's own reader and the import get the values back.
TEST(fbx_writer, long_arrays_are_compressed_and_read_back_exactly)
{
    object_spec strip = quad_and_line(); // made a strip of 100 quads with uneven heights
    strip.positions.clear();
    strip.position_indices.clear();
    strip.polygons.clear();
    for (std::uint32_t i = 0; i <= 100; ++i) {
        strip.positions.push_back({float(i), 0, std::sin(float(i)) / 3});
        strip.positions.push_back({float(i), 1, std::cos(float(i)) / 7});
    }
    for (std::uint32_t i = 0; i < 100; ++i) {
        strip.position_indices.insert(strip.position_indices.end(), {2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
        strip.polygons.push_back({4, 0});
    }
    strip.normal_indices.assign(strip.position_indices.size(), 0);
    strip.uv_indices.assign(strip.position_indices.size(), 1);
    strip.ao_indices.assign(strip.position_indices.size(), 1);
    test_support::temp_dir dir;
    const std::string path = dir.file("strip.fbx");
    ASSERT_TRUE(write_objects(path, kelvor3::vertex_color, {strip}));

    const fbx_file f = parse(path);
    EXPECT_GT(f.compressed_arrays, 0u);
    std::vector<double> want;
    for (const vmath::t_vec3& p : strip.positions)
        want.insert(want.end(), {p.x, p.y, p.z});
    EXPECT_EQ(objects_of(f, "Geometry").at(0)->find("Vertices")->array(), want);

    kelvor3::assimp_reader_open(path.c_str());
    const kelvor3::exchange_mesh* m = kelvor3::assimp_reader_next();
    ASSERT_NE(m, nullptr) << kelvor3::assimp_reader_error();
    ASSERT_EQ(m->corner_count, strip.position_indices.size());
    for (std::uint32_t c = 0; c < m->corner_count; ++c) {
        const vmath::t_vec3 got = m->positions[m->position_indices[c]];
        const vmath::t_vec3 expected = strip.positions[strip.position_indices[c]];
        EXPECT_EQ(got.x, expected.x);
        EXPECT_EQ(got.y, expected.y);
        EXPECT_EQ(got.z, expected.z);
    }
    kelvor3::assimp_reader_close();
}

// The written Euler angles turn points as the quaternion does, gimbal lock and mirrored
// quaternion signs included.
TEST(fbx_writer, rotation_angles_turn_points_as_the_quaternion_does)
{
    const vmath::t_quat rotations[] = {
        {0, 0, 0, 1},     {h, 0, 0, h},   {0, h, 0, h},         {0, -h, 0, h},     {0.5f, 0.5f, 0.5f, 0.5f},
        {0, 0, 1, 0},     {1, 0, 0, 0},   {-0.5f, 0.5f, -0.5f, 0.5f}, {0.1f, -0.7f, 0.3f, -0.2f}, {0, 0, -h, -h}};
    test_support::temp_dir dir;
    std::vector<object_spec> objects;
    for (const vmath::t_quat& q : rotations) {
        object_spec o = quad_and_line();
        o.transform.rotation = q;
        objects.push_back(o);
    }
    ASSERT_TRUE(write_objects(dir.file("turns.fbx"), 0, objects));
    const fbx_file f = parse(dir.file("turns.fbx"));
    const std::vector<const fbx_record*> models = objects_of(f, "Model");
    ASSERT_EQ(models.size(), objects.size());
    for (std::size_t i = 0; i < models.size(); ++i) {
        SCOPED_TRACE(i);
        vmath::t_quat q = rotations[i];
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = {q.x / length, q.y / length, q.z / length, q.w / length};
        const std::vector<double> degrees = property_numbers(*models[i], "Lcl Rotation");
        ASSERT_EQ(degrees.size(), 3u);
        for (const vmath::t_vec3 p : {vmath::t_vec3{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -2, 1}}) {
            const vmath::t_vec3 want = vmath::quat_transform(q, p), got = euler_rotate(degrees, p);
            EXPECT_NEAR(got.x, want.x, 1e-4);
            EXPECT_NEAR(got.y, want.y, 1e-4);
            EXPECT_NEAR(got.z, want.z, 1e-4);
        }
    }
}

// FBX stores names with their length: quotes, backslashes, "::", non-ASCII and long names come
// back from the import as they were written.
TEST(fbx_writer, names_of_any_bytes_come_back_from_the_import)
{
    const std::vector<std::string> names = {
        "say \"hi\"", "\"", "back\\slash", "Model::inner", "W\xc3\xbcrfel \xe7\xae\xb1", std::string(255, 'n'),
        "tab\there", " padded ", "a,b;c{d}"};
    std::vector<object_spec> objects;
    for (const std::string& name : names) {
        object_spec o = quad_and_line();
        o.name = name;
        objects.push_back(o);
    }
    test_support::temp_dir dir;
    const std::string path = dir.file("names.fbx");
    ASSERT_TRUE(write_objects(path, kelvor3::vertex_color, objects));

    std::vector<std::string> read;
    kelvor3::assimp_reader_open(path.c_str());
    while (const kelvor3::exchange_mesh* m = kelvor3::assimp_reader_next())
        read.push_back(m->name);
    EXPECT_STREQ(kelvor3::assimp_reader_error(), "");
    kelvor3::assimp_reader_close();
    EXPECT_EQ(read, names);
}

TEST(fbx_writer, a_file_that_cannot_be_written_says_why_and_leaves_nothing)
{
    test_support::temp_dir dir;
    ASSERT_EQ(::mkdir(dir.file("folder.fbx").c_str(), 0755), 0);
    ASSERT_TRUE(test_support::write_file(dir.file("file"), "x"));
    const struct
    {
        std::string path, reason;
    } cases[] = {
        {dir.file("missing/m.fbx"), "cannot create the file: No such file or directory"},
        {dir.file("file/m.fbx"), "cannot create the file: Not a directory"},
        {dir.file("folder.fbx"), "cannot put the file in place: Is a directory"},
        {dir.file("m.unknownformat"), "no writer takes the file's extension"},
        // Assimp's 3MF exporter writes past Assimp's file access, its PBRT one elsewhere.
        {dir.file("m.3mf"), "no writer takes the file's extension"},
        {dir.file("m.pbrt"), "no writer takes the file's extension"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(write_objects(c.path, 0, {quad_and_line()})) << c.path;
        EXPECT_EQ(std::string(kelvor3::pick_mesh_writer(c.path).error()), c.reason) << c.path;
    }
    EXPECT_EQ(test_support::read_file(dir.file("file")), "x");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"file", "folder.fbx"}));

    // A close that writes its file clears the reason.
    EXPECT_TRUE(write_objects(dir.file("m.fbx"), 0, {quad_and_line()}));
    EXPECT_STREQ(kelvor3::pick_mesh_writer(dir.file("m.fbx")).error(), "");
}
