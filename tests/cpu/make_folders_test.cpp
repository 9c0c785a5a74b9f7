#include "utils/make_folders.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <grp.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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

        EXPECT_EQ(utils::make_folders_for(dir.file(c.folder) + "/out.obj").cannot_make, c.reason);
        if (c.made.empty()) {
            EXPECT_EQ(test_support::names_in(dir.path()), (std::set<std::string>{"d", "f", "to_d"}));
        } else {
            EXPECT_TRUE(is_folder(dir.file(c.made)));
        }
        EXPECT_EQ(test_support::read_file(dir.file("f")), "a file");
    }
}

// What make_folders_for(path) says in a child process working in folder as a user without root
// rights (this process's user when it is not root, else the user nobody), under the file mode
// mask `mask`: cannot_make and cannot_write, each ended by a line feed; empty when the child failed.
std::string make_folders_for_without_root(const std::string& folder, const std::string& path, mode_t mask)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                                 ::setresuid(nobody, nobody, nobody) != 0))
            ::_exit(1);
        ::umask(mask);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(1);
        const utils::folder_refusal refusal = utils::make_folders_for(path);
        const std::string text = refusal.cannot_make + "\n" + refusal.cannot_write + "\n";
        const bool sent = ::write(pipe_ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; pid > 0 && (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return text;
}

// The folder of a file is made and asked whether it takes new files, as a user without root
// rights: a level that cannot be made or a folder nothing can be written in gives the step and
// the system's reason, and removes the levels made for it (a mask that makes folders read-only
// too); a folder that takes files is left as it was, holding nothing new.
TEST(make_folders, a_folder_for_a_file_is_made_and_must_take_new_files)
{
    struct folder_case {
        std::string path;          // from the test's folder, which holds the empty folders "d" and
                                   // "ro", the latter read-only
        mode_t mask;               // the file mode mask the folders are made under
        std::string cannot_make;
        std::string cannot_write;
        std::set<std::string> names;  // in the test's folder afterwards
    };
    const std::set<std::string> before = {"d", "ro"};
    const folder_case cases[] = {
        {"d/out.obj", 022, "", "", before},
        {"a/b/out.obj", 022, "", "", {"a", "d", "ro"}},
        {"out.obj", 022, "", "", before},
        {"ro/out.obj", 022, "", "Permission denied", before},
        {"ro/x/out.obj", 022, "Permission denied", "", before},
        {"a/out.obj", 0222, "", "Permission denied", before},
        {"a/b/out.obj", 0222, "Permission denied", "", before},
    };
    for (const folder_case& c : cases) {
        char mask_text[8];
        std::snprintf(mask_text, sizeof mask_text, "%04o", static_cast<unsigned>(c.mask));
        SCOPED_TRACE(c.path + " under umask " + mask_text);
        test_support::temp_dir dir;
        ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.file("ro").c_str(), 0555), 0);
        ASSERT_EQ(::chmod(dir.file("ro").c_str(), 0555), 0);
        // Without root rights the test's folder is the child's own.
        if (::geteuid() == 0) {
            for (const char* name : {"", "/d", "/ro"})
                ASSERT_EQ(::chown((dir.path() + name).c_str(), 65534, 65534), 0);
        }

        EXPECT_EQ(make_folders_for_without_root(dir.path(), c.path, c.mask),
                  c.cannot_make + "\n" + c.cannot_write + "\n");
        EXPECT_EQ(test_support::names_in(dir.path()), c.names);
        EXPECT_EQ(test_support::names_in(dir.file("d")), std::set<std::string>{});
        EXPECT_EQ(test_support::names_in(dir.file("ro")), std::set<std::string>{});
        if (c.names.count("a")) {
            EXPECT_EQ(test_support::names_in(dir.file("a/b")), std::set<std::string>{});
        }
    }
}

}  // namespace
