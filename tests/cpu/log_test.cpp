#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "logging/log.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::temp_dir;

const std::string header =
    "This log file belongs to kelvor. In case of a crash please send it to support@kelvor.dev.\n\n";

// Closes the log the process opened at start, so a test can open its own.
void reopen_in(const std::string& folder) {
  logging::close();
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
  logging::close();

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
  logging::close();
  const std::string first = test_support::read_file(dir.file("log.txt"));

  reopen_in(dir.path());
  write_run_lines("2");
  logging::close();
  EXPECT_EQ(test_support::read_file(dir.file("log_prev.txt")), first);
  const std::string second = test_support::read_file(dir.file("log.txt"));
  EXPECT_EQ(second.rfind(header, 0), 0u) << second;
  EXPECT_NE(second.find("INFO: run 2"), std::string::npos);
  EXPECT_EQ(second.find("INFO: run 1"), std::string::npos);
}

// A previous log that cannot be kept (here log_prev.txt is a folder a file cannot replace; a full
// disk or a file-size limit does the same) is not lost: log.txt keeps it and the new run's lines
// follow it.
TEST(log, a_previous_log_that_cannot_be_kept_stays_in_the_log) {
  temp_dir dir;
  reopen_in(dir.path());
  write_run_lines("1");
  logging::close();
  const std::string first = test_support::read_file(dir.file("log.txt"));
  ASSERT_EQ(::mkdir(dir.file("log_prev.txt").c_str(), 0755), 0);

  reopen_in(dir.path());
  write_run_lines("2");
  logging::close();
  const std::string text = test_support::read_file(dir.file("log.txt"));
  EXPECT_EQ(text.rfind(first, 0), 0u) << text;
  EXPECT_NE(text.find("INFO: run 2", first.size()), std::string::npos) << text;
}

TEST(log, open_on_an_open_stream_fails_and_writes_nothing_there) {
  temp_dir a, b;
  reopen_in(a.path());
  EXPECT_EQ(logging::open(b.path()), 7);
  EXPECT_TRUE(logging::stream.fail());
  logging::info() << "dropped" << logging::endl;
  logging::close();
  EXPECT_EQ(test_support::read_file(b.file("log.txt")), "");
  EXPECT_EQ(test_support::read_file(a.file("log.txt")), header);
}

TEST(log, unwritable_folder_drops_lines_silently) {
  temp_dir dir;
  ASSERT_TRUE(test_support::write_file(dir.file("file"), "x"));
  reopen_in(dir.file("file/kelvor3"));  // a file stands where a parent folder should be
  EXPECT_TRUE(logging::stream.fail());
  logging::error() << "dropped" << logging::endl;
  logging::close();
  EXPECT_EQ(test_support::read_file(dir.file("file")), "x");
}

// Programs that run at the same time share one log, started one after another (each writing before
// the next starts) or all at once: every line lands whole, once, after the one header, and no start
// cuts off another program's lines (its old offset would leave NUL bytes) or starts a new log while
// one is in use. The next start after they all ended keeps their log as the previous one.
TEST(log, programs_running_together_share_one_log) {
  constexpr int writers = 4;
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
  const std::regex line_form(stamp + R"( INFO: writer (\d) (first|second) ([a-z]+))");
  for (const bool all_at_once : {false, true}) {
    SCOPED_TRACE(all_at_once ? "all at once" : "one after another");
    temp_dir dir;
    int opened[2], go[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < writers; ++i) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // A program of its own: it opens the log, writes, says so, and ends when the test lets go.
        ::close(opened[0]);
        ::close(go[1]);
        logging::close();
        logging::stream.clear();
        logging::open(dir.path());
        const std::string payload(300, char('a' + i));
        logging::info() << "writer " << i << " first " << payload << logging::endl;
        char c = 'o';
        if (::write(opened[1], &c, 1) != 1) ::_exit(2);
        while (::read(go[0], &c, 1) > 0) {
        }
        logging::info() << "writer " << i << " second " << payload << logging::endl;
        ::_exit(logging::stream ? 0 : 1);
      }
      children.push_back(pid);
      char c;
      if (!all_at_once) {
        ASSERT_EQ(::read(opened[0], &c, 1), 1);
      }
    }
    ::close(opened[1]);
    for (int i = 0; all_at_once && i < writers; ++i) {
      char c;
      ASSERT_EQ(::read(opened[0], &c, 1), 1);
    }
    ::close(go[1]);  // every writer now writes its second line and ends
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::close(opened[0]);
    ::close(go[0]);

    const std::string text = test_support::read_file(dir.file("log.txt"));
    EXPECT_EQ(text.find('\0'), std::string::npos) << "NUL bytes";
    ASSERT_EQ(text.rfind(header, 0), 0u) << text;
    EXPECT_FALSE(test_support::exists(dir.file("log_prev.txt"))) << "a new log was started while one was in use";
    std::map<std::string, int> seen;  // "i first", "i second" -> position
    std::istringstream lines(text.substr(header.size()));
    std::string line;
    for (int at = 0; std::getline(lines, line); ++at) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, line_form)) << line;
      EXPECT_EQ(m[3].str(), std::string(300, char('a' + std::stoi(m[1].str()))));
      EXPECT_TRUE(seen.emplace(m[1].str() + " " + m[2].str(), at).second) << line;
    }
    ASSERT_EQ(seen.size(), 2u * writers) << text;
    for (int i = 0; i < writers; ++i)
      EXPECT_LT(seen[std::to_string(i) + " first"], seen[std::to_string(i) + " second"]);

    reopen_in(dir.path());
    logging::close();
    EXPECT_EQ(test_support::read_file(dir.file("log_prev.txt")), text);
    EXPECT_EQ(test_support::read_file(dir.file("log.txt")), header);
  }
}

// A new log keeps at most max_previous_log_bytes of the old one as log_prev.txt: its end, from the
// first line that begins inside it.
TEST(log, the_previous_log_keeps_a_bounded_end_from_a_line_start) {
  const std::size_t bound = logging::max_previous_log_bytes;
  const std::string line = std::string(63, 'x') + "\n";
  ASSERT_EQ(bound % line.size(), 0u);
  std::string lines;
  lines.reserve(bound);
  while (lines.size() < bound) lines += line;
  struct copy_case {
    const char* label;
    std::string old;
    std::string kept;
  };
  const copy_case cases[] = {
      {"as large as the bound", lines, lines},
      {"the cut right after a line", "first\n" + lines, lines},
      {"the cut inside a line", "z" + lines, lines.substr(line.size())},
      {"one line longer than the bound", std::string(bound + 10, 'y'), ""},
  };
  for (const copy_case& c : cases) {
    SCOPED_TRACE(c.label);
    temp_dir dir;
    ASSERT_TRUE(test_support::write_file(dir.file("log.txt"), c.old));
    reopen_in(dir.path());
    logging::close();
    const std::string kept = test_support::read_file(dir.file("log_prev.txt"));
    EXPECT_EQ(kept.size(), c.kept.size());
    EXPECT_TRUE(kept == c.kept);
    EXPECT_EQ(test_support::read_file(dir.file("log.txt")), header);
  }
}

// A log.txt that cannot be written leaves the run without a log, and standard error says so:
// whatever stands in its place (a link that loops or leads into a missing folder too), or a
// per-user folder that cannot be.
TEST(log, a_log_that_cannot_be_kept_is_named_on_standard_error) {
  struct place_case {
    const char* label;
    void (*make)(const temp_dir& dir);  // dir holds the per-user folder "kelvor3"
    const char* why;
  };
  const place_case cases[] = {
      {"folder", [](const temp_dir& d) { ::mkdir(d.file("kelvor3/log.txt").c_str(), 0700); }, "is not a regular file"},
      {"FIFO", [](const temp_dir& d) { ::mkfifo(d.file("kelvor3/log.txt").c_str(), 0600); }, "is not a regular file"},
      {"device", [](const temp_dir& d) { (void)::symlink("/dev/null", d.file("kelvor3/log.txt").c_str()); },
       "is not a regular file"},
      {"link into a missing folder", [](const temp_dir& d) { (void)::symlink(d.file("none/log.txt").c_str(), d.file("kelvor3/log.txt").c_str()); },
       "is not a regular file"},
      {"link to itself", [](const temp_dir& d) { (void)::symlink("log.txt", d.file("kelvor3/log.txt").c_str()); },
       "is not a regular file"},
      {"per-user folder is a file",
       [](const temp_dir& d) {
         ::rmdir(d.file("kelvor3").c_str());
         test_support::write_file(d.file("kelvor3"), "x");
       },
       "cannot be written (Not a directory)"},
  };
  for (const place_case& c : cases) {
    SCOPED_TRACE(c.label);
    temp_dir dir;
    ASSERT_EQ(::mkdir(dir.file("kelvor3").c_str(), 0700), 0);
    c.make(dir);
    std::ostringstream said;
    std::streambuf* const old = std::cerr.rdbuf(said.rdbuf());
    logging::close();
    logging::stream.clear();
    logging::open(dir.file("kelvor3"));
    std::cerr.rdbuf(old);
    EXPECT_TRUE(logging::stream.fail());
    logging::close();
    EXPECT_EQ(said.str(), '"' + dir.file("kelvor3/log.txt") + "\" " + c.why + ": this run keeps no log\n");
  }
}

// A log.txt that is a link to a file not made yet is followed: the file is made where the link
// leads and holds the log, the link stays, and standard error says nothing.
TEST(log, a_link_to_a_file_not_made_yet_gets_the_log) {
  struct link_case {
    const char* label;
    const char* target;  // as the link holds it, from the per-user folder
    const char* file;    // where that is, from the temporary folder
  };
  const link_case cases[] = {
      {"beside it", "kept.txt", "kelvor3/kept.txt"},
      {"in another folder", "../logs/log.txt", "logs/log.txt"},
  };
  for (const link_case& c : cases) {
    SCOPED_TRACE(c.label);
    temp_dir dir;
    ASSERT_EQ(::mkdir(dir.file("kelvor3").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("logs").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(c.target, dir.file("kelvor3/log.txt").c_str()), 0);
    std::ostringstream said;
    std::streambuf* const old = std::cerr.rdbuf(said.rdbuf());
    reopen_in(dir.file("kelvor3"));
    std::cerr.rdbuf(old);
    EXPECT_FALSE(logging::stream.fail());
    write_run_lines("1");
    logging::close();
    EXPECT_EQ(said.str(), "");
    const std::string text = test_support::read_file(dir.file(c.file));
    EXPECT_EQ(text.rfind(header, 0), 0u) << text;
    EXPECT_NE(text.find("INFO: run 1"), std::string::npos) << text;
    struct stat info;
    ASSERT_EQ(::lstat(dir.file("kelvor3/log.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
  }
}

}  // namespace
