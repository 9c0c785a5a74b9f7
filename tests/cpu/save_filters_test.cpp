// The save dialogs' filters of kelvor and the filter entry remembered in the configuration.

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include <string>
#include <vector>

#include "kelvor3/app/model_save.hpp"

namespace {

// The (description, pattern) pairs of a double-zero-terminated filter text.
std::vector<std::pair<std::string, std::string>> pairs_of(const char* text)
{
    std::vector<std::pair<std::string, std::string>> out;
    while (*text) {
        std::string description = text;
        text += description.size() + 1;
        std::string pattern = text;
        text += pattern.size() + 1;
        out.emplace_back(description, pattern);
    }
    return out;
}

using entries = std::vector<std::pair<std::string, std::string>>;

TEST(save_filters, the_model_filter_offers_every_written_format_dxf_included)
{
    EXPECT_EQ(pairs_of(kelvor3::model_save_filter), (entries{{"FBX", "*.fbx"},
                                                             {"Wavefront OBJ", "*.obj"},
                                                             {"Collada DAE", "*.dae"},
                                                             {"Autodesk AutoCAD DXF", "*.dxf"},
                                                             {"All files", "*.*"}}));
    EXPECT_EQ(pairs_of(kelvor3::texture_save_filter),
              (entries{{"PNG", "*.png"}, {"TGA", "*.tga"}, {"HDR", "*.hdr"}}));
}

TEST(save_filters, the_stored_model_entry_is_the_save_dialogs_entry)
{
    // saving.fmt3d holds the entry itself: 3 DXF, 4 "All files"; anything out of range (the open
    // dialog's later entries included) shows the first entry.
    const struct {
        int stored;
        unsigned entry;
    } shown[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {7, 0}, {-1, 0}, {1000, 0}};
    for (const auto& c : shown)
        EXPECT_EQ(kelvor3::model_save_entry(c.stored), c.entry) << c.stored;
}

TEST(save_filters, settings_of_a_save_are_read_with_defaults_and_clamped)
{
    boost::property_tree::ptree config;
    kelvor3::save_options o = kelvor3::read_save_options(config);
    EXPECT_EQ(o.image_format, 0);
    EXPECT_EQ(o.vertex_ao_format, 0);
    EXPECT_TRUE(o.ask_overwrite);
    EXPECT_TRUE(o.y_up);
    EXPECT_EQ(kelvor3::texture_save_entry(config), 0u);

    config.put("saving.img_format", 7);
    config.put("saving.v_ao_format", -3);
    config.put("saving.ask_overwrite", false);
    config.put("scene.y_up", false);
    config.put("saving.fmt2d", 2);
    o = kelvor3::read_save_options(config);
    EXPECT_EQ(o.image_format, 2);
    EXPECT_STREQ(kelvor3::image_extension(o.image_format), ".hdr");
    EXPECT_EQ(o.vertex_ao_format, 0);
    EXPECT_FALSE(o.ask_overwrite);
    EXPECT_FALSE(o.y_up);
    EXPECT_EQ(kelvor3::texture_save_entry(config), 2u);

    config.put("saving.img_format", -1);
    config.put("saving.v_ao_format", "W");  // not a number: the default
    config.put("saving.fmt2d", 3);
    o = kelvor3::read_save_options(config);
    EXPECT_STREQ(kelvor3::image_extension(o.image_format), ".png");
    EXPECT_EQ(o.vertex_ao_format, 0);
    EXPECT_EQ(kelvor3::texture_save_entry(config), 0u);
}

TEST(save_filters, the_failure_box_names_the_files_and_counts_what_it_leaves_to_the_log)
{
    EXPECT_EQ(kelvor3::write_failure_text({"/a/m.obj"}), "Could not write:\n/a/m.obj");
    std::vector<std::string> many;
    std::string expected = "Could not write:";
    for (int i = 0; i < 12; ++i) {
        many.push_back("/a/t" + std::to_string(i) + ".png");
        if (i < 10)
            expected += "\n" + many.back();
    }
    EXPECT_EQ(kelvor3::write_failure_text(many), expected + "\nand 2 more files (see the log)");
}

}  // namespace
