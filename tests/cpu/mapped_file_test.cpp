#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/temp_dir.hpp"
#include "utils/mapped_file.hpp"

namespace {

using test_support::temp_dir;

TEST(mapped_file, reads_whole_file) {
  temp_dir dir;
  const std::string bytes("ab\0\xff\ncd", 7);
  ASSERT_TRUE(test_support::write_file(dir.file("f.bin"), bytes));
  utils::mapped_file f(dir.file("f.bin"));
  ASSERT_NE(f.data, nullptr);
  ASSERT_EQ(f.size, bytes.size());
  EXPECT_EQ(std::string(static_cast<const char*>(f.data), f.size), bytes);

  utils::mapped_file moved(std::move(f));
  EXPECT_EQ(f.data, nullptr);
  EXPECT_EQ(std::memcmp(moved.data, bytes.data(), bytes.size()), 0);
}

TEST(mapped_file, missing_empty_or_folder_reads_as_missing) {
  temp_dir dir;
  ASSERT_TRUE(test_support::write_file(dir.file("empty"), ""));
  for (const std::string& path : {dir.file("nope"), dir.file("empty"), dir.path()}) {
    utils::mapped_file f(path);
    EXPECT_EQ(f.data, nullptr) << path;
    EXPECT_EQ(f.file, -1) << path;
  }
}

TEST(mapped_output_file, writes_exact_length) {
  temp_dir dir;
  const std::string path = dir.file("out.bin");
  ASSERT_TRUE(test_support::write_file(path, std::string(100, 'x')));  // truncated, not kept
  {
    utils::mapped_output_file out(path, 5);
    ASSERT_NE(out.data, nullptr);
    EXPECT_EQ(out.size, 5u);
    std::memcpy(out.data, "hello", 5);
  }
  EXPECT_EQ(test_support::read_file(path), "hello");
}

TEST(mapped_output_file, size_zero_fails_and_leaves_empty_file) {
  temp_dir dir;
  const std::string path = dir.file("zero.bin");
  {
    utils::mapped_output_file out(path, 0);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.file, -1);
    EXPECT_EQ(out.size, 0u);
  }
  EXPECT_TRUE(test_support::exists(path));
  EXPECT_EQ(test_support::read_file(path), "");

  utils::mapped_output_file bad(dir.file("no/such/folder.bin"), 4);
  EXPECT_EQ(bad.data, nullptr);
  EXPECT_EQ(bad.size, 0u);
}

}  // namespace
