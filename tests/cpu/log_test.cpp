#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "logging/log.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::temp_dir;

const std::string header =
    "This log file belongs to kelvor. In case of a crash please send it to support@kelvor.dev.\n\n";

// Closes the log the process opened at start, so a test can open its own.
void reopen_in(const std::string& folder) {
  logging::stream.close();
  logging::stream.clear();
  ASSERT_EQ(logging::open(folder), 7);
}

void write_run_lines(const std::string& tag) {
  logging::info() << "run " << tag << logging::endl;
  logging::warn() << "two\nlines" << logging::endl;
  logging::error() << 42 << logging::endl;
}

TEST(log, first_run_creates_folder_and_writes_lines) {
  temp_dir dir;
  const std::string folder = dir.file("home/.config/kelvor3");  // parents missing too
  reopen_in(folder);
  EXPECT_EQ(logging::file_path, folder + "/log.txt");
  write_run_lines("1");
  logging::stream.close();

  EXPECT_FALSE(test_support::exists(folder + "/log_prev.txt"));
  const std::string text = test_support::read_file(folder + "/log.txt");
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
  const std::regex want(std::regex_replace(header, std::regex(R"([.])"), R"(\.)") +  //
                        stamp + " INFO: run 1\n" +                                 //
                        stamp + " WARN: two\nlines\n" +                            //
                        stamp + " !ERR: 42\n");
  EXPECT_TRUE(std::regex_match(text, want)) << text;
}

TEST(log, second_run_keeps_previous_log_byte_for_byte) {
  temp_dir dir;
  reopen_in(dir.path());
  write_run_lines("1");
  logging::stream.close();
  const std::string first = test_support::read_file(dir.file("log.txt"));

  reopen_in(dir.path());
  write_run_lines("2");
  logging::stream.close();
  EXPECT_EQ(test_support::read_file(dir.file("log_prev.txt")), first);
  const std::string second = test_support::read_file(dir.file("log.txt"));
  EXPECT_EQ(second.rfind(header, 0), 0u) << second;
  EXPECT_NE(second.find("INFO: run 2"), std::string::npos);
  EXPECT_EQ(second.find("INFO: run 1"), std::string::npos);
}

TEST(log, open_on_an_open_stream_fails_and_writes_nothing_there) {
  temp_dir a, b;
  reopen_in(a.path());
  EXPECT_EQ(logging::open(b.path()), 7);
  EXPECT_TRUE(logging::stream.fail());
  logging::info() << "dropped" << logging::endl;
  logging::stream.close();
  EXPECT_EQ(test_support::read_file(b.file("log.txt")), "");
  EXPECT_EQ(test_support::read_file(a.file("log.txt")), header);
}

TEST(log, unwritable_folder_drops_lines_silently) {
  temp_dir dir;
  ASSERT_TRUE(test_support::write_file(dir.file("file"), "x"));
  reopen_in(dir.file("file/kelvor3"));  // a file stands where a parent folder should be
  EXPECT_TRUE(logging::stream.fail());
  logging::error() << "dropped" << logging::endl;
  logging::stream.close();
  EXPECT_EQ(test_support::read_file(dir.file("file")), "x");
}

}  // namespace
