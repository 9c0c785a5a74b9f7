// The files an input model uses and the rule that no output replaces one of them: the refusal
// naming the file and its model, the libraries and textures an OBJ names, a FIFO or folder in a
// library's place that is never opened, and a library too large to be one.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "kelvor3/formats/obj_reader.hpp"
#include "kelvor3/formats/obj_side_files.hpp"
#include "kelvor3/scene/input_files.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(input_files, writing_over_a_model_or_a_file_it_uses_is_refused_by_the_same_file_rule)
{
    test_support::temp_dir dir;
    ASSERT_TRUE(test_support::write_file(dir.file("m.obj"), "mtllib lib.mtl\n"));
    ASSERT_TRUE(test_support::write_file(dir.file("lib.mtl"), "map_Kd Wood.png\n"));
    ASSERT_TRUE(test_support::write_file(dir.file("other.png"), "x"));
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(dir.file("lib.mtl").c_str(), dir.file("alias.mtl").c_str()), 0);
    ASSERT_EQ(::link(dir.file("lib.mtl").c_str(), dir.file("twin.mtl").c_str()), 0);
    const std::string model = dir.file("m.obj"), library = dir.file("lib.mtl");
    // Wood.png does not exist: it is still the model's, by its resolved path.
    const std::vector<kelvor3::input_file> inputs = {
        {model, model}, {library, model}, {dir.file("sub/../Wood.png"), model}};
    const std::string uses = "\", which the input model \"" + model + "\" uses";
    struct refusal_case {
        std::string written;
        std::string refusal; // "" = may be written
    };
    const std::vector<refusal_case> cases = {
        {dir.file("m.obj"), "refusing to write \"" + model + "\" over the input model \"" + model + "\""},
        {dir.file("sub/../lib.mtl"), "refusing to write \"" + dir.file("sub/../lib.mtl") + "\" over \"" + library + uses},
        {dir.file("alias.mtl"), "refusing to write \"" + dir.file("alias.mtl") + "\" over \"" + library + uses},
        {dir.file("twin.mtl"), "refusing to write \"" + dir.file("twin.mtl") + "\" over \"" + library + uses},
        {dir.file("Wood.png"),
         "refusing to write \"" + dir.file("Wood.png") + "\" over \"" + dir.file("sub/../Wood.png") + uses},
        {dir.file("other.png"), ""},
        {dir.file("sub/Wood.png"), ""},
    };
    for (const refusal_case& c : cases)
        EXPECT_EQ(kelvor3::find_overwrite_refusal({dir.file("new.obj"), c.written}, inputs), c.refusal) << c.written;
}

TEST(input_files, a_material_library_names_its_textures_after_their_options)
{
    struct mtl_case {
        std::string text;
        std::vector<std::string> names;
    };
    const std::vector<mtl_case> cases = {
        {"newmtl wood\nKd 1 1 1\nmap_Kd Chair.png\n", {"Chair.png"}},
        {"map_Ka a.png\r\nmap_Ks  b.tga  \nmap_d c.png\nbump d.png\ndisp e.png\ndecal f.png\nrefl -type sphere g.png\n"
         "norm h.png\nmap_Bump i.png\n",
         {"a.png", "b.tga", "c.png", "d.png", "e.png", "f.png", "g.png", "h.png", "i.png"}},
        {"map_Kd -o 0.5 0.5 -s 2 2 2 -clamp on -mm 0 1 -bm 1 my wood.png\n", {"my wood.png"}},
        {"map_Kd -blendu off -t 1 tex/a b.png\n", {"tex/a b.png"}},
        {"# map_Kd commented.png\nmap_Kd\nKd map_Kd.png\nnewmtl map_Kd\n", {}},
        // Keywords and options in any case; a Windows-made library's name as it stands.
        {"NEWMTL wood\nMAP_KD Tex.png\nBump -BM 2 b.png\nMap_Ka -S 1 1 1 -CLAMP on c.png\nREFL -TYPE sphere d.png\n"
         "map_Kd tx\\Tex.png\n",
         {"Tex.png", "b.png", "c.png", "d.png", "tx\\Tex.png"}},
    };
    for (const mtl_case& c : cases)
        EXPECT_EQ(kelvor3::mtl_texture_names(c.text), c.names) << c.text;
}

TEST(input_files, an_obj_uses_its_libraries_and_their_textures_and_never_waits_on_one)
{
    test_support::temp_dir dir;
    ASSERT_EQ(::mkdir(dir.file("mats").c_str(), 0755), 0);
    ASSERT_TRUE(test_support::write_file(dir.file("a.mtl"), "newmtl a\nmap_Kd A.png\n"));
    // Textures are named from the library's folder.
    ASSERT_TRUE(test_support::write_file(dir.file("mats/b.mtl"), "map_Kd B.png\nmap_Ks /abs/C.png\nmap_Kd A.png\n"));
    ASSERT_TRUE(test_support::write_file(dir.file("my lib.mtl"), "map_Kd spaced.png\n"));
    ASSERT_EQ(::mkfifo(dir.file("fifo.mtl").c_str(), 0644), 0);
    const std::string obj = dir.file("m.obj");
    ASSERT_TRUE(test_support::write_file(obj, "mtllib a.mtl mats/b.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
                                              "mtllib my lib.mtl\nmtllib fifo.mtl\nmtllib missing.mtl\nmtllib a.mtl\n"
                                              "mtllib mats\n"));
    kelvor3::obj_reader_open(obj.c_str());
    std::vector<std::string> files;
    kelvor3::obj_reader_side_files(files);
    kelvor3::obj_reader_close();
    const std::vector<std::string> expected = {
        dir.file("a.mtl mats/b.mtl"), dir.file("a.mtl"), dir.file("A.png"), dir.file("mats/b.mtl"),
        dir.file("mats/B.png"),       "/abs/C.png",      dir.file("mats/A.png"), dir.file("my lib.mtl"),
        dir.file("spaced.png"),       dir.file("my"),    dir.file("lib.mtl"), dir.file("fifo.mtl"),
        dir.file("missing.mtl"),      dir.file("mats"),
    };
    EXPECT_EQ(files, expected);
}

// A name with a '\\' (a library or texture named on Windows) means the file of that name and the
// one with '/' in its place: a library is read under either, and "MTLLIB" is a library line too.
TEST(input_files, names_with_backslashes_count_in_both_spellings)
{
    test_support::temp_dir dir;
    ASSERT_EQ(::mkdir(dir.file("mats").c_str(), 0755), 0);
    ASSERT_TRUE(test_support::write_file(dir.file("mats/w.mtl"), "newmtl w\nMAP_KD tx\\Tex.png\n"));
    const std::string obj = dir.file("m.obj");
    ASSERT_TRUE(test_support::write_file(obj, "MTLLIB mats\\w.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    kelvor3::obj_reader_open(obj.c_str());
    std::vector<std::string> files;
    kelvor3::obj_reader_side_files(files);
    kelvor3::obj_reader_close();
    EXPECT_EQ(files, (std::vector<std::string>{dir.file("mats\\w.mtl"), dir.file("mats/w.mtl"),
                                               dir.file("mats/tx\\Tex.png"), dir.file("mats/tx/Tex.png")}));
}

// A material library longer than the bound is read no further, whatever size it reports, and is
// named in a warning, logged as the model is read, saying the textures it names are not known; a
// library of exactly the bound is read, and a file of procfs is no library at all.
TEST(input_files, a_material_library_over_the_bound_is_read_no_further_and_named_in_a_warning)
{
    test_support::temp_dir dir;
    const std::size_t bound = kelvor3::max_material_library_bytes;
    const auto library = [](const std::string& texture, std::size_t size) {
        std::string text = "newmtl a\nmap_Kd " + texture + "\n";
        text.resize(size, '\n');
        return text;
    };
    ASSERT_TRUE(test_support::write_file(dir.file("exact.mtl"), library("Exact.png", bound)));
    ASSERT_TRUE(test_support::write_file(dir.file("over.mtl"), library("Over.png", bound + 1)));
    ASSERT_TRUE(test_support::write_file(dir.file("sparse.mtl"), library("Sparse.png", 64)));
    ASSERT_EQ(::truncate(dir.file("sparse.mtl").c_str(), off_t(64) << 30), 0);
    const std::string obj = dir.file("m.obj");
    ASSERT_TRUE(test_support::write_file(obj, "mtllib exact.mtl\nmtllib over.mtl\nmtllib sparse.mtl\n"
                                              "mtllib /proc/self/pagemap\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));

    test_support::log_capture log;
    auto reading = std::async(std::launch::async, [&] {
        kelvor3::built_model model;
        kelvor3::read_model(obj, false, model);
        return model;
    });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "read on and on";
    const kelvor3::built_model model = reading.get();
    EXPECT_EQ(model.side_files, (std::vector<std::string>{dir.file("exact.mtl"), dir.file("Exact.png"),
                                                          dir.file("over.mtl"), dir.file("sparse.mtl"),
                                                          "/proc/self/pagemap"}));
    std::vector<std::string> warnings;
    for (const char* name : {"over.mtl", "sparse.mtl"})
        warnings.push_back("the material library \"" + dir.file(name) +
                           "\" is larger than 4 MiB and is not read: outputs are not checked against the "
                           "textures it names");
    EXPECT_EQ(model.warnings, warnings);
    for (const std::string& warning : warnings)
        EXPECT_NE(log.text().find("WARN: " + warning + "\n"), std::string::npos) << log.text();
}

} // namespace
