#include "kelvor3/formats/collada_writer.hpp"

#include "support/writer_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace kelvor3;
using test_support::cube;
using test_support::mesh_data;
using test_support::triangle;

namespace {

std::string write_document(const std::string& path, const std::vector<mesh_data>& meshes, int format,
                           bool* written = nullptr)
{
    dae_writer_open(path.c_str(), format);
    for (const mesh_data& d : meshes) {
        const exchange_mesh m = d.record();
        dae_writer_write(&m);
    }
    const bool ok = dae_writer_close();
    if (written)
        *written = ok;
    return test_support::read_file(path);
}

bool well_formed(const std::string& path)
{
    const std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

bool contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

} // namespace

TEST(collada_writer, geometry_text_follows_the_ao_format)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("out.dae");

    struct text_case {
        const char* what;
        mesh_data mesh;
        int format;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    mesh_data no_uvs = triangle();
    no_uvs.uvs.clear();
    no_uvs.uv_indices.clear();
    mesh_data no_normals = triangle();
    no_normals.normals.clear();
    no_normals.normal_indices.clear();
    no_normals.ao_indices = {2, 1, 0};
    mesh_data plain = triangle();
    plain.ao.clear();
    plain.ao_indices.clear();

    const std::vector<text_case> cases = {
        {"normals and UVs, no AO",
         plain,
         vertex_color,
         {"<vcount>3 </vcount>\n", "<p>0 0 0 1 1 1 2 2 2 </p>\n",
          "<input semantic=\"NORMAL\" offset=\"1\" source=\"#tri-NORMAL\"/>\n",
          "<input semantic=\"TEXCOORD\" offset=\"2\" source=\"#tri-UV0\"/>\n",
          "<float_array id=\"tri-UV0-array\" count=\"6\">\n0 0\n1 0\n0 1\n</float_array>\n"},
         {"COLOR"}},
        {"vertex colour AO without UVs",
         no_uvs,
         vertex_color,
         {"<input semantic=\"VERTEX\" offset=\"0\" source=\"#tri-VERTEX\"/>\n",
          "<input semantic=\"NORMAL\" offset=\"1\" source=\"#tri-NORMAL\"/>\n",
          "<input semantic=\"COLOR\" offset=\"2\" source=\"#tri-VERTEX_COLOR0\"/>\n",
          "<p>0 0 0 1 1 1 2 2 2 </p>\n", "0.25 0.25 0.25 1\n",
          "<accessor source=\"#tri-VERTEX_COLOR0-array\" count=\"3\" stride=\"4\">\n"
          "<param name=\"R\" type=\"float\"/>\n<param name=\"G\" type=\"float\"/>\n"
          "<param name=\"B\" type=\"float\"/>\n<param name=\"A\" type=\"float\"/>\n"},
         {"TEXCOORD"}},
        {"AO in U replaces the UVs",
         no_normals,
         u_texcoord,
         {"<float_array id=\"tri-UV0-array\" count=\"6\">\n0.25 0\n0.5 0\n0.75 0\n</float_array>\n",
          "<input semantic=\"TEXCOORD\" offset=\"1\" source=\"#tri-UV0\"/>\n", "<p>0 2 1 1 2 0 </p>\n"},
         {"NORMAL", "COLOR"}},
        {"AO in W is left out",
         triangle(),
         w_texcoord,
         {"<float_array id=\"tri-UV0-array\" count=\"6\">\n0 0\n1 0\n0 1\n</float_array>\n",
          "<p>0 0 0 1 1 1 2 2 2 </p>\n"},
         {"COLOR", "0.25"}},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = write_document(path, {c.mesh}, c.format);
        for (const std::string& piece : c.present)
            EXPECT_TRUE(contains(text, piece)) << piece << "\n--- in ---\n" << text;
        for (const std::string& piece : c.absent)
            EXPECT_FALSE(contains(text, piece)) << piece;
        EXPECT_TRUE(well_formed(path));
    }
}

TEST(collada_writer, document_frame_and_nodes)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("frame.dae");

    const std::string empty = write_document(path, {}, vertex_color);
    ASSERT_EQ(empty.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/"
                          "COLLADASchema\" version=\"1.4.1\">\n<asset>",
                          0),
              0u);
    EXPECT_TRUE(contains(empty, "<up_axis>Z_UP</up_axis></asset>\n<library_geometries>\n</library_geometries>\n"));
    EXPECT_TRUE(contains(empty, "<visual_scene id=\"Kelvor_scene\" name=\"Kelvor scene\">\n<extra><technique "
                                "profile=\"FCOLLADA\"><start_time>0.000000</start_time>"));
    EXPECT_TRUE(contains(empty, "</scene>\n</COLLADA>\n"));
    EXPECT_EQ(empty.back(), '\n');
    EXPECT_TRUE(well_formed(path));

    mesh_data a = triangle("a");
    mesh_data b = triangle("b");
    b.transform.translation = {1, 2, 3};
    const std::string two = write_document(path, {a, b}, vertex_color);
    EXPECT_TRUE(contains(two, "<matrix sid=\"matrix\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 </matrix>\n"));
    EXPECT_TRUE(contains(two, "<matrix sid=\"matrix\">1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1 </matrix>\n"));
    EXPECT_TRUE(contains(two, "<visibility>1</visibility></technique></extra></node><node name=\"b\" id=\"b\" "
                              "sid=\"b\">\n"));
    EXPECT_TRUE(well_formed(path));
}

// Names with characters XML reserves still give a well-formed document, and a reader gets the
// names back as they were (from the name attributes: ids cannot hold such characters).
TEST(collada_writer, reserved_characters_in_names_are_escaped)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("names.dae");
    const std::string name = "a&b<c>\"d'e";
    write_document(path, {triangle(name), triangle("tab\there")}, vertex_color);
    EXPECT_TRUE(well_formed(path));

    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    EXPECT_NE(scene->mRootNode->FindNode(name.c_str()), nullptr);
}

// The values of every attribute `attribute`="..." in the document, in order.
std::vector<std::string> attribute_values(const std::string& text, const std::string& attribute)
{
    std::vector<std::string> values;
    const std::string start = " " + attribute + "=\"";
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at)) {
        at += start.size();
        values.push_back(text.substr(at, text.find('"', at) - at));
    }
    return values;
}

// Whether value can be an XML id (a name without a colon): not empty, no blank, quote, markup,
// control character or URL delimiter, and not starting with a digit, '-' or '.'.
bool xml_id(const std::string& value)
{
    if (value.empty() || std::string("0123456789-.").find(value[0]) != std::string::npos)
        return false;
    for (char c : value)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || std::string("\"'<>&:#%/").find(c) != std::string::npos)
            return false;
    return true;
}

// Whatever the object names (blanks, quotes, markup, control characters, none, one name twice,
// names that look like the ids made from another), every id and node sid is a valid XML id
// used once, every "#..." reference finds its id, the names stay in the name attributes, and a
// reader gets every object with its own geometry.
TEST(collada_writer, every_object_keeps_ids_of_its_own_whatever_its_name)
{
    const std::vector<std::string> names = {"Box 01",   "say \"hi\"", "a<b>&c", "default", "default",
                                            "\xd0\x9a\xd1\x83\xd0\xb1" "1", "\xd0\x9a\xd1\x83\xd0\xb1" "1",
                                            "ctl\x01",  "ctl\x02",    "1st",    "",        "",
                                            "x",        "x-lib",      "x-lib",  "Box_01",  "Kelvor_scene",
                                            "tab\there", "a:b",       "#frag",  ".dot",    "-dash"};
    std::vector<mesh_data> meshes;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each object a triangle of its own size, so a node given another's geometry shows.
        meshes.push_back(triangle(names[i]));
        for (vmath::t_vec3& p : meshes.back().positions)
            p = p * float(i + 1);
    }
    test_support::temp_dir dir;
    const std::string path = dir.file("names.dae");
    for (int format : {vertex_color, u_texcoord}) {
        SCOPED_TRACE(format);
        bool written = false;
        const std::string text = write_document(path, meshes, format, &written);
        ASSERT_TRUE(written);
        ASSERT_TRUE(well_formed(path));

        const std::vector<std::string> ids = attribute_values(text, "id");
        const std::set<std::string> unique(ids.begin(), ids.end());
        EXPECT_EQ(unique.size(), ids.size()) << "an id used twice";
        for (const std::string& id : ids)
            EXPECT_TRUE(xml_id(id)) << id;
        std::set<std::string> node_sids;
        for (const std::string& sid : attribute_values(text, "sid")) {
            EXPECT_TRUE(xml_id(sid)) << sid;
            if (sid != "matrix") {
                EXPECT_TRUE(node_sids.insert(sid).second) << "sid used twice: " << sid;
            }
        }
        EXPECT_EQ(node_sids.size(), names.size());
        for (const char* attribute : {"url", "source"})
            for (const std::string& reference : attribute_values(text, attribute)) {
                ASSERT_EQ(reference[0], '#') << reference;
                EXPECT_EQ(unique.count(reference.substr(1)), 1u) << "nothing has the id of " << reference;
            }
        EXPECT_TRUE(contains(text, "<node name=\"Box 01\" id="));
        EXPECT_TRUE(contains(text, "<node name=\"a&lt;b&gt;&amp;c\" id="));
        EXPECT_TRUE(contains(text, "<geometry id=\"Box_01-lib\" name=\"Box 01Mesh\">"));

        Assimp::Importer importer;
        importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mRootNode->mNumChildren, names.size());
        EXPECT_EQ(scene->mNumMeshes, names.size()) << "one mesh per object";
        for (unsigned i = 0; i < scene->mRootNode->mNumChildren; ++i) {
            const aiNode* node = scene->mRootNode->mChildren[i];
            SCOPED_TRACE(names[i]);
            ASSERT_EQ(node->mNumMeshes, 1u);
            const aiMesh* mesh = scene->mMeshes[node->mMeshes[0]];
            float size = 0;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v)
                size = std::max(size, mesh->mVertices[v].x);
            EXPECT_FLOAT_EQ(size, float(i + 1)) << "the geometry of another object";
        }
    }
}

// A reader gets back each object's placement and its geometry, corner by corner.
TEST(collada_writer, assimp_reads_back_transforms_and_geometry)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("scene.dae");

    std::vector<mesh_data> meshes = {cube("left"), cube("right"), triangle("third")};
    meshes[0].transform = {{0, 0, 0.7071068f, 0.7071068f}, {1, 0, 0}};
    meshes[1].transform = {{0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f}, {-2, 0.5f, 3}};
    meshes[2].transform.translation = {0, 0, -4};

    for (int format : {vertex_color, u_texcoord, w_texcoord}) {
        SCOPED_TRACE(format);
        bool written = false;
        write_document(path, meshes, format, &written);
        ASSERT_TRUE(written);
        ASSERT_TRUE(well_formed(path));

        Assimp::Importer importer;
        importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();

        for (const mesh_data& d : meshes) {
            SCOPED_TRACE(d.name);
            const aiNode* node = scene->mRootNode->FindNode(d.name.c_str());
            ASSERT_NE(node, nullptr);
            const vmath::t_mat4 expected = vmath::to_mat4(d.transform);
            const aiMatrix4x4& got = node->mTransformation;
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 4; ++c)
                    EXPECT_NEAR(got[r][c], expected[4 * c + r], 1e-5) << r << "," << c;

            ASSERT_EQ(node->mNumMeshes, 1u);
            const aiMesh* mesh = scene->mMeshes[node->mMeshes[0]];
            ASSERT_EQ(mesh->mNumFaces, d.polygons.size());
            std::size_t corner = 0;
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                ASSERT_EQ(face.mNumIndices, d.polygons[f].vertex_count);
                for (unsigned k = 0; k < face.mNumIndices; ++k, ++corner) {
                    const unsigned v = face.mIndices[k];
                    const vmath::t_vec3& p = d.positions[d.position_indices[corner]];
                    EXPECT_NEAR(mesh->mVertices[v].x, p.x, 1e-5);
                    EXPECT_NEAR(mesh->mVertices[v].y, p.y, 1e-5);
                    EXPECT_NEAR(mesh->mVertices[v].z, p.z, 1e-5);
                    ASSERT_TRUE(mesh->HasNormals());
                    const vmath::t_vec3& n = d.normals[d.normal_indices[corner]];
                    EXPECT_NEAR(mesh->mNormals[v].x, n.x, 1e-5);
                    EXPECT_NEAR(mesh->mNormals[v].y, n.y, 1e-5);
                    EXPECT_NEAR(mesh->mNormals[v].z, n.z, 1e-5);
                    const float ao = d.ao[d.ao_indices[corner]];
                    if (format == u_texcoord) {
                        ASSERT_TRUE(mesh->HasTextureCoords(0));
                        EXPECT_NEAR(mesh->mTextureCoords[0][v].x, ao, 1e-5);
                        EXPECT_FALSE(mesh->HasVertexColors(0));
                    } else {
                        ASSERT_TRUE(mesh->HasTextureCoords(0));
                        const auto& uv = d.uvs[d.uv_indices[corner]];
                        EXPECT_NEAR(mesh->mTextureCoords[0][v].x, uv[0], 1e-5);
                        EXPECT_NEAR(mesh->mTextureCoords[0][v].y, uv[1], 1e-5);
                    }
                    if (format == vertex_color) {
                        ASSERT_TRUE(mesh->HasVertexColors(0));
                        EXPECT_NEAR(mesh->mColors[0][v].r, ao, 1e-5);
                        EXPECT_NEAR(mesh->mColors[0][v].a, 1.0f, 1e-5);
                    }
                }
            }
        }
    }
}

TEST(collada_writer, close_reports_whether_the_file_was_written)
{
    test_support::temp_dir dir;
    EXPECT_FALSE(dae_writer_close()) << "nothing open";
    EXPECT_STREQ(dae_writer_error(), "");

    bool written = true;
    write_document(dir.file("missing/folder/out.dae"), {triangle()}, vertex_color, &written);
    EXPECT_FALSE(written);
    EXPECT_FALSE(test_support::exists(dir.file("missing")));

    // A file that cannot be written says why, as the other writers do.
    ASSERT_EQ(::mkdir(dir.file("folder.dae").c_str(), 0755), 0);
    ASSERT_TRUE(test_support::write_file(dir.file("file"), "x"));
    const struct {
        std::string path, reason;
    } cases[] = {
        {dir.file("missing/out.dae"), "cannot create the file: No such file or directory"},
        {dir.file("file/out.dae"), "cannot create the file: Not a directory"},
        {dir.file("folder.dae"), "cannot put the file in place: Is a directory"},
    };
    const mesh_data object = triangle();
    for (const auto& c : cases) {
        dae_writer_open(c.path.c_str(), vertex_color);
        const exchange_mesh m = object.record();
        dae_writer_write(&m);
        EXPECT_FALSE(dae_writer_close()) << c.path;
        EXPECT_EQ(std::string(dae_writer_error()), c.reason) << c.path;
    }
    EXPECT_EQ(test_support::read_file(dir.file("file")), "x");
    write_document(dir.file("out.dae"), {triangle()}, vertex_color, &written);
    EXPECT_TRUE(written);
    EXPECT_STREQ(dae_writer_error(), "") << "a close that writes its file clears the reason";

    // A second open drops the first document unwritten.
    dae_writer_open(dir.file("first.dae").c_str(), 0);
    dae_writer_open(dir.file("second.dae").c_str(), 0);
    EXPECT_TRUE(dae_writer_close());
    EXPECT_FALSE(test_support::exists(dir.file("first.dae")));
    EXPECT_TRUE(well_formed(dir.file("second.dae")));
}

// A write that fails midway (here: the process may not grow a file beyond 4 KiB) keeps the good
// file that was there and leaves no stray file beside it.
TEST(collada_writer, failed_write_keeps_the_existing_file)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("model.dae");
    ASSERT_TRUE(test_support::write_file(path, "good"));

    std::vector<mesh_data> big;
    for (int i = 0; i < 40; ++i)
        big.push_back(cube("cube" + std::to_string(i)));

    const bool reported = test_support::run_with_file_size_limit(4096, [&] {
        bool written = true;
        write_document(path, big, vertex_color, &written);
        return !written && std::string(dae_writer_error()) == "cannot write the file: File too large";
    });
    EXPECT_TRUE(reported) << "close must report the failed write and why";
    EXPECT_EQ(test_support::read_file(path), "good");
    EXPECT_EQ(std::system(("test $(ls -A '" + dir.path() + "' | wc -l) -eq 1").c_str()), 0);
}
