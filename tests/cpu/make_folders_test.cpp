#include "utils/make_folders.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_folder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Every missing level is made, through a link to a folder too; a level that a file takes, or a
// name too long, gives the system's reason, and the levels made before it are removed again.
TEST(make_folders, makes_every_missing_level_or_says_why_and_leaves_nothing)
{
    struct folder_case {
        std::string folder;  // under the test's folder, which holds the file "f", the folder "d"
                             // and "to_d", a link to "d"
        std::string reason;
        std::string made;    // a folder there afterwards; empty: the folder's content as before
    };
    const std::string long_name(300, 'n');
    const folder_case cases[] = {
        {"a/b/c/", "", "a/b/c"},
        {"a//b", "", "a/b"},
        {"d/", "", "d"},
        {"to_d/x/", "", "d/x"},
        {"f/", "Not a directory", ""},
        {"f/x/y/", "Not a directory", ""},
        {"a/b/" + long_name + "/c/", "File name too long", ""},
    };
    for (const folder_case& c : cases) {
        SCOPED_TRACE(c.folder);
        test_support::temp_dir dir;
        ASSERT_TRUE(test_support::write_file(dir.file("f"), "a file"));
        ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0755), 0);
        ASSERT_EQ(::symlink("d", dir.file("to_d").c_str()), 0);

        EXPECT_EQ(utils::make_folders(dir.file(c.folder)), c.reason);
        if (c.made.empty()) {
            EXPECT_EQ(test_support::names_in(dir.path()), (std::set<std::string>{"d", "f", "to_d"}));
        } else {
            EXPECT_TRUE(is_folder(dir.file(c.made)));
        }
        EXPECT_EQ(test_support::read_file(dir.file("f")), "a file");
    }
}

}  // namespace
