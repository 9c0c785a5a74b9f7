// Names the models bring (object names) and the user gives (the output path) go into the written
// files' lines and the AO texture file names: line breaks, other control characters and names
// of dots alone must neither split a line nor make a hidden or folder-like file name.

#include "kelvor3/formats/collada_writer.hpp"
#include "kelvor3/formats/obj_writer.hpp"
#include "kelvor3/scene/export_prep.hpp"
#include "support/temp_dir.hpp"
#include "support/writer_fixtures.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test_support::mesh_data;

const std::vector<std::string> awkward_names = {
    "new\nline", "carriage\rreturn", "\x01start", "tab\there", "del\x7f", ".", "..", "...",
};

// The lines of a DOS text file.
std::vector<std::string> dos_lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

bool has_control_character(const std::string& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return true;
    return false;
}

bool starts_with_one_of(const std::string& line, const std::vector<std::string>& keywords)
{
    for (const std::string& k : keywords)
        if (line.rfind(k, 0) == 0)
            return true;
    return false;
}

// Objects of the awkward names, each with the AO texture name a save hands out for it.
std::vector<mesh_data> awkward_objects(std::vector<std::string>& texture_names)
{
    kelvor3::texture_file_names names;
    std::vector<mesh_data> objects;
    for (std::size_t i = 0; i < awkward_names.size(); ++i) {
        texture_names.push_back(kelvor3::take_texture_file_name(names, awkward_names[i], i + 1, ".png"));
        objects.push_back(test_support::triangle(awkward_names[i]));
        objects.back().texture = texture_names.back();
    }
    return objects;
}

// AO texture files of awkward names: no control character, never a dot-only or hidden name.
TEST(writer_names, texture_file_names_are_plain_files)
{
    std::vector<std::string> textures;
    awkward_objects(textures);
    for (const std::string& file : textures) {
        EXPECT_FALSE(has_control_character(file)) << file;
        EXPECT_NE(file[0], '.') << file;
    }
}

// Every line of the written model and its library is one line of a known kind, with one group
// and one object line per object, whatever the object names hold; an output path with a line
// break in its file name still gives an mtllib line naming the library that was written.
TEST(writer_names, obj_lines_stay_whole)
{
    const std::vector<std::string> model_keywords = {"# ", "mtllib ", "v ", "vt ", "vn ", "g ", "o ", "usemtl ", "s ", "f "};
    const std::vector<std::string> library_keywords = {"newmtl ", "Kd ", "map_Kd "};
    for (const std::string model_name : {"plain.obj", "two\nlines.obj", "ctl\x02.obj", "...obj"}) {
        SCOPED_TRACE(model_name);
        test_support::temp_dir dir;
        std::vector<std::string> textures;
        const std::vector<mesh_data> objects = awkward_objects(textures);
        const std::string path = dir.file(model_name);
        kelvor3::obj_writer_open(path.c_str(), kelvor3::vertex_color);
        for (const mesh_data& d : objects) {
            const kelvor3::exchange_mesh m = d.record();
            kelvor3::obj_writer_write(&m);
        }
        ASSERT_TRUE(kelvor3::obj_writer_close());

        const std::vector<std::string> lines = dos_lines(test_support::read_file(path));
        std::size_t groups = 0, object_lines = 0;
        std::string library;
        for (const std::string& line : lines) {
            EXPECT_TRUE(starts_with_one_of(line, model_keywords)) << "line: " << line;
            EXPECT_FALSE(has_control_character(line)) << "line: " << line;
            groups += line.rfind("g ", 0) == 0;
            object_lines += line.rfind("o ", 0) == 0;
            if (line.rfind("mtllib ", 0) == 0)
                library = line.substr(7);
        }
        EXPECT_EQ(groups, objects.size());
        EXPECT_EQ(object_lines, objects.size());
        ASSERT_FALSE(library.empty());
        EXPECT_EQ(library, kelvor3::safe_file_name(library));
        EXPECT_EQ(dir.file(library), kelvor3::material_library_path(path));
        const std::string library_text = test_support::read_file(dir.file(library));
        ASSERT_FALSE(library_text.empty()) << library;
        for (const std::string& line : dos_lines(library_text)) {
            EXPECT_TRUE(starts_with_one_of(line, library_keywords)) << "line: " << line;
            EXPECT_FALSE(has_control_character(line)) << "line: " << line;
        }
        for (const std::string& texture : textures)
            EXPECT_NE(library_text.find("map_Kd " + texture + "\r\n"), std::string::npos) << texture;
    }
}

// The COLLADA document of the same objects is well-formed XML.
TEST(writer_names, collada_stays_well_formed)
{
    test_support::temp_dir dir;
    std::vector<std::string> textures;
    const std::string path = dir.file("names.dae");
    kelvor3::dae_writer_open(path.c_str(), kelvor3::vertex_color);
    for (const mesh_data& d : awkward_objects(textures)) {
        const kelvor3::exchange_mesh m = d.record();
        kelvor3::dae_writer_write(&m);
    }
    ASSERT_TRUE(kelvor3::dae_writer_close());
    const std::string command = "xmllint --noout '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
