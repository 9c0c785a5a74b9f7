// The state files' reading (configuration, per-model settings) and the whole-file replacement
// that writes them: nothing put in their place blocks or crashes a run, and nothing a write
// leaves behind outlives an interrupted process.

#include "utils/regular_file.hpp"
#include "utils/replace_file.hpp"
#include "utils/state_file.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test_support::temp_dir;
using test_support::names_in;

std::string repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Nesting is counted where the INFO reader opens and closes blocks, and a directive (which would
// read another file unchecked) is refused.
TEST(state_file, info_nesting_follows_the_reader)
{
    struct nesting_case {
        const char* label;
        std::string text;
        bool within;  // at a limit of 3
    };
    const nesting_case cases[] = {
        {"three levels", "a\n{\n b\n {\n  c { d 1 }\n }\n}\n", true},
        {"four levels", "a { b { c { d { e 1 } } } }\n", false},
        {"four levels, braces after data", "a 1 { b 2 { c 3 { d 4 { } } } }\n", false},
        {"closed blocks do not add up", "a { b { c { } } }\nd { e { f { } } }\n", true},
        {"braces inside words are text", "a{ b{ c{ d{ e{\n", true},
        {"braces in quoted keys and data", "\"{\" \"{{{{\"\n\"a\\\"{\" x\n", true},
        {"braces in comments", "a ; { { { { {\n", true},
        {"a word ending in a brace does not close", "a {\n x}\n b {\n y}\n c {\n z}\n d {\n", false},
        {"continued data", "a \"x\" \\\n \"{ { { {\"\n", true},
        {"text after a NUL is not read", std::string("a {\n b {\n c {\n d\0 {\n", 20), true},
        {"include directive", "#include \"other.info\"\n", false},
        {"unknown directive", "  #define x\n", false},
        {"unmatched closing brace", "}\n a { b { c { d { e", true},
    };
    for (const nesting_case& c : cases)
        EXPECT_EQ(utils::info_nesting_within(c.text, 3), c.within) << c.label;
}

// Nesting is counted where the XML parser opens and closes elements: what it skips (comments,
// CDATA, declarations, a DOCTYPE's bracketed internal subset, quoted attribute values) opens and
// closes nothing.
TEST(state_file, xml_nesting_follows_the_parser)
{
    struct nesting_case {
        const char* label;
        std::string text;
        bool within;  // at a limit of 3
    };
    const nesting_case cases[] = {
        {"three levels", "<a><b><c/></b></a>", true},
        {"four levels", "<a><b><c><d></d></c></b></a>", false},
        {"closed elements do not add up", "<a><b><c></c></b></a><d><e><f/></e></d>", true},
        {"tags in comments, CDATA and quotes", "<a x='<b><b>'><!-- <c><c> --><![CDATA[<d><d>]]></a>", true},
        {"closing tags in a DOCTYPE subset close nothing",
         "<!DOCTYPE x [" + repeated("</a>", 5) + "]>" + repeated("<a>", 4), false},
        {"a '>' in a DOCTYPE subset does not end it", "<!DOCTYPE x [<!ENTITY e '>'></a></a>]><a><b><c><d>", false},
        {"nested brackets in a DOCTYPE subset", "<!DOCTYPE x [[</a>]</a>]><a><b><c><d>", false},
        {"a DOCTYPE subset of elements opens nothing", "<!DOCTYPE x [<a><b><c><d>]><r/>", true},
        {"tags after a DOCTYPE count", "<!DOCTYPE x><a><b><c><d></d></c></b></a>", false},
        {"other declarations end at their first '>'", "<!DOCTYPEx [</a>]><a><b><c>", true},
    };
    for (const nesting_case& c : cases)
        EXPECT_EQ(utils::xml_nesting_within(c.text, 3), c.within) << c.label;
}

// A limit on the bytes read holds for a file that reports a larger size (a sparse file is never
// read), and files of procfs, whose size says nothing of what they yield, are not regular files.
TEST(state_file, a_read_stops_at_its_limit_and_procfs_files_are_not_read)
{
    temp_dir dir;
    constexpr std::size_t limit = 1000;
    ASSERT_TRUE(test_support::write_file(dir.file("exact"), std::string(limit, 'x')));
    ASSERT_TRUE(test_support::write_file(dir.file("over"), std::string(limit + 1, 'x')));
    ASSERT_TRUE(test_support::write_file(dir.file("sparse"), "map_Kd a.png\n"));
    ASSERT_EQ(::truncate(dir.file("sparse").c_str(), off_t(64) << 30), 0);
    struct limit_case {
        std::string path;
        utils::regular_file_status status;
        std::size_t bytes;
    };
    const limit_case cases[] = {
        {dir.file("exact"), utils::regular_file_status::read, limit},
        {dir.file("over"), utils::regular_file_status::too_large, 0},
        {dir.file("sparse"), utils::regular_file_status::too_large, 0},
        {"/proc/self/pagemap", utils::regular_file_status::not_regular, 0},
        {"/proc/self/status", utils::regular_file_status::not_regular, 0},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.path);
        auto reading = std::async(std::launch::async, [&] {
            std::string bytes = "old";
            const utils::regular_file_status status = utils::read_regular_file(c.path, bytes, limit);
            return std::make_pair(status, bytes.size());
        });
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "read on and on";
        const auto [status, bytes] = reading.get();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Every kind of state file that cannot be used reads as missing (an empty tree) without
// blocking, and all but a missing one are named in a warning: a FIFO, a folder, a file nested too
// deeply (which would crash the tree's destructor), one over the bound (a sparse file of 64 GiB is
// never read) and a malformed one.
TEST(state_file, unusable_info_files_read_as_empty_with_a_warning)
{
    struct file_case {
        const char* label;
        enum { text, fifo, folder, sparse, none } kind;
        std::string content;
        bool readable;
        const char* warning;  // null: no warning
    };
    const file_case cases[] = {
        {"sound", file_case::text, "saving\n{\n    fmt3d 2\n}\n", true, nullptr},
        {"missing", file_case::none, "", false, nullptr},
        {"malformed", file_case::text, "a {\n", false, "damaged (line 2: "},
        {"flipped bytes", file_case::text, "saving\n{\n    img_format 1\n}\n}\n", false, "damaged (line 5: "},
        {"over the bound", file_case::sparse, "saving\n{\n    img_format 1\n}\n", false, "larger than 4 MiB"},
        {"200000 levels", file_case::text, repeated("a {\n", 200000), false, "damaged"},
        {"200000 levels, closed", file_case::text, repeated("a {\n", 200000) + repeated("}\n", 200000), false, "damaged"},
        {"65 levels", file_case::text, repeated("a {\n", 65) + repeated("}\n", 65), false, "damaged"},
        {"64 levels", file_case::text, repeated("a {\n", 64) + repeated("}\n", 64), true, nullptr},
        {"include", file_case::text, "#include \"/dev/stdin\"\n", false, "damaged"},
        {"FIFO", file_case::fifo, "", false, "not a regular file"},
        {"folder", file_case::folder, "", false, "not a regular file"},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        const std::string path = dir.file("state.info");
        if (c.kind == file_case::text || c.kind == file_case::sparse) {
            ASSERT_TRUE(test_support::write_file(path, c.content));
        }
        if (c.kind == file_case::sparse) {
            ASSERT_EQ(::truncate(path.c_str(), off_t(64) << 30), 0);
        } else if (c.kind == file_case::fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else if (c.kind == file_case::folder) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        }

        std::string warning = "old";
        auto reading = std::async(std::launch::async, [&] {
            boost::property_tree::ptree tree;
            const bool read = utils::read_info_state_file(path, utils::max_config_file_bytes, tree, warning);
            return std::make_pair(read, tree.size());
        });
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "blocked";
        const auto [read, entries] = reading.get();
        EXPECT_EQ(read, c.readable);
        EXPECT_EQ(entries != 0, c.readable);
        if (c.warning) {
            EXPECT_EQ(warning.rfind("ignored \"" + path + "\": " + c.warning, 0), 0u) << warning;
            EXPECT_TRUE(warning.ends_with("; defaults are used")) << warning;
        } else {
            EXPECT_EQ(warning, "");
        }
    }
}

// SIGINT or SIGTERM while a large file is being written ends the process by that signal and
// leaves only the old file: no temporary file, named or not.
TEST(state_file, an_interrupted_replacement_leaves_only_the_old_file)
{
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        temp_dir dir;
        const std::string path = dir.file("out.obj");
        ASSERT_TRUE(test_support::write_file(path, "old"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            utils::file_replacement file(path);
            const std::string piece(1 << 20, 'v');
            for (int i = 0; i < 8; ++i)
                file.append(piece);
            ::kill(::getpid(), signal_number);
            ::_exit(0);  // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out.obj"});
        EXPECT_EQ(test_support::read_file(path), "old");
    }
}

}  // namespace
