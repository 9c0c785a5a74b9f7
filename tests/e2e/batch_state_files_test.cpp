// kelvorbatch against damaged per-user state files, an interrupted write of a large model, and
// names that do not fit in a file name or on a line: every run ends, writes what it announces
// and leaves nothing but its outputs behind.

#include <gtest/gtest.h>

#include <stb_image.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_env.hpp"
#include "support/cache_records.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::batch_env;
using test_support::names_in;
using test_support::process_result;
using test_support::temp_dir;

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A floor with UVs and a box standing on it, both textured, Y up.
const char* const floor_and_box =
    "g Floor\nv -2 0 2\nv 2 0 2\nv 2 0 -2\nv -2 0 -2\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n"
    "g Box\nv -0.5 0 0.5\nv 0.5 0 0.5\nv 0.5 1 0.5\nv -0.5 1 0.5\nv -0.5 0 -0.5\nv 0.5 0 -0.5\nv 0.5 1 -0.5\n"
    "v -0.5 1 -0.5\nvt 0.1 0.1\nvt 0.9 0.1\nvt 0.9 0.9\nvt 0.1 0.9\n"
    "f 5/5 6/6 7/7 8/8\nf 10/5 9/6 12/7 11/8\nf 6/5 10/6 11/7 7/8\nf 9/5 5/6 8/7 12/8\nf 8/5 7/6 11/7 12/8\n";

// State files damaged in ways that used to crash the run (nesting the property tree's
// destructor cannot descend) or hang it (a FIFO opened for reading or writing): the run goes on
// as without the file, bakes and writes its output, and names the file in a warning (on
// standard error for the log itself, which it then does not keep).
TEST(batch_state_files, damaged_state_files_neither_crash_nor_hang_a_run) {
  struct damage {
    const char* file;
    bool fifo;  // else 200000 nested blocks
  };
  const damage cases[] = {
      {"config.info", false}, {"t.obj.kelvor", false}, {"config.info", true},
      {"log.txt", true},      {"glsl_cache32.bin", true}, {"t.obj.kelvor", true},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(std::string(d.file) + (d.fifo ? " as a FIFO" : " nested 200000 levels"));
    batch_env env;
    ASSERT_TRUE(test_support::write_file(env.work.file("t.obj"), floor_and_box));
    const std::string path = env.config_file(d.file);
    if (d.fifo)
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      ASSERT_TRUE(test_support::write_file(path, repeated("a {\n", 200000)));

    const process_result r = env.run({"-i", "t.obj", "-o", "out.obj", "-q", "1", "-width", "128", "-height", "128"}, 60);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Generating texture AO for Box...\tOk\n"), std::string::npos) << r.out;
    EXPECT_FALSE(test_support::read_file(env.work.file("out.obj")).empty());
    EXPECT_TRUE(test_support::exists(env.work.file("Floor.png")));
    if (std::string(d.file) == "log.txt") {
      EXPECT_NE(r.err.find("\"" + path + "\" is not a regular file: this run keeps no log"), std::string::npos)
          << r.err;
    } else {
      const std::string why = d.fifo ? "not a regular file" : "damaged";
      EXPECT_NE(env.log().find("WARN: ignored \"" + path + "\": " + why), std::string::npos) << env.log();
    }
  }
}

// A preset that cannot be used, a DOCTYPE whose internal subset hides closing tags from a
// nesting check that does not skip it among them (the XML parser's recursion used to overflow
// the stack), is named in a warning on the console and in the log; the run goes on as without it,
// with the command line's options ("-vert" too).
TEST(batch_state_files, an_unusable_preset_is_named_and_the_run_goes_on_without_it) {
  struct preset_case {
    const char* label;
    enum { text, fifo, folder, none } kind;
    std::string content;
    const char* why;
  };
  const preset_case cases[] = {
      {"missing", preset_case::none, "", "not found"},
      {"FIFO", preset_case::fifo, "", "not a regular file"},
      {"folder", preset_case::folder, "", "not a regular file"},
      {"too deep", preset_case::text, "<obj_info_provider>" + repeated("<a>", 200000), "damaged (nested too deeply)"},
      {"too deep behind a DOCTYPE", preset_case::text,
       "<!DOCTYPE x [" + repeated("</a>", 300000) + "]>" + repeated("<a>", 300050), "damaged (nested too deeply)"},
      {"damaged", preset_case::text, "<obj_info_provider><icosa_segs>40</icosa", "damaged (line 1: "},
  };
  for (const preset_case& c : cases) {
    SCOPED_TRACE(c.label);
    batch_env env;
    ASSERT_TRUE(test_support::write_file(env.work.file("t.obj"), floor_and_box));
    const std::string path = env.work.file("p.kvr");
    if (c.kind == preset_case::text) {
      ASSERT_TRUE(test_support::write_file(path, c.content));
    } else if (c.kind == preset_case::fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (c.kind == preset_case::folder) {
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }

    const process_result r =
        env.run({"-i", "t.obj", "-o", "out.dae", "-q", "1", "-vert", "-kvr", path}, 60);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Generating per-vertex AO for Box...\tOk\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Quality [-q]:                    1\n"), std::string::npos) << r.out;
    const std::string warning = "ignored \"" + path + "\": " + c.why;
    const std::size_t at = r.out.find("WARNING: " + warning);
    EXPECT_NE(at, std::string::npos) << r.out;
    if (at != std::string::npos) {
      EXPECT_NE(r.out.find("; the command line's options stand\n", at), std::string::npos) << r.out;
    }
    EXPECT_NE(env.log().find("WARN: " + warning), std::string::npos) << env.log();
  }
}

// A config.info or model settings file that is damaged or over its bound (sparse files of 64 GiB,
// never read) is named in a warning, config.info on the console too, and the run goes on with the
// defaults: the damaged config.info's TGA choice is not taken, so the texture is a PNG.
TEST(batch_state_files, damaged_or_oversized_state_files_are_named) {
  struct damage {
    const char* file;
    const char* content;
    bool sparse;
    const char* why;
  };
  const damage cases[] = {
      {"config.info", "saving\n{\n    img_format 1\n", false, "damaged (line 4: "},
      {"config.info", "saving\n{\n    img_format 1\n}\n", true, "larger than 4 MiB"},
      {"t.obj.kelvor", "Box\n{\n    mode 2\n", false, "damaged (line 4: "},
      {"t.obj.kelvor", "Box\n{\n    mode 2\n}\n", true, "larger than 64 MiB"},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(std::string(d.file) + (d.sparse ? " over the bound" : " damaged"));
    batch_env env;
    ASSERT_TRUE(test_support::write_file(env.work.file("t.obj"), floor_and_box));
    const std::string path = env.config_file(d.file);
    ASSERT_TRUE(test_support::write_file(path, d.content));
    if (d.sparse) {
      ASSERT_EQ(::truncate(path.c_str(), off_t(64) << 30), 0);
    }
    const process_result r = env.run({"-i", "t.obj", "-q", "1", "-width", "128", "-height", "128"}, 60);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Generating texture AO for Box...\tOk\n"), std::string::npos) << r.out;
    EXPECT_TRUE(test_support::exists(env.work.file("Box.png")));
    const std::string warning = "ignored \"" + path + "\": " + d.why;
    EXPECT_NE(env.log().find("WARN: " + warning), std::string::npos) << env.log();
    if (std::string(d.file) == "config.info") {
      const std::size_t at = r.out.find("WARNING: " + warning);
      EXPECT_NE(at, std::string::npos) << r.out;
      EXPECT_NE(r.out.find("; defaults are used\n", at), std::string::npos) << r.out;
    }
  }
}

// A material library far larger than any (a sparse file of 64 GiB) is read no further than the
// bound and named in a warning on the console and in the log; a file of procfs named as a
// library is not read at all. The run bakes and writes as usual.
TEST(batch_state_files, a_material_library_over_the_bound_is_named_and_read_no_further) {
  batch_env env;
  ASSERT_TRUE(test_support::write_file(env.work.file("big.mtl"), "newmtl a\nmap_Kd Floor.png\n"));
  ASSERT_EQ(::truncate(env.work.file("big.mtl").c_str(), off_t(64) << 30), 0);
  ASSERT_TRUE(test_support::write_file(env.work.file("t.obj"),
                                       std::string("mtllib big.mtl\nmtllib /proc/self/pagemap\n") + floor_and_box));
  const process_result r = env.run({"-i", "t.obj", "-o", "out.obj", "-q", "1", "-width", "128", "-height", "128"}, 60);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Generating texture AO for Box...\tOk\n"), std::string::npos) << r.out;
  const std::string warning = "the material library \"big.mtl\" is larger than 4 MiB and is not read: outputs are "
                              "not checked against the textures it names";
  EXPECT_NE(r.out.find("WARNING: " + warning + "\n"), std::string::npos) << r.out;
  EXPECT_NE(env.log().find("WARN: " + warning + "\n"), std::string::npos) << env.log();
  EXPECT_EQ(r.out.find("pagemap"), std::string::npos) << r.out;
  EXPECT_FALSE(test_support::read_file(env.work.file("out.obj")).empty());
}

// Greyscale pixels of a PNG; empty when it cannot be read.
std::vector<unsigned char> png_pixels(const std::string& path) {
  int w = 0, h = 0, channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 1);
  if (!data) return {};
  std::vector<unsigned char> pixels(data, data + std::size_t(w) * h);
  stbi_image_free(data);
  return pixels;
}

int largest_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
  return largest;
}

// A program cache whose records carry each other's binaries (every record keeps its key field
// and takes the next one's buffer) bakes the same textures as a run without it, and is rebuilt,
// so the run after it bakes them right from the cache.
TEST(batch_state_files, a_cache_of_exchanged_binaries_is_rebuilt_and_bakes_right) {
  batch_env env;
  ASSERT_TRUE(test_support::write_file(env.work.file("t.obj"), floor_and_box));
  const std::vector<std::string> args = {"-i", "t.obj", "-q", "3", "-width", "128", "-height", "128"};
  const auto bake = [&] {
    const process_result r = env.run(args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return std::make_pair(png_pixels(env.work.file("Floor.png")), png_pixels(env.work.file("Box.png")));
  };
  const auto first = bake();
  ASSERT_FALSE(first.first.empty());
  ASSERT_FALSE(first.second.empty());

  const std::vector<test_support::cache_record> records =
      test_support::cache_records(test_support::read_file(env.config_file("glsl_cache32.bin")));
  ASSERT_GE(records.size(), 2u) << "the driver keeps no binaries";
  std::vector<std::pair<unsigned, std::string>> exchanged;
  for (std::size_t i = 0; i < records.size(); ++i)
    exchanged.emplace_back(records[i].key_field, records[(i + 1) % records.size()].payload);
  const std::string damaged = test_support::cache_file_bytes(exchanged);
  ASSERT_TRUE(test_support::write_file(env.config_file("glsl_cache32.bin"), damaged));

  const auto second = bake();
  EXPECT_LE(largest_difference(second.first, first.first), 1);
  EXPECT_LE(largest_difference(second.second, first.second), 1);
  const std::string rebuilt = test_support::read_file(env.config_file("glsl_cache32.bin"));
  EXPECT_TRUE(rebuilt != damaged) << "the cache was not rewritten";
  EXPECT_EQ(test_support::cache_records(rebuilt).size(), records.size());

  const auto third = bake();
  EXPECT_LE(largest_difference(third.first, first.first), 1);
  EXPECT_LE(largest_difference(third.second, first.second), 1);
  EXPECT_TRUE(test_support::read_file(env.config_file("glsl_cache32.bin")) == rebuilt) << "compiled again";
}

// Writes an OBJ of one object Grid: n x n vertices `spacing` apart in the y = 0 plane, with UVs
// spanning it when with_uvs.
void write_grid(const std::string& path, int n, double spacing, bool with_uvs) {
  std::ofstream grid(path);
  grid << "g Grid\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      grid << "v " << i * spacing << " 0 " << j * spacing << "\n";
      if (with_uvs) grid << "vt " << i / double(n) << " " << j / double(n) << "\n";
    }
  const auto corner = [&](int a) { return with_uvs ? std::to_string(a) + "/" + std::to_string(a) : std::to_string(a); };
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      const int a = j * n + i + 1;
      grid << "f " << corner(a) << " " << corner(a + 1) << " " << corner(a + n + 1) << " " << corner(a + n) << "\n";
    }
}

// Starts kelvorbatch with `args` in `cwd` without waiting; standard output and error go nowhere.
pid_t start_batch(const batch_env& env, std::vector<std::string> args) {
  args.insert(args.begin(), KELVORBATCH_PATH);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", env.home.path().c_str(), 1);
    ::setenv("HOME", env.home.path().c_str(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(env.work.path().c_str()) != 0) ::_exit(127);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits until SIGSTOP has taken effect on process pid (not merely been sent), or it has ended.
void wait_until_stopped(pid_t pid) {
  for (;;) {
    const std::string stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 'Z';
    if (state == 'T' || state == 'Z' || state == 'X') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Whether process pid holds a file open in `folder` that has grown past `bytes` and is not yet in
// place under one of the names in `done`: a model being written there (named or unnamed, the
// descriptor shows its folder either way). A file already renamed into place is written.
bool writing_in(pid_t pid, const std::string& folder, off_t bytes, const std::set<std::string>& done) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  bool found = false;
  if (DIR* d = ::opendir(fds.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string fd = fds + "/" + e->d_name;
      char target[4096];
      const ssize_t n = ::readlink(fd.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      const std::string path(target, std::size_t(n));
      if (path.rfind(folder + "/", 0) != 0 || done.count(path.substr(folder.size() + 1))) continue;
      struct stat info;
      if (::stat(fd.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > bytes) found = true;
    }
    ::closedir(d);
  }
  return found;
}

// SIGINT or SIGTERM while kelvorbatch writes a large model ends it by that signal and leaves the
// old output as it was, and no other file. The run is stopped while the model is seen being
// written, so the signal surely falls inside the write; a run that finished its write before
// it could be stopped is tried again.
TEST(batch_state_files, an_interrupted_write_leaves_only_the_old_output) {
  batch_env env;
  write_grid(env.work.file("grid.obj"), 400, 0.01, false);
  const std::string out = env.work.file("out");
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);

  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number == SIGINT ? "SIGINT" : "SIGTERM");
    ASSERT_TRUE(test_support::write_file(out + "/t.obj", "old model"));
    ASSERT_TRUE(test_support::write_file(out + "/t.mtl", "old library"));
    bool interrupted = false;
    for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
      const pid_t pid = start_batch(env, {"-i", "grid.obj", "-o", "out/t.obj", "-vert", "-q", "1"});
      ASSERT_GT(pid, 0);
      int status = 0;
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up) {
        const std::set<std::string> outputs = {"t.obj", "t.mtl"};
        if (!writing_in(pid, out, 1 << 20, outputs)) continue;
        ::kill(pid, SIGSTOP);
        wait_until_stopped(pid);
        interrupted = writing_in(pid, out, 1 << 20, outputs);
        if (interrupted) ::kill(pid, signal_number);
        ::kill(pid, SIGCONT);
        break;
      }
      if (::waitpid(pid, &status, 0) != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
      if (interrupted) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
      } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      }
    }
    ASSERT_TRUE(interrupted) << "the write was never caught under way";
    EXPECT_EQ(names_in(out), (std::set<std::string>{"t.mtl", "t.obj"}));
    EXPECT_EQ(test_support::read_file(out + "/t.obj"), "old model");
  }
}

// Under a file-size limit ("ulimit -f 8", SIGXFSZ at its default action) a texture or model that
// outgrows it is not written: the run names the file and the reason and ends with exit code 1,
// the old file stays whole and no other file is left. The limit holds from the start, when the
// log of the run before, larger than the limit, is copied aside.
TEST(batch_state_files, writes_past_the_file_size_limit_fail_with_their_reason) {
  batch_env env;
  write_grid(env.work.file("grid.obj"), 60, 0.1, true);
  const std::string out = env.work.file("out");
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  struct limit_case {
    std::vector<std::string> args;         // after "-i grid.obj -q 1"
    std::vector<std::string> old_files;    // in out/, each holding "old <name>" before the run
    std::string failure;
  };
  const std::vector<limit_case> cases = {
      {{"-o", "out/g.hdr", "-width", "512", "-height", "512"},
       {"g.hdr"},
       "Failed to write \"out/g.hdr\": cannot write the file: File too large\n"},
      {{"-vert", "-o", "out/m.obj"}, {"m.obj", "m.mtl"},
       "Failed to write \"out/m.obj\": cannot write the files: File too large\n"},
      {{"-vert", "-o", "out/m.fbx"}, {"m.fbx"}, "Failed to write \"out/m.fbx\": cannot write the file: File too large\n"},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.failure);
    for (const std::string& name : names_in(out)) ::unlink((out + "/" + name).c_str());
    for (const std::string& name : c.old_files) ASSERT_TRUE(test_support::write_file(out + "/" + name, "old " + name));
    ASSERT_TRUE(test_support::write_file(env.config_file("log.txt"), std::string(16 * 1024, '.')));
    std::vector<std::string> args = {KELVORBATCH_PATH, "-i", "grid.obj", "-q", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const process_result r = test_support::run_process(
        args, {{"XDG_CONFIG_HOME", env.home.path()}, {"HOME", env.home.path()}}, "/dev/null", 300, env.work.path(),
        8 * 1024);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.failure), std::string::npos) << r.out;
    EXPECT_EQ(names_in(out), std::set<std::string>(c.old_files.begin(), c.old_files.end()));
    for (const std::string& name : c.old_files) EXPECT_EQ(test_support::read_file(out + "/" + name), "old " + name);
  }
}

// Object names that are dots alone or hold control characters, and an output path with a line
// break, still give plain texture files and an OBJ whose lines are whole.
TEST(batch_state_files, awkward_names_give_plain_files_and_whole_lines) {
  batch_env env;
  std::string model;
  for (const char* name : {".", "..", "..."}) {
    model += std::string("g ") + name + "\nv 0 0 0\nv 1 0 0\nv 0 0 -1\nvt 0 0\nvt 1 0\nvt 0 1\nf -3/-3 -2/-2 -1/-1\n";
  }
  ASSERT_TRUE(test_support::write_file(env.work.file("dots.obj"), model));
  ASSERT_EQ(::mkdir(env.work.file("out").c_str(), 0755), 0);
  const process_result r =
      env.run({"-i", "dots.obj", "-o", "out/two\nlines.obj", "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(names_in(env.work.file("out")),
            (std::set<std::string>{"-.png", "--.png", "---.png", "two\nlines.obj", "two-lines.mtl"}));
  const std::string obj = test_support::read_file(env.work.file("out/two\nlines.obj"));
  EXPECT_NE(obj.find("\r\nmtllib two-lines.mtl\r\n"), std::string::npos) << obj;
  const std::string library = test_support::read_file(env.work.file("out/two-lines.mtl"));
  for (const char* texture : {"-.png", "--.png", "---.png"})
    EXPECT_NE(library.find(std::string("\r\nmap_Kd ") + texture + "\r\n"), std::string::npos) << library;
}

// An object with a non-finite texture coordinate is left out at load with a warning, like one
// with a non-finite position: nothing non-finite is baked or written.
TEST(batch_state_files, objects_with_non_finite_uvs_are_skipped_with_a_warning) {
  batch_env env;
  const std::string bad = "g Bad\nv 3 0 0\nv 4 0 0\nv 4 0 -1\nvt nan 0\nvt 1 0\nvt 1 inf\nf -3/-3 -2/-2 -1/-1\n";
  ASSERT_TRUE(test_support::write_file(env.work.file("scene.obj"), std::string(floor_and_box) + bad));
  const process_result r = env.run({"-i", "scene.obj", "-o", "out.obj", "-q", "1", "-width", "128", "-height", "128"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Bad"), std::string::npos) << r.out;
  EXPECT_NE(env.log().find("Skipped object \"Bad\" of scene.obj: non-finite texture coordinate"), std::string::npos)
      << env.log();
  const std::string obj = test_support::read_file(env.work.file("out.obj"));
  ASSERT_FALSE(obj.empty());
  EXPECT_EQ(obj.find("nan"), std::string::npos) << obj;
  EXPECT_EQ(obj.find("inf"), std::string::npos) << obj;
  EXPECT_FALSE(test_support::exists(env.work.file("Bad.png")));
}

}  // namespace
