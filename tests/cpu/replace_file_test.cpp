#include "utils/replace_file.hpp"

#include "support/temp_dir.hpp"
#include "support/writer_fixtures.hpp"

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

// A file name as long as a file name may be (255 bytes) is replaced like any other: the
// temporary name beside it is cut to fit as well.
TEST(replace_file, a_file_name_of_the_longest_length)
{
    test_support::temp_dir dir;
    const std::string path = dir.file(std::string(255, 'n'));
    ASSERT_TRUE(utils::replace_file(path, "first"));
    ASSERT_TRUE(utils::replace_file(path, "second"));
    EXPECT_EQ(test_support::read_file(path), "second");
    utils::file_replacement pieces(path);
    ASSERT_TRUE(pieces.append("third") && pieces.commit());
    EXPECT_EQ(test_support::read_file(path), "third");
    EXPECT_EQ(entries_in(dir.path()), 1u);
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

// Content handed over in pieces lands whole on commit; a replacement that fails (here the file
// outgrows what the process may write) or is never committed leaves the target and no stray file.
TEST(replace_file, pieces_land_whole_or_not_at_all)
{
    test_support::temp_dir dir;
    const std::string path = dir.file("out.txt");
    ASSERT_TRUE(test_support::write_file(path, "good"));

    {
        utils::file_replacement file(path);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file.append("never "));
        ASSERT_TRUE(file.append("committed"));
    }
    EXPECT_EQ(test_support::read_file(path), "good");
    EXPECT_EQ(entries_in(dir.path()), 1u);

    EXPECT_TRUE(test_support::run_with_file_size_limit(4096, [&] {
        utils::file_replacement file(path);
        const std::string piece(1000, 'x');
        bool appended = true;
        for (int i = 0; i < 10 && appended; ++i)
            appended = file.append(piece);
        return file.ok() == appended && !appended && !file.commit();
    }));
    EXPECT_EQ(test_support::read_file(path), "good");
    EXPECT_EQ(entries_in(dir.path()), 1u);

    utils::file_replacement file(path);
    ASSERT_TRUE(file.append("one, "));
    ASSERT_TRUE(file.append(""));
    ASSERT_TRUE(file.append("two"));
    ASSERT_TRUE(file.commit());
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(test_support::read_file(path), "one, two");
    EXPECT_EQ(entries_in(dir.path()), 1u);

    EXPECT_FALSE(utils::file_replacement(dir.file("missing/out.txt")).ok());
}

}  // namespace
