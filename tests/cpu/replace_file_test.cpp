#include "utils/replace_file.hpp"

#include "support/temp_dir.hpp"
#include "support/writer_fixtures.hpp"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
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

// The files of one model are replaced together: each lands whole, and when one cannot be written
// (it outgrows what the process may write) or cannot take its place (a folder stands there),
// every target keeps what it had, those already put in place included, and no stray file remains.
TEST(replace_file, several_files_land_together_or_not_at_all)
{
    const std::string big(8000, 'x');
    struct together_case {
        const char* label;
        std::vector<std::string> old_files;            // names holding "old <name>" beforehand
        std::vector<std::pair<std::string, std::string>> writes;  // name, new content
        bool folder_at_last = false;                   // the last name is a non-empty folder
        bool ok;
    };
    const std::vector<together_case> cases = {
        {"both replaced", {"m.gltf", "m.bin"}, {{"m.bin", "new bin"}, {"m.gltf", "new model"}}, false, true},
        {"one made, one replaced", {"m.gltf"}, {{"m.bin", "new bin"}, {"m.gltf", "new model"}}, false, true},
        {"the first too big", {"m.gltf", "m.bin"}, {{"m.bin", big}, {"m.gltf", "new model"}}, false, false},
        {"the last too big", {"m.gltf", "m.bin"}, {{"m.bin", "new bin"}, {"m.gltf", big}}, false, false},
        {"a folder in the last one's place", {"m.bin"}, {{"m.bin", "new bin"}, {"m.gltf", "new model"}}, true, false},
        {"a new file before the folder", {}, {{"m.bin", "new bin"}, {"m.gltf", "new model"}}, true, false},
    };
    for (const together_case& c : cases) {
        test_support::temp_dir dir;
        for (const std::string& name : c.old_files)
            ASSERT_TRUE(test_support::write_file(dir.file(name), "old " + name));
        if (c.folder_at_last) {
            boost::filesystem::create_directory(dir.file(c.writes.back().first));
            ASSERT_TRUE(test_support::write_file(dir.file(c.writes.back().first) + "/inside", "kept"));
        }
        const std::size_t entries = entries_in(dir.path());
        std::vector<std::pair<std::string, std::string_view>> files;
        for (const auto& [name, content] : c.writes)
            files.emplace_back(dir.file(name), content);
        const bool ok = test_support::run_with_file_size_limit(4096, [&] { return utils::replace_files(files); });
        EXPECT_EQ(ok, c.ok) << c.label;
        for (const auto& [name, content] : c.writes) {
            const bool was_there = std::find(c.old_files.begin(), c.old_files.end(), name) != c.old_files.end();
            if (c.ok) {
                EXPECT_EQ(test_support::read_file(dir.file(name)), content) << c.label << ": " << name;
            } else if (was_there) {
                EXPECT_EQ(test_support::read_file(dir.file(name)), "old " + name) << c.label << ": " << name;
            } else if (!c.folder_at_last || name != c.writes.back().first) {
                EXPECT_FALSE(test_support::exists(dir.file(name))) << c.label << ": " << name;
            }
        }
        if (c.folder_at_last) {
            EXPECT_EQ(test_support::read_file(dir.file(c.writes.back().first) + "/inside"), "kept") << c.label;
        }
        EXPECT_EQ(entries_in(dir.path()), c.ok ? c.writes.size() : entries) << c.label;
    }
    EXPECT_TRUE(utils::replace_files({}));
}

// Pieces handed over one replacement at a time land together too.
TEST(replace_file, replacements_committed_together)
{
    test_support::temp_dir dir;
    ASSERT_TRUE(test_support::write_file(dir.file("m.mtl"), "old library"));
    ASSERT_TRUE(test_support::write_file(dir.file("m.obj"), "old model"));
    {
        utils::file_replacement library(dir.file("m.mtl"));
        utils::file_replacement model(dir.file("missing/m.obj"));
        ASSERT_TRUE(library.append("new library"));
        EXPECT_FALSE(utils::commit_together({&library, &model}));
    }
    EXPECT_EQ(test_support::read_file(dir.file("m.mtl")), "old library");
    EXPECT_EQ(entries_in(dir.path()), 2u);

    utils::file_replacement library(dir.file("m.mtl"));
    utils::file_replacement model(dir.file("m.obj"));
    ASSERT_TRUE(library.append("new "));
    ASSERT_TRUE(library.append("library"));
    ASSERT_TRUE(model.append("new model"));
    ASSERT_TRUE(utils::commit_together({&library, &model}));
    EXPECT_FALSE(model.commit());
    EXPECT_EQ(test_support::read_file(dir.file("m.mtl")), "new library");
    EXPECT_EQ(test_support::read_file(dir.file("m.obj")), "new model");
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

}  // namespace
