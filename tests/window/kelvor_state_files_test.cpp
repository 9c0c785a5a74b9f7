// The real kelvor started with damaged per-user state files: nesting the property tree's
// destructor cannot descend, or a FIFO in place of the file. It starts, loads its model, names
// the file in a warning (on standard error for the log itself, which it then does not keep) and
// closes normally.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/app_driver.hpp"
#include "support/scene_models.hpp"
#include "support/temp_dir.hpp"

namespace {

std::string repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(kelvor_state_files, damaged_state_files_neither_crash_nor_hang_a_start)
{
    struct damage {
        const char* file;
        bool fifo;  // else 200000 nested blocks
    };
    const damage cases[] = {
        {"config.info", false}, {"floor_and_box.obj.kelvor", false}, {"config.info", true},
        {"log.txt", true},      {"glsl_cache32.bin", true},          {"floor_and_box.obj.kelvor", true},
    };
    test_support::x_server x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    for (const damage& d : cases) {
        SCOPED_TRACE(std::string(d.file) + (d.fifo ? " as a FIFO" : " nested 200000 levels"));
        test_support::temp_dir home, work;
        ::mkdir(home.file("kelvor3").c_str(), 0755);
        const std::string path = home.file("kelvor3/" + std::string(d.file));
        if (std::string(d.file) != "config.info") {
            ASSERT_TRUE(test_support::write_file(home.file("kelvor3/config.info"), "other\n{\n    auto_update false\n}\n"));
        }
        if (d.fifo)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_TRUE(test_support::write_file(path, repeated("a {\n", 200000)));
        const std::string model = work.file("floor_and_box.obj");
        ASSERT_TRUE(test_support::write_file(model, test_support::floor_and_box_obj()));

        test_support::app_run run(x, home.path(), {model});
        ASSERT_NE(run.window(), 0u) << run.log() << test_support::read_file(run.err_path);
        if (std::string(d.file) == "log.txt") {
            // No log to watch: the first frame drawn (the background's white in the corner).
            EXPECT_TRUE(test_support::wait_until([&] {
                run.nudge();
                return run.grab().at(790, 590) == std::array<std::uint8_t, 3>{255, 255, 255};
            }));
            EXPECT_NE(test_support::read_file(run.err_path).find("\"" + path + "\" is not a regular file: this run keeps no log"),
                      std::string::npos)
                << test_support::read_file(run.err_path);
        } else {
            EXPECT_TRUE(test_support::wait_until([&] { return run.log().find("INFO: loaded in ") != std::string::npos; }))
                << run.log();
            const std::string why = d.fifo ? "not a regular file" : "damaged";
            EXPECT_NE(run.log().find("WARN: ignored \"" + path + "\": " + why), std::string::npos) << run.log();
        }
        EXPECT_TRUE(run.close());
        EXPECT_EQ(run.exit_code, 0);
    }
}

// A config.info that is damaged or over its bound (a sparse file of 64 GiB, never read) is named in
// a warning in the log, and kelvor starts with the defaults.
TEST(kelvor_state_files, a_damaged_or_oversized_config_is_named_in_the_log)
{
    struct damage {
        const char* content;
        bool sparse;
        const char* why;
    };
    const damage cases[] = {
        {"saving\n{\n    img_format 1\n", false, "damaged (line 4: "},
        {"saving\n{\n    img_format 1\n}\n", true, "larger than 4 MiB"},
    };
    test_support::x_server x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    for (const damage& d : cases) {
        SCOPED_TRACE(d.why);
        test_support::temp_dir home, work;
        ::mkdir(home.file("kelvor3").c_str(), 0755);
        const std::string path = home.file("kelvor3/config.info");
        ASSERT_TRUE(test_support::write_file(path, d.content));
        if (d.sparse) {
            ASSERT_EQ(::truncate(path.c_str(), off_t(64) << 30), 0);
        }
        const std::string model = work.file("floor_and_box.obj");
        ASSERT_TRUE(test_support::write_file(model, test_support::floor_and_box_obj()));

        test_support::app_run run(x, home.path(), {model});
        ASSERT_NE(run.window(), 0u) << run.log() << test_support::read_file(run.err_path);
        EXPECT_TRUE(test_support::wait_until([&] { return run.log().find("INFO: loaded in ") != std::string::npos; }))
            << run.log();
        EXPECT_NE(run.log().find("WARN: ignored \"" + path + "\": " + d.why), std::string::npos) << run.log();
        EXPECT_TRUE(run.close());
        EXPECT_EQ(run.exit_code, 0);
    }
}

}  // namespace
