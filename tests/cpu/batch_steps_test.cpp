// The small rules of the batch run: size and sample codes, name filters, output kind and folder,
// edge-flood passes.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kelvor3/batch/batch_steps.hpp"
#include "kelvor3/scene/bake_rules.hpp"
#include "support/temp_dir.hpp"

namespace {

// The views point into texts' own buffers, so texts must outlive them; each call below uses them
// within one expression while the vectors still stand.
std::vector<utils::substring> views(const std::vector<std::string>& texts) {
  std::vector<utils::substring> out;
  for (const std::string& t : texts) out.push_back({t.data(), static_cast<unsigned>(t.size())});
  return out;
}

// round_texture_size rounds its argument in place and returns a code: 128 gives 2 and each
// doubling adds 1, up to 7 for 4096; unsigned(-3), near the top of the unsigned range, is held at
// 4096.
TEST(batch_steps, texture_sizes_round_up_to_a_power_of_two_from_128_to_4096) {
  struct size_case { unsigned given, size, code; };
  const size_case cases[] = {
      {0, 128, 2},       {1, 128, 2},    {128, 128, 2},   {129, 256, 3},  {300, 512, 4},
      {512, 512, 4},     {1000, 1024, 5}, {2048, 2048, 6}, {2049, 4096, 7}, {5000, 4096, 7},
      {unsigned(-3), 4096, 7},
  };
  for (const size_case& c : cases) {
    unsigned size = c.given;
    EXPECT_EQ(kelvor3::round_texture_size(size), c.code) << c.given;
    EXPECT_EQ(size, c.size) << c.given;
  }
}

TEST(batch_steps, msaa_values_map_to_codes) {
  // Codes: 1 sample gives 2, 2 gives 3, 4 gives 4, 8 gives 5; 0 counts as 1, 3 as 4, and 5, 64 and
  // negative values all give 5.
  const std::pair<int, unsigned> cases[] = {{-7, 5}, {0, 2}, {1, 2}, {2, 3}, {3, 4}, {4, 4}, {5, 5}, {8, 5}, {64, 5}};
  for (auto [msaa, code] : cases) EXPECT_EQ(kelvor3::msaa_code_of(msaa), code) << msaa;
}

TEST(batch_steps, filters_take_objects_by_only_and_skip_substrings) {
  // A name is taken when it holds an only substring (if any are given) and no skip substring;
  // matching is case-sensitive.
  const std::vector<std::string> only_wall = {"Wall"}, skip_glass = {"Glass"}, none = {}, empty = {""};
  struct filter_case { std::string name; const std::vector<std::string>* only; const std::vector<std::string>* skip; bool taken; };
  const filter_case cases[] = {
      {"WallGlass", &only_wall, &skip_glass, false},
      {"Wall01", &only_wall, &skip_glass, true},
      {"Floor", &only_wall, &skip_glass, false},
      {"Floor", &none, &skip_glass, true},
      {"GlassPane", &none, &skip_glass, false},
      {"wall01", &only_wall, &none, false},  // case-sensitive
      {"Anything", &none, &empty, false},    // an empty skip substring is in every name
      {"", &none, &none, true},
  };
  for (const filter_case& c : cases) {
    EXPECT_EQ(kelvor3::object_taken(c.name, views(*c.only), views(*c.skip)), c.taken) << c.name;
  }
}

TEST(batch_steps, outputs_are_images_by_extension) {
  EXPECT_TRUE(kelvor3::is_image_path("out/scene.PNG"));
  EXPECT_TRUE(kelvor3::is_image_path("a.tga"));
  EXPECT_TRUE(kelvor3::is_image_path("a.Hdr"));
  EXPECT_FALSE(kelvor3::is_image_path("a.png.obj"));
  EXPECT_FALSE(kelvor3::is_image_path("png"));
}

TEST(batch_steps, overbright_becomes_a_whole_percentage_defined_for_any_float) {
  // 0.004 gives 0 and 0.006 gives 1, so it rounds to the nearest percent; values past the int
  // range give INT_MAX or INT_MIN, and NaN gives 0.
  const std::pair<float, int> cases[] = {
      {1.0f, 100}, {1.5f, 150}, {0.004f, 0}, {0.006f, 1}, {-5.0f, -499}, {0.0f, 0},
      {1e30f, INT_MAX}, {-1e30f, INT_MIN}, {std::nanf(""), 0},
  };
  for (auto [overbright, percent] : cases) EXPECT_EQ(kelvor3::overbright_percent(overbright), percent) << overbright;
}

TEST(batch_steps, edge_flood_passes_follow_the_radius) {
  struct pass_case { int eflood; unsigned width, height, passes, radius; };
  // Each pass adds 3 to the radius, eflood rounded up to whole passes: 4 gives 2 passes, radius 6.
  // A negative eflood fits the longer side divided by 12, rounded down, at least 1: 512 gives 42,
  // 4096 gives 341, 8 gives 1.
  const pass_case cases[] = {
      {0, 512, 512, 0, 0},   {1, 512, 512, 1, 3},    {3, 512, 512, 1, 3},   {4, 512, 512, 2, 6},
      {5, 512, 512, 2, 6},   {-1, 512, 512, 42, 0},  {-1, 128, 4096, 341, 0}, {-1, 8, 8, 1, 0},
      // A radius beyond the texture fills nothing more: the passes stop at its longer side.
      {INT_MAX, 128, 256, 86, 0},
  };
  for (const pass_case& c : cases) {
    EXPECT_EQ(kelvor3::edge_flood_passes(c.eflood, c.width, c.height), c.passes) << c.eflood;
    if (c.eflood >= 0 && c.eflood < 100) {
      EXPECT_EQ(kelvor3::edge_flood_radius(c.eflood), c.radius) << c.eflood;
    }
  }
  // INT_MAX rounded up to a multiple of 3 is 2147483649, which still fits the unsigned result.
  EXPECT_EQ(kelvor3::edge_flood_radius(INT_MAX), 2147483649u);
}

// Existing files match by inode, so a symbolic and a hard link both match; files not there yet are
// compared by resolved path. Each pair is tried both ways, so the order of the arguments does not
// change the result.
TEST(batch_steps, same_file_by_inode_or_by_resolved_path) {
  test_support::temp_dir dir;
  ASSERT_TRUE(test_support::write_file(dir.file("in.obj"), "v 0 0 0\n"));
  ASSERT_TRUE(test_support::write_file(dir.file("other.obj"), "v 0 0 0\n"));
  ::mkdir(dir.file("sub").c_str(), 0755);
  ASSERT_EQ(::symlink(dir.file("in.obj").c_str(), dir.file("alias.obj").c_str()), 0);
  ASSERT_EQ(::link(dir.file("in.obj").c_str(), dir.file("twin.obj").c_str()), 0);
  struct same_case {
    std::string a, b;
    bool same;
  };
  const std::vector<same_case> cases = {
      {"in.obj", "in.obj", true},
      {"sub/../in.obj", "in.obj", true},
      {"alias.obj", "in.obj", true},       // a symbolic link to it
      {"twin.obj", "in.obj", true},        // a hard link: one inode
      {"other.obj", "in.obj", false},      // same content, another file
      {"sub/in.obj", "in.obj", false},     // same name elsewhere, not there yet
      {"new.mtl", "sub/../new.mtl", true}, // neither exists yet: compared as resolved paths
      {"new.mtl", "sub/new.mtl", false},
  };
  for (const same_case& c : cases) {
    EXPECT_EQ(kelvor3::same_file(dir.file(c.a), dir.file(c.b)), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(kelvor3::same_file(dir.file(c.b), dir.file(c.a)), c.same) << c.b << " / " << c.a;
  }
  const std::string in = dir.file("in.obj"), other = dir.file("other.obj");
  // Returns the very pointer from the list whose file the output would overwrite (alias.obj links
  // to in.obj), or null when none matches.
  EXPECT_EQ(kelvor3::overwritten_input(dir.file("alias.obj"), {other.c_str(), in.c_str()}), in.c_str());
  EXPECT_EQ(kelvor3::overwritten_input(dir.file("new.obj"), {other.c_str(), in.c_str()}), nullptr);
}

}  // namespace
