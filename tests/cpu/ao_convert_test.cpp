#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <stb_image.h>

#include "kelvor3/scene/ao_image.hpp"
#include "kelvor3/scene/ao_readback.hpp"

namespace
{
namespace fs = boost::filesystem;
using kelvor3::ao_image_format;

TEST(ao_convert, raw_sums_to_bytes_and_floats)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        int overbright;
        float scale, gamma, raw;
        unsigned char byte;
    } cases[] = {
        {100, 0.01f, 1.0f, 1.0f, 255},   {100, 0.01f, 1.0f, 0.5f, 128},    {100, 0.01f, 1.0f, 0.0f, 0},
        {100, 0.01f, 1.0f, -1.0f, 0},    {100, 0.01f, 1.0f, 0.001f, 0},    {100, 0.01f, 1.0f, 1e30f, 255},
        {100, 0.01f, 1.0f, inf, 255},    {100, 0.01f, 1.0f, -inf, 0},      {100, 0.01f, 1.0f, nan, 0},
        {100, 0.01f, 2.2f, 0.5f, 186},   {100, 0.01f, 2.2f, -1.0f, 0},     {100, 0.01f, 2.2f, nan, 0},
        {100, 0.01f, 2.2f, 1e30f, 255},  {200, 0.01f, 1.0f, 0.75f, 255},   {50, 0.01f, 1.0f, 1.0f, 128},
    };
    for (const auto& c : cases)
    {
        const auto t = kelvor3::make_ao_transfer(c.overbright, c.scale, c.gamma);
        EXPECT_EQ(kelvor3::ao_to_byte(c.raw, t), c.byte)
            << "raw " << c.raw << " o " << c.overbright << " gamma " << c.gamma;
    }
    const auto linear = kelvor3::make_ao_transfer(100, 0.01f, 1.0f);
    EXPECT_FLOAT_EQ(kelvor3::ao_to_float(1.0f, linear), 1.0f);
    EXPECT_FLOAT_EQ(kelvor3::ao_to_float(-1.0f, linear), -1.0f);
    const auto gamma = kelvor3::make_ao_transfer(100, 0.01f, 2.2f);
    EXPECT_NEAR(kelvor3::ao_to_float(0.5f, gamma), 0.7297f, 1e-4f);
    EXPECT_TRUE(std::isnan(kelvor3::ao_to_float(-1.0f, gamma)));
}

TEST(ao_convert, format_follows_the_extension_case_insensitively)
{
    const struct
    {
        const char* path;
        ao_image_format format;
    } cases[] = {
        {"a/b.png", ao_image_format::png}, {"B.PNG", ao_image_format::png},  {"x.Hdr", ao_image_format::hdr},
        {"x.tga", ao_image_format::tga},   {"x.jpg", ao_image_format::tga},  {"noext", ao_image_format::tga},
        {"png", ao_image_format::tga},     {"x.png.bak", ao_image_format::tga},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvor3::ao_image_format_for(c.path), c.format) << c.path;
}

class ao_image_files : public testing::Test
{
  protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / fs::unique_path("kelvor-ao-image-%%%%%%%%");
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        return names;
    }
    static std::string contents(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir;
};

TEST_F(ao_image_files, grey_images_read_back_as_written)
{
    const unsigned w = 5, h = 3;
    std::vector<unsigned char> grey(w * h);
    std::vector<float> values(w * h);
    for (unsigned i = 0; i < w * h; ++i)
    {
        grey[i] = static_cast<unsigned char>(i * 17);
        values[i] = 0.25f * static_cast<float>(i % 4) + 0.125f;
    }
    for (const char* name : {"a.png", "a%%.tga"})
    {
        const auto format = kelvor3::ao_image_format_for(name);
        ASSERT_TRUE(kelvor3::write_ao_image(path(name), format, w, h, grey.data())) << name;
        int x = 0, y = 0, n = 0;
        unsigned char* loaded = stbi_load(path(name).c_str(), &x, &y, &n, 1);
        ASSERT_NE(loaded, nullptr) << name;
        EXPECT_EQ(x, int(w));
        EXPECT_EQ(y, int(h));
        EXPECT_EQ(n, 1) << name << " is not a one-channel image";
        EXPECT_EQ(std::vector<unsigned char>(loaded, loaded + w * h), grey) << name;
        stbi_image_free(loaded);
    }
    // TGA content is run-length encoded grey (image type 11).
    EXPECT_EQ(contents(path("a%%.tga")).at(2), 11);

    ASSERT_TRUE(kelvor3::write_ao_image_hdr(path("a.hdr"), w, h, values.data()));
    int x = 0, y = 0, n = 0;
    float* loaded = stbi_loadf(path("a.hdr").c_str(), &x, &y, &n, 1);
    ASSERT_NE(loaded, nullptr);
    for (unsigned i = 0; i < w * h; ++i)
        EXPECT_NEAR(loaded[i], values[i], 0.01f) << i;
    stbi_image_free(loaded);
    EXPECT_EQ(files().size(), 3u) << "no temporary files stay behind";
}

TEST_F(ao_image_files, failures_are_reported_and_leave_existing_files_intact)
{
    const unsigned char grey[4] = {1, 2, 3, 4};
    const float values[4] = {1, 2, 3, 4};
    // No folder to write into; each failure says why.
    std::string why;
    EXPECT_FALSE(kelvor3::write_ao_image(path("missing/a.png"), ao_image_format::png, 2, 2, grey, &why));
    EXPECT_EQ(why, "cannot write the file: No such file or directory");
    EXPECT_FALSE(kelvor3::write_ao_image_hdr(path("missing/a.hdr"), 2, 2, values, &why));
    EXPECT_EQ(why, "cannot write the file: No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // An existing file survives a write that fails (nothing to encode).
    {
        std::ofstream(path("keep.png"), std::ios::binary) << "old content";
        std::ofstream(path("keep.hdr"), std::ios::binary) << "old content";
    }
    EXPECT_FALSE(kelvor3::write_ao_image(path("keep.png"), ao_image_format::png, 0, 2, grey, &why));
    EXPECT_EQ(why, "the image is empty or too large to encode");
    EXPECT_FALSE(kelvor3::write_ao_image(path("keep.png"), ao_image_format::png, 2, 2, nullptr));
    EXPECT_FALSE(kelvor3::write_ao_image_hdr(path("keep.hdr"), 2, 0, values));
    EXPECT_EQ(contents(path("keep.png")), "old content");
    EXPECT_EQ(contents(path("keep.hdr")), "old content");

    // The target is a folder: the complete file cannot be renamed over it; nothing is left behind.
    fs::create_directories(dir / "folder.tga");
    EXPECT_FALSE(kelvor3::write_ao_image(path("folder.tga"), ao_image_format::tga, 2, 2, grey, &why));
    EXPECT_EQ(why, "cannot write the file: Is a directory");
    EXPECT_TRUE(fs::is_directory(dir / "folder.tga"));
    EXPECT_EQ(files().size(), 3u);

    // A successful write replaces the old file.
    EXPECT_TRUE(kelvor3::write_ao_image(path("keep.png"), ao_image_format::png, 2, 2, grey));
    EXPECT_NE(contents(path("keep.png")), "old content");
}
} // namespace
