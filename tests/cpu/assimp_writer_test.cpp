// The Assimp writer: a model of several files (glTF) has them all named before it is written and
// written together or not at all; a model that would refer to a side file by another name than
// the one it is written under is refused; every model stays well-formed whatever the names hold.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <boost/algorithm/string/trim.hpp>
#define BOOST_BIND_GLOBAL_PLACEHOLDERS // the JSON reader still includes boost/bind.hpp
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "kelvor3/formats/assimp_reader.hpp"
#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/formats/step_text.hpp"
#include "kelvor3/scene/export_prep.hpp"
#include "kelvor3/scene/model_export.hpp"
#include "support/mesh_data.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/uri_checks.hpp"
#include "support/writer_fixtures.hpp"

namespace {

using object_spec = test_support::mesh_data;
using test_support::entries;
using test_support::quad_and_line;
using test_support::write_objects;

// A grid of n x n quads in one object: a large buffer beside a short glTF text.
object_spec grid(int n)
{
    object_spec o;
    o.name = "grid";
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            o.positions.push_back({float(x), float(y), 0});
            o.uvs.push_back({float(x) / float(n), float(y) / float(n)});
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::uint32_t a = std::uint32_t(y * (n + 1) + x);
            for (std::uint32_t i : {a, a + 1, a + std::uint32_t(n) + 2, a + std::uint32_t(n) + 1})
                o.position_indices.push_back(i);
            o.polygons.push_back({4, 0});
        }
    o.uv_indices = o.position_indices;
    return o;
}

} // namespace

// A format that splits a model over several files (glTF: the text and its ".bin" buffer) has
// them all named before anything is written, by the exporter's own rule, so that the saves can
// check them; the model written refers to the buffer written beside it; and when one of the files
// cannot be written (here it outgrows what the process may write, as on a full disk) every
// existing file stays as it was and nothing else is left.
TEST(assimp_writer, a_model_of_several_files_is_named_first_and_written_together)
{
    test_support::temp_dir dir;
    const struct
    {
        std::string path;
        std::vector<std::string> files;
    } named[] = {
        {dir.file("m.gltf"), {dir.file("m.gltf"), dir.file("m.bin")}},
        {dir.file("a.d/m.x.gltf"), {dir.file("a.d/m.x.gltf"), dir.file("a.d/m.x.bin")}},
        {"m.gltf", {"m.gltf", "m.bin"}},
        {dir.file("m.glb"), {dir.file("m.glb")}},
        {dir.file("m.ply"), {dir.file("m.ply")}},
        {dir.file("m.fbx"), {dir.file("m.fbx")}},
        {dir.file("m.3mf"), {dir.file("m.3mf")}},
        {dir.file("m.unknownformat"), {dir.file("m.unknownformat")}},
    };
    for (const auto& n : named)
        EXPECT_EQ(kelvor3::model_output_files(n.path), n.files) << n.path;
    EXPECT_TRUE(entries(dir.path()).empty()) << "naming the files wrote one";

    object_spec textured = test_support::triangle("tri");
    textured.texture = "tri.png";
    const std::string model = dir.file("m.gltf");
    ASSERT_TRUE(write_objects(model, kelvor3::vertex_color, {quad_and_line(), textured}));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"m.bin", "m.gltf"}));
    std::vector<std::string> read;
    kelvor3::assimp_reader_open(model.c_str());
    while (const kelvor3::exchange_mesh* m = kelvor3::assimp_reader_next())
        read.push_back(m->name);
    EXPECT_STREQ(kelvor3::assimp_reader_error(), "");
    std::vector<std::string> side_files;
    kelvor3::assimp_reader_side_files(side_files);
    kelvor3::assimp_reader_close();
    EXPECT_EQ(read, (std::vector<std::string>{"quad", "tri"}));
    EXPECT_NE(std::find(side_files.begin(), side_files.end(), dir.file("m.bin")), side_files.end());

    // The buffer outgrows the limit, or the text does (many small objects, little buffer).
    std::vector<object_spec> small_ones;
    for (int i = 0; i < 60; ++i)
        small_ones.push_back(test_support::triangle('t' + std::to_string(i)));
    const struct
    {
        const char* label;
        std::vector<object_spec> objects;
    } too_big[] = {{"buffer", {grid(40)}}, {"text", small_ones}};
    for (const auto& c : too_big) {
        ASSERT_TRUE(test_support::write_file(model, "old model"));
        ASSERT_TRUE(test_support::write_file(dir.file("m.bin"), "old buffer"));
        EXPECT_TRUE(test_support::run_with_file_size_limit(16384, [&] {
            return !write_objects(model, kelvor3::vertex_color, c.objects) &&
                   std::string(kelvor3::pick_mesh_writer(model).error()) == "cannot write the files: File too large";
        })) << c.label;
        EXPECT_EQ(test_support::read_file(model), "old model") << c.label;
        EXPECT_EQ(test_support::read_file(dir.file("m.bin")), "old buffer") << c.label;
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"m.bin", "m.gltf"})) << c.label;
        // Without the limit the same objects are written.
        EXPECT_TRUE(write_objects(model, kelvor3::vertex_color, c.objects)) << c.label;
        EXPECT_GT(test_support::read_file(c.label == std::string("buffer") ? dir.file("m.bin") : model).size(), 16384u)
            << c.label;
    }
}

// On this system a '\\' is part of a file name, but Assimp takes it for a folder separator: its
// glTF exporter names the buffer after the whole path and refers to it by the part after the last
// '/' or '\\'. Where the two would differ, the model is refused (Assimp could not read it back)
// and nothing is written; a '\\' in a folder's name, or a glTF of one file, is written as asked.
TEST(assimp_writer, a_model_that_would_refer_to_a_side_file_by_another_name_is_refused)
{
    test_support::temp_dir dir;
    const std::string refused = dir.file("sub\\x.gltf");
    const std::string reason = "the model would refer to its file \"" + dir.file("sub\\x.bin") +
                               "\" as \"x.bin\" (Assimp takes a '\\' in a file name for a folder separator)";
    EXPECT_EQ(kelvor3::model_output_refusal(refused), "refusing to write \"" + refused + "\": " + reason);
    EXPECT_FALSE(write_objects(refused, kelvor3::vertex_color, {test_support::triangle("tri")}));
    EXPECT_EQ(kelvor3::pick_mesh_writer(refused).error(), reason);
    EXPECT_TRUE(entries(dir.path()).empty());

    ASSERT_EQ(::mkdir(dir.file("a\\b").c_str(), 0755), 0);
    for (const char* name : {"a\\b/x.gltf", "sub\\x.glb"}) {
        const std::string model = dir.file(name);
        EXPECT_EQ(kelvor3::model_output_refusal(model), "") << name;
        EXPECT_TRUE(write_objects(model, kelvor3::vertex_color, {test_support::triangle("tri")})) << name;
    }
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a\\b", "sub\\x.glb"}));
    EXPECT_EQ(entries(dir.file("a\\b")), (std::vector<std::string>{"x.bin", "x.gltf"}));
    EXPECT_NE(test_support::read_file(dir.file("a\\b/x.gltf")).find("\"uri\": \"x.bin\""), std::string::npos);
    Assimp::Importer importer;
    EXPECT_NE(importer.ReadFile(dir.file("sub\\x.glb"), 0), nullptr) << importer.GetErrorString();
}

namespace {

namespace pt = boost::property_tree;

// What a written model holds, as a strict reader of its format gets it: why it is not
// well-formed ("" when it is), its object names, its texture references (the format's own
// escapes decoded) and the references to its buffers (glTF).
struct read_back {
    std::string problem;
    std::vector<std::string> names;
    std::vector<std::string> textures;
    std::vector<std::string> buffers;
};

// Every entry called key at any depth of tree.
void collect(const pt::ptree& tree, const std::string& key, std::vector<const pt::ptree*>& found)
{
    for (const auto& [k, child] : tree) {
        if (k == key)
            found.push_back(&child);
        collect(child, key, found);
    }
}

std::vector<const pt::ptree*> entries_called(const pt::ptree& tree, const std::string& key)
{
    std::vector<const pt::ptree*> found;
    collect(tree, key, found);
    return found;
}

// The XML file as a tree; problem says what xmllint finds wrong with it first.
pt::ptree xml_tree(const std::string& path, std::string& problem)
{
    const test_support::process_result r = test_support::run_process({"/usr/bin/xmllint", "--noout", path});
    pt::ptree tree;
    if (r.exit_code != 0)
        problem = "xmllint: " + r.err.substr(0, r.err.find('\n'));
    else
        pt::read_xml(path, tree);
    return tree;
}

// The JSON text as a tree (boost's reader takes UTF-8 and the escapes JSON knows, nothing else).
pt::ptree json_tree(const std::string& text, std::string& problem)
{
    pt::ptree tree;
    std::istringstream in(text);
    try {
        pt::read_json(in, tree);
    } catch (const pt::json_parser_error& e) {
        problem = e.what();
    }
    return tree;
}

// The one string of an X3D MFString value ("a \"b\" \\ c" is a "b" \ c).
std::string mfstring_value(const std::string& value)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return "not one quoted string: " + value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

read_back read_x3d(const std::string& path)
{
    read_back r;
    const pt::ptree tree = xml_tree(path, r.problem);
    for (const pt::ptree* node : entries_called(tree, "Transform"))
        r.names.push_back(node->get<std::string>("<xmlattr>.DEF", ""));
    for (const pt::ptree* texture : entries_called(tree, "ImageTexture"))
        if (const auto url = texture->get_optional<std::string>("<xmlattr>.url"))
            r.textures.push_back(mfstring_value(*url));
    return r;
}

read_back read_assxml(const std::string& path)
{
    read_back r;
    const pt::ptree tree = xml_tree(path, r.problem);
    for (const pt::ptree* node : entries_called(tree, "Node"))
        r.names.push_back(node->get<std::string>("<xmlattr>.name", ""));
    for (const pt::ptree* property : entries_called(tree, "MatProperty"))
        if (property->get<std::string>("<xmlattr>.key", "") == "$tex.file") {
            std::string value = property->data();
            boost::algorithm::trim(value);
            r.textures.push_back(value.size() >= 2 ? value.substr(1, value.size() - 2) : value);
        }
    return r;
}

read_back read_assjson(const std::string& path)
{
    read_back r;
    const pt::ptree tree = json_tree(test_support::read_file(path), r.problem);
    for (const pt::ptree* node : entries_called(tree, "children"))
        for (const auto& child : *node)
            r.names.push_back(child.second.get<std::string>("name", ""));
    for (const pt::ptree* properties : entries_called(tree, "properties"))
        for (const auto& property : *properties)
            if (property.second.get<std::string>("key", "") == "$tex.file")
                r.textures.push_back(property.second.get<std::string>("value", ""));
    return r;
}

read_back read_gltf_json(const std::string& text)
{
    read_back r;
    const pt::ptree tree = json_tree(text, r.problem);
    if (const auto nodes = tree.get_child_optional("nodes"))
        for (const auto& node : *nodes)
            r.names.push_back(node.second.get<std::string>("name", ""));
    if (const auto images = tree.get_child_optional("images"))
        for (const auto& image : *images)
            r.textures.push_back(image.second.get<std::string>("uri", ""));
    if (const auto buffers = tree.get_child_optional("buffers"))
        for (const auto& buffer : *buffers)
            if (const auto uri = buffer.second.get_optional<std::string>("uri"))
                r.buffers.push_back(*uri);
    return r;
}

read_back read_gltf(const std::string& path) { return read_gltf_json(test_support::read_file(path)); }

// A ".glb" holds its JSON in the chunk after its 12-byte header, behind the chunk's length and type.
read_back read_glb(const std::string& path)
{
    const std::string bytes = test_support::read_file(path);
    std::uint32_t length = 0;
    if (bytes.size() >= 20)
        std::memcpy(&length, bytes.data() + 12, 4);
    return read_gltf_json(bytes.substr(std::min<std::size_t>(20, bytes.size()), length));
}

} // namespace

// Names reach the formats Assimp writes as they stand: the X3D exporter puts them raw into XML
// attributes (and a texture into an MFString in one), the assxml one leaves control characters
// (and overruns its name buffer on a long name of markup characters), the assjson one writes \'
// and raw control characters, and JSON and XML take only UTF-8; glTF and X3D refer to files by
// URI, and the exporters write file names there as they stand. Whatever the names hold, every
// model is well-formed, gives its readable names back as they are and names each texture file
// the save writes: glTF, GLB and X3D, and a glTF's reference to its buffer whatever the model's
// own name, by a URI of URI characters alone that decodes to the file's name (a name that is no
// UTF-8 by its bytes).
TEST(assimp_writer, odd_names_keep_every_model_well_formed)
{
    kelvor3::texture_file_names taken;
    const auto textured = [&](const std::string& name, std::string texture = {}) {
        object_spec o = test_support::triangle(name);
        o.texture = texture.empty() ? kelvor3::take_texture_file_name(taken, name, 1, ".png") : texture;
        o.transform.translation = {1, 2, 3};
        return o;
    };
    const auto plain = [](const std::string& name) {
        object_spec o = test_support::triangle(name);
        o.uvs.clear();
        o.uv_indices.clear();
        o.transform.translation = {1, 2, 3};
        return o;
    };
    const std::vector<object_spec> objects = {
        textured("A&B 'x'"),
        plain("A<B \"q\""),
        plain("<DXF_ROOT>"),
        textured("ctl\x01 tab\t Latin\xE4"),
        textured("quoted", "say \"hi\" \\ \xC3\xA4.png"),
        plain(std::string(300, '&') + std::string(700, 'a')),
        textured("pct%41x"),
        textured("Old Chair"),
        textured("#?:[]{}|^`<>"),
    };
    const std::vector<std::string> readable = {"A&B 'x'", "A<B \"q\"", "<DXF_ROOT>"};
    // The file names of the textures, and what a reader that takes no URIs makes of them.
    const std::vector<std::string> files = {"A&B 'x'.png",   "ctl- tab- Latin\xE4.png", "say \"hi\" \\ \xC3\xA4.png",
                                            "pct%41x.png",   "Old Chair.png",          "#--[]{}-^`--.png"};
    const std::vector<std::string> as_latin1 = {"A&B 'x'.png",   "ctl- tab- Latin\xC3\xA4.png",
                                                "say \"hi\" \\ \xC3\xA4.png", "pct%41x.png",
                                                "Old Chair.png", "#--[]{}-^`--.png"};
    ASSERT_EQ(objects[0].texture, files[0]);
    ASSERT_EQ(objects[3].texture, files[1]);
    ASSERT_EQ(objects[8].texture, files[5]);
    const struct
    {
        const char* file;
        read_back (*read)(const std::string&);
        bool uris;          // texture references are URIs
        const char* buffer; // the buffer file the model refers to, if any
    } formats[] = {
        {"m.x3d", read_x3d, true, nullptr},
        {"m.gltf", read_gltf, true, "m.bin"},
        {"Old Chair.gltf", read_gltf, true, "Old Chair.bin"},
        {"p%41.gltf", read_gltf, true, "p%41.bin"},
        {"m.glb", read_glb, true, nullptr},
        {"m.assxml", read_assxml, false, nullptr},
        {"m.json", read_assjson, false, nullptr},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.file);
        test_support::temp_dir dir;
        const std::string path = dir.file(f.file);
        ASSERT_TRUE(write_objects(path, kelvor3::vertex_color, objects)) << kelvor3::pick_mesh_writer(path).error();
        const read_back r = f.read(path);
        EXPECT_EQ(r.problem, "");
        if (!r.problem.empty())
            continue;
        for (const std::string& name : readable)
            EXPECT_NE(std::find(r.names.begin(), r.names.end(), name), r.names.end()) << name;
        ASSERT_EQ(r.textures.size(), files.size());
        for (std::size_t t = 0; t < files.size(); ++t) {
            if (!f.uris) {
                EXPECT_EQ(r.textures[t], as_latin1[t]);
                continue;
            }
            EXPECT_TRUE(test_support::is_uri_segment(r.textures[t])) << r.textures[t];
            EXPECT_EQ(test_support::uri_file(r.textures[t]), files[t]) << r.textures[t];
        }
        ASSERT_EQ(r.buffers.size(), f.buffer ? 1u : 0u);
        if (f.buffer) {
            EXPECT_TRUE(test_support::is_uri_segment(r.buffers[0])) << r.buffers[0];
            EXPECT_EQ(test_support::uri_file(r.buffers[0]), f.buffer) << r.buffers[0];
            EXPECT_TRUE(test_support::exists(dir.file(f.buffer)));
        }
    }
}

// Assimp's STEP exporter writes the model's file name (without its extension, then ".stp") raw
// into the header's FILE_NAME string. It is written as a STEP string holds text: a quote doubled,
// characters outside 32 to 126 by the control directives \X2\ (\X4\ past U+FFFF) and, for control
// characters and bytes that are no UTF-8, \X\. The rest of the header is as the exporter writes it.
TEST(assimp_writer, a_step_header_names_its_file_as_a_step_string)
{
    const struct
    {
        std::string file;
        std::string header_name; // between FILE_NAME's quotes
    } cases[] = {
        {"John's chair.stp", "John''s chair.stp"},
        {"''.x.STP", "''''.x.stp"},
        {"St\xC3\xBChl \xF0\x9F\x98\x80.stp", "St\\X2\\00FC\\X0\\hl \\X4\\0001F600\\X0\\.stp"},
        {"tab\there del\x7F Latin\xE4.stp", "tab\\X\\09here del\\X\\7F Latin\\X\\E4.stp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test_support::temp_dir dir;
        ASSERT_TRUE(write_objects(dir.file(c.file), kelvor3::vertex_color, {test_support::triangle("tri")}));
        const std::string text = test_support::read_file(dir.file(c.file));
        const std::string head = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('STEP AP214'),'1');\nFILE_NAME('";
        ASSERT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 200);
        const std::size_t date = head.size() + c.header_name.size() + 3;
        EXPECT_EQ(text.substr(head.size(), c.header_name.size() + 3), c.header_name + "','");
        const std::string rest = "',(' '),(' '),'Spatial InterOp 3D',' ',' ');\nFILE_SCHEMA";
        EXPECT_EQ(text.substr(date + 19, rest.size()), rest); // after the date, yyyy-mm-ddThh:mm:ss
    }
    // Assimp cuts the name at a '\\' (a folder separator to it), which a STEP string doubles.
    EXPECT_EQ(kelvor3::step_string_text("a\\b"), "a\\\\b");
}

// Assimp's DirectX exporter gives a mesh a material list only when it has texture coordinates, and
// Assimp's reader (like others) gives a mesh without one the file's first material. Objects
// without an AO texture, first or between textured ones, with their AO as colours or not written,
// come back with no texture; the textured ones with their own.
TEST(assimp_writer, untextured_objects_of_a_directx_file_wear_no_texture)
{
    const auto textured = [](const std::string& name) {
        object_spec o = test_support::triangle(name);
        o.texture = name + ".png";
        return o;
    };
    const auto plain = [](const std::string& name) {
        object_spec o = test_support::cube(name);
        o.uvs.clear();
        o.uv_indices.clear();
        return o;
    };
    const std::vector<object_spec> objects = {plain("first"), textured("a"), plain("between"), textured("b")};
    for (const int ao_format : {kelvor3::vertex_color, kelvor3::w_texcoord}) {
        SCOPED_TRACE(ao_format);
        test_support::temp_dir dir;
        const std::string path = dir.file("m.x");
        ASSERT_TRUE(write_objects(path, ao_format, objects)) << kelvor3::pick_mesh_writer(path).error();
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        std::vector<std::pair<std::string, std::string>> worn; // object, its diffuse texture ("" none)
        const aiNode& root = *scene->mRootNode->mChildren[0];
        for (unsigned i = 0; i < root.mNumChildren; ++i) {
            const aiNode& node = *root.mChildren[i];
            ASSERT_EQ(node.mNumMeshes, 1u) << node.mName.C_Str();
            aiString file;
            scene->mMaterials[scene->mMeshes[node.mMeshes[0]]->mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0,
                                                                                          &file);
            worn.emplace_back(node.mName.C_Str(), file.C_Str());
        }
        EXPECT_EQ(worn, (std::vector<std::pair<std::string, std::string>>{
                            {"first", ""}, {"a", "a.png"}, {"between", ""}, {"b", "b.png"}}));
    }
}
