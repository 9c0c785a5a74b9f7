#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "utils/build_info.hpp"

namespace {

using test_support::temp_dir;

// The usage text, line by line, with no line feed after the last line.
std::string usage() {
  const char* lines[] = {
      "Kelvorbatch 3.0.54",
      "Command-line arguments:",
      "",
      "-i          input filename. Can appear multiple times for merging objects from",
      "            multiple files into one scene.",
      "",
      "-o          output filename. If missed only generated textures are saved.",
      "",
      "-only       define only-substring. Objects which names contain this substring",
      "            will the only one to be included from AO generation. Can appear",
      "            multiple times.",
      "",
      "-skip       define skip-substring. Objects which names contain this substring",
      "            will be excluded from AO generation. Can appear multiple times.",
      "",
      "-overbright constant used to scale calculated AO.",
      "",
      "-gamma      set AO gamma-correction power. ",
      "            For example: \"-gamma 2.2\" sets power to (1/2.2).",
      "",
      "-hemiY      use only top hemisphere for AO calculation. Y axis is UP.",
      "",
      "-hemiZ      use only top hemisphere for AO calculation. Z axis is UP.",
      "",
      "-q          quality. Controls number of iterations.",
      "",
      "-width      width of generated AO texture.",
      "",
      "-height     height of generated AO texture.",
      "",
      "-msaa       anti-aliasing mode. 1, 2, 4 or 8.",
      "",
      "-unwrap     unwrap UV coordinates before AO texture baking.",
      "",
      "-vert       bake per-vertex AO.",
      "",
      "-eflood     maximum distance of edge flood post processing.",
      "",
      "-kvr        use saved object options preset from file.",
      "",
      "Example:",
      "kelvorbatch.exe -i i1.obj -i i2.obj -o o.obj -q 30 -width 1024 -height 1024",
      "or",
      "kelvorbatch.exe -i i1.obj -i i2.obj -o o.obj -kvr mypreset.kvr",
      "",
      "Press Enter to exit",
  };
  static_assert(sizeof(lines) / sizeof(lines[0]) == 46);
  std::string text;
  for (const char* line : lines) text += std::string(text.empty() ? "" : "\n") + line;
  return text;
}

const std::string program = KELVORBATCH_PATH;

test_support::process_result run_batch(const std::string& config_home, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_process(argv, {{"XDG_CONFIG_HOME", config_home}});
}

// The log after one run: header, empty line, then the start lines.
std::regex log_pattern(const std::vector<std::string>& args) {
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d INFO: )";
  std::string pattern = R"([^\n]*kelvor[^\n]*support@[^\n]*\n\n)";
  pattern += stamp + "kelvorbatch 3\\.0\\.54 " + utils::build_architecture() + "\n";
  pattern += stamp + "OS: \\d+\\.\\d+\\.\\d+ [^\n]*\n";
  pattern += stamp + "arg: " + program + "\n";
  for (const std::string& a : args) pattern += stamp + "arg: " + a + "\n";
  return std::regex(pattern);
}

TEST(batch_entry, no_arguments_prints_usage_and_logs_start) {
  temp_dir dir;
  const std::string config_home = dir.file("fresh/config");  // not there yet, nor its parent
  const auto run = run_batch(config_home);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, usage());
  EXPECT_EQ(run.err, "");

  const std::string folder = config_home + "/kelvor3";
  const std::string log = test_support::read_file(folder + "/log.txt");
  EXPECT_TRUE(std::regex_match(log, log_pattern({}))) << log;
  EXPECT_FALSE(test_support::exists(folder + "/log_prev.txt"));
  EXPECT_FALSE(test_support::exists(folder + "/config.info"));  // only kelvor writes it
}

TEST(batch_entry, second_run_keeps_first_log_as_previous) {
  temp_dir dir;
  const std::string folder = dir.file("kelvor3");
  ASSERT_EQ(run_batch(dir.path()).exit_code, 0);
  const std::string first = test_support::read_file(folder + "/log.txt");

  const std::vector<std::string> args{"-q", "30", "-kvr", dir.file("missing.kvr"), "-o"};
  const auto run = run_batch(dir.path(), args);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, usage());  // options without "-i" bake nothing
  EXPECT_EQ(test_support::read_file(folder + "/log_prev.txt"), first);
  const std::string second = test_support::read_file(folder + "/log.txt");
  EXPECT_TRUE(std::regex_match(second, log_pattern(args))) << second;
}

TEST(batch_entry, runs_starting_together_all_finish) {
  // Every start copies log.txt aside while the other starts rewrite it; a large log keeps the copies
  // and the rewrites overlapping.
  temp_dir dir;
  const std::string folder = dir.file("kelvor3");
  ASSERT_EQ(run_batch(dir.path()).exit_code, 0);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(test_support::write_file(folder + "/log.txt", std::string(32 << 20, 'x')));
    std::vector<std::thread> starts;
    std::vector<int> codes(12, -2);
    for (size_t i = 0; i < codes.size(); ++i) {
      starts.emplace_back([&, i] {
        codes[i] = test_support::run_process({program}, {{"XDG_CONFIG_HOME", dir.path()}}, "/dev/null", 60).exit_code;
      });
    }
    for (std::thread& t : starts) t.join();
    for (int code : codes) EXPECT_EQ(code, 0) << "round " << round;
  }
}

TEST(batch_entry, unusable_config_or_preset_is_no_error) {
  temp_dir dir;
  ASSERT_TRUE(test_support::write_file(dir.file("kelvor3"), "a file where the folder should be"));
  ASSERT_TRUE(test_support::write_file(dir.file("bad.kvr"), "<obj_info_provider><icosa"));
  const auto run = run_batch(dir.path(), {"-kvr", dir.file("bad.kvr")});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, usage());
}

// A number no setting can take, on the command line or in the preset, ends the run with the
// refusals alone: nothing is baked or written, not even the model's settings file.
TEST(batch_entry, values_no_setting_can_take_end_the_run_before_any_work) {
  struct refusal_case {
    std::vector<std::string> args;  // after "-i in.obj -o out.obj"
    std::string out;
  };
  const std::vector<refusal_case> cases = {
      {{"-gamma", "0", "-q", "-5"},
       "refusing -gamma \"0\": it takes a number greater than 0, such as 2.2\n"
       "refusing -q \"-5\": it takes a whole number from 1 to 100 (0 counts as 1, larger numbers as 100)\n"},
      {{"-kvr", "p.kvr"},
       "refusing the preset's overbright \"-1\": it takes a number of at least 0.01, such as 1.5\n"},
  };
  for (const refusal_case& c : cases) {
    temp_dir dir;
    ASSERT_EQ(::mkdir(dir.file("work").c_str(), 0755), 0);
    const std::string model = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\ng Plane\nf 1/1 2/2 3/3\n";
    ASSERT_TRUE(test_support::write_file(dir.file("work/in.obj"), model));
    ASSERT_TRUE(test_support::write_file(dir.file("work/p.kvr"),
                                         "<obj_info_provider><overbright>-1</overbright></obj_info_provider>"));
    std::vector<std::string> args = {program, "-i", "in.obj", "-o", "out.obj"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = test_support::run_process(args, {{"XDG_CONFIG_HOME", dir.file("home")}}, "/dev/null", 300,
                                               dir.file("work"));
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_EQ(run.out, c.out);
    for (const char* written : {"work/out.obj", "work/Plane.png", "home/kelvor3/in.obj.kelvor"})
      EXPECT_FALSE(test_support::exists(dir.file(written))) << written;
  }
}

TEST(batch_entry, no_home_folder_reports_and_exits_1) {
  const auto run = test_support::run_process({program}, {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("no per-user folder: neither XDG_CONFIG_HOME nor HOME is set"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("runtime_error"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Kelvorbatch 3.0.54"), std::string::npos);
}

}  // namespace
