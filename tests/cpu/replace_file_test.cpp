#include "utils/replace_file.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <string>
#include <unistd.h>

namespace {

std::size_t entries_in(const std::string& folder)
{
    std::size_t n = 0;
    for (auto it = boost::filesystem::directory_iterator(folder); it != boost::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

// Every byte value survives, and a second write replaces the first completely (a shorter
// content leaves nothing of the longer one behind).
TEST(replace_file, replaces_the_whole_content)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("out.bin");
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);

    ASSERT_TRUE(utils::replace_file(path, bytes));
    EXPECT_EQ(test_support::read_file(path), bytes);
    ASSERT_TRUE(utils::replace_file(path, "short"));
    EXPECT_EQ(test_support::read_file(path), "short");
    ASSERT_TRUE(utils::replace_file(path, ""));
    EXPECT_TRUE(test_support::exists(path));
    EXPECT_EQ(test_support::read_file(path), "");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// A temporary name already taken (by another process, or left by one that died) is never
// written into; the write picks another name and succeeds.
TEST(replace_file, never_writes_into_a_taken_temporary_name)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("out.txt");
    const std::string taken = path + ".tmp" + std::to_string(::getpid()) + "-0";
    ASSERT_TRUE(test_support::write_file(taken, "someone else's"));

    ASSERT_TRUE(utils::replace_file(path, "mine"));
    EXPECT_EQ(test_support::read_file(path), "mine");
    EXPECT_EQ(test_support::read_file(taken), "someone else's");
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

// Failures report false, leave what was at the target and leave no stray file.
TEST(replace_file, failures_leave_the_target_and_no_stray_file)
{
    test_support::temp_dir dir;
    EXPECT_FALSE(utils::replace_file("", "x"));
    EXPECT_FALSE(utils::replace_file(dir.file("missing/out.txt"), "x"));
    EXPECT_EQ(entries_in(dir.path()), 0u);

    // The rename fails when the target is a non-empty folder.
    const std::string folder = dir.file("folder");
    boost::filesystem::create_directory(folder);
    ASSERT_TRUE(test_support::write_file(folder + "/inside.txt", "kept"));
    EXPECT_FALSE(utils::replace_file(folder, "x"));
    EXPECT_EQ(test_support::read_file(folder + "/inside.txt"), "kept");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

}  // namespace
