/*
 * Checks that the help page is looked for in the running program's resolved folder as help.html,
 * and that the page file the build produces holds the title, keys and file names listed below.
 */
#include "wnd_system/help_document.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(help_document, is_looked_for_beside_the_running_program)
{
    // canonical resolves links and relative parts, so the match needs executable_folder to return
    // a path in that same resolved form.
    const std::string folder = std::filesystem::canonical(KELVOR_TEST_BINARY_DIR).string();
    EXPECT_EQ(wnd_system::executable_folder(), folder);
    EXPECT_EQ(wnd_system::help_document_path(), folder + "/help.html");
}

TEST(help_document, the_build_puts_the_page_beside_kelvor_with_controls_and_files)
{
    std::ifstream in(KELVOR_HELP_PAGE);
    ASSERT_TRUE(in) << KELVOR_HELP_PAGE;
    std::ostringstream text;
    text << in.rdbuf();
    for (const char* expected : {"<title>Kelvor 3.0.54 help</title>", "ambient occlusion", "<kbd>Ctrl</kbd>+<kbd>A</kbd>",
                                 "<kbd>Alt</kbd>+<kbd>4</kbd>", "<kbd>F1</kbd>", "Right drag", "~/.config/kelvor3",
                                 "config.info", "log.txt", "glsl_cache32.bin", ".kelvor"})
        EXPECT_NE(text.str().find(expected), std::string::npos) << expected;
}

}  // namespace
