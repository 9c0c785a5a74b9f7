// kelvorbatch baking in worker processes against kelvorbatch held to one processor (every bake in
// the one process): the same standard output, texture files, exported model and settings file,
// byte for byte; a split object within float rounding; workers killed while baking.
// Only the child is held to processors (taskset); the program itself never pins.

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb_image.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::process_result;
using test_support::temp_dir;

// A Z-up OBJ group: a w x d plane at height z cut into n x n quads, UVs over the square from 0
// to uv_size unless without_uvs.
void plane(std::ostringstream& s, const std::string& name, float x0, float y0, float w, float d, float z, int n,
           bool without_uvs = false, float uv_size = 1.0f) {
  s << "g " << name << "\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      // A gentle wave, so the plane shades itself.
      const float h = z + 0.3f * std::sin(float(i) * 0.7f) * std::cos(float(j) * 0.5f) * (n > 4 ? 1.0f : 0.0f);
      s << "v " << x0 + w * i / n << " " << y0 + d * j / n << " " << h << "\n";
    }
  if (!without_uvs)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) s << "vt " << uv_size * float(i) / n << " " << uv_size * float(j) / n << "\n";
  const int count = (n + 1) * (n + 1);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = -count + j * (n + 1) + i;  // relative indices into this group's vertices
      const int c[4] = {a, a + 1, a + n + 2, a + n + 1};
      s << "f";
      for (int k : c) {
        s << " " << k;
        if (!without_uvs) s << "/" << k;
      }
      s << "\n";
    }
}

// Six objects shadowing each other: a floor of floor_cuts x floor_cuts quads, three raised tiles
// over it, a roof facing down and a tile without UVs (baked per vertex).
std::string scene_obj(int floor_cuts = 8) {
  std::ostringstream s;
  plane(s, "floor", -4, -4, 8, 8, 0, floor_cuts);
  plane(s, "tile_a", -3, -3, 2, 2, 0.5f, 2);
  plane(s, "tile_b", 1, -3, 2, 2, 1.0f, 2);
  plane(s, "tile_c", -1, 1, 2, 2, 0.25f, 2);
  s << "g roof\nv -2 -2 3\nv -2 2 3\nv 2 2 3\nv 2 -2 3\nvt 0 0\nvt 0 1\nvt 1 1\nvt 1 0\nf -4/-4 -3/-3 -2/-2 -1/-1\n";
  plane(s, "bare", 2, 2, 1, 1, 0.75f, 6, true);
  return s.str();
}

// The processors of this test's affinity set, as a taskset list of at most `count` of them.
std::string processor_list(unsigned count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "," + std::to_string(cpu).
    if (!list.empty()) list += ',';
    list += std::to_string(cpu);
    --count;
  }
  return list;
}

unsigned processors_usable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  ::sched_getaffinity(0, sizeof set, &set);
  return static_cast<unsigned>(CPU_COUNT(&set));
}

struct run_output {
  process_result result;
  std::map<std::string, std::string> files;  // out/ and the settings file, by name
  std::string log;
};

// One run in folders of its own, held to `processors` processors.
run_output run(const std::string& model, const std::vector<std::string>& options, unsigned processors) {
  temp_dir home, work;
  ::mkdir(home.file("kelvor3").c_str(), 0755);
  // HDR textures (float) and per-vertex AO in the U coordinate, which OBJ can hold.
  test_support::write_file(home.path() + "/kelvor3/config.info", "saving\n{\n img_format 2\n v_ao_format 1\n}\n");
  test_support::write_file(work.file("scene.obj"), model);
  std::vector<std::string> args = {"/usr/bin/taskset", "-c", processor_list(processors), KELVORBATCH_PATH};
  for (const char* a : {"-i", "scene.obj", "-o", "out/scene.obj", "-q", "4", "-width", "128", "-height", "128"})
    args.push_back(a);
  args.insert(args.end(), options.begin(), options.end());
  run_output out;
  out.result = test_support::run_process(args, {{"XDG_CONFIG_HOME", home.path()}, {"HOME", home.path()}},
                                         "/dev/null", 300, work.path());
  namespace fs = boost::filesystem;
  boost::system::error_code ec;
  for (fs::directory_iterator it(work.file("out"), ec), end; !ec && it != end; it.increment(ec))
    out.files[it->path().filename().string()] = test_support::read_file(it->path().string());
  out.files["settings"] = test_support::read_file(home.path() + "/kelvor3/scene.obj.kelvor");
  out.log = test_support::read_file(home.path() + "/kelvor3/log.txt");
  return out;
}

// The "vt" U values of an OBJ text, in order (per-vertex AO in the U coordinate).
std::vector<float> obj_u_values(const std::string& obj) {
  std::vector<float> u;
  std::istringstream in(obj);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("vt ", 0) == 0) u.push_back(std::stof(line.substr(3)));
  return u;
}

std::vector<float> hdr_values(const std::string& bytes) {
  int w = 0, h = 0, n = 0;
  float* data = stbi_loadf_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                       &w, &h, &n, 1);
  std::vector<float> values;
  if (data) values.assign(data, data + w * h);
  stbi_image_free(data);
  return values;
}

TEST(batch_workers, several_objects_at_once_give_the_one_process_run_byte_for_byte) {
  ASSERT_GE(processors_usable(), 2u) << "this test needs two processors to bake side by side";
  const std::string model = scene_obj();
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"-vert"}, std::vector<std::string>{"-msaa", "4"}}) {
    SCOPED_TRACE(options.empty() ? "texture" : options[0]);
    const run_output one = run(model, options, 1);
    const run_output many = run(model, options, 3);
    ASSERT_EQ(one.result.exit_code, 0) << one.result.out;
    ASSERT_EQ(many.result.exit_code, 0) << many.result.out;
    EXPECT_EQ(one.log.find("worker processes"), std::string::npos) << one.log;
    EXPECT_NE(many.log.find("baking on " + std::to_string(std::min(3u, processors_usable())) + " worker processes"),
              std::string::npos)
        << many.log;
    EXPECT_EQ(many.result.out, one.result.out);

    // Every object's lines, in object order, each with its "Ok".
    const bool vert = !options.empty() && options[0] == "-vert";
    std::string expected_lines;
    for (const char* name : {"floor", "tile_a", "tile_b", "tile_c", "roof"})
      expected_lines += std::string("Generating ") + (vert ? "per-vertex" : "texture") + " AO for " + name + "...\tOk\n";
    expected_lines += "Generating per-vertex AO for bare...\tOk\n";
    EXPECT_NE(many.result.out.find(expected_lines), std::string::npos) << many.result.out;

    ASSERT_EQ(many.files.size(), one.files.size());
    EXPECT_EQ(many.files.size(), vert ? 3u : 8u) << "textures, model, material library, settings";
    for (const auto& [name, bytes] : one.files) {
      ASSERT_TRUE(many.files.count(name)) << name;
      EXPECT_FALSE(bytes.empty()) << name;
      EXPECT_TRUE(many.files.at(name) == bytes) << name << " differs";
    }
  }
}

}  // namespace

namespace {

// The largest difference between two value lists, relative to the largest value; 1 when their
// sizes differ or they are empty.
double largest_relative_difference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size() || a.empty()) return 1.0;
  double largest = 0, top = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    largest = std::max(largest, std::fabs(double(a[i]) - double(b[i])));
    top = std::max(top, std::fabs(double(a[i])));
  }
  return top > 0 ? largest / top : largest;
}

TEST(batch_workers, an_object_split_among_the_workers_equals_the_one_process_bake_within_rounding) {
  ASSERT_GE(processors_usable(), 2u) << "this test needs two processors to bake side by side";
  // One object of 7,200 triangles: with 642 directions worth four shares, so every worker gets one.
  std::ostringstream s;
  plane(s, "terrain", -4, -4, 8, 8, 0, 60);
  const std::string model = s.str();
  const std::string workers = std::to_string(std::min(3u, processors_usable()));
  for (const bool vert : {false, true}) {
    SCOPED_TRACE(vert ? "per vertex" : "texture");
    std::vector<std::string> options = {"-q", "8"};
    if (vert) options.push_back("-vert");
    const run_output one = run(model, options, 1);
    const run_output many = run(model, options, 3);
    ASSERT_EQ(one.result.exit_code, 0) << one.result.out;
    ASSERT_EQ(many.result.exit_code, 0) << many.result.out;
    EXPECT_NE(many.log.find("baking on " + workers + " worker processes"), std::string::npos) << many.log;
    EXPECT_EQ(many.result.out, one.result.out);
    EXPECT_EQ(many.files.at("settings"), one.files.at("settings"));
    double difference = 0;
    if (vert) {
      const std::vector<float> a = obj_u_values(one.files.at("scene.obj"));
      const std::vector<float> b = obj_u_values(many.files.at("scene.obj"));
      ASSERT_EQ(a.size(), 61u * 61u);
      difference = largest_relative_difference(a, b);
      EXPECT_LT(difference, 1e-5);  // written with six significant digits
    } else {
      const std::vector<float> a = hdr_values(one.files.at("terrain.hdr"));
      const std::vector<float> b = hdr_values(many.files.at("terrain.hdr"));
      ASSERT_EQ(a.size(), 128u * 128u);
      difference = largest_relative_difference(a, b);
      EXPECT_LT(difference, 1.0 / 128);  // RGBE keeps 8 bits of mantissa
    }
    std::cout << "largest relative difference, " << (vert ? "per vertex: " : "texture: ") << difference << "\n";
  }
}

TEST(batch_workers, the_last_objects_of_a_scene_split_among_the_workers_stay_within_rounding) {
  ASSERT_GE(processors_usable(), 2u) << "this test needs two processors to bake side by side";
  // A floor of 7,200 triangles and 642 directions: bakes are worth splitting, and the objects at
  // the end of the run are split, as less and less work is left.
  const run_output one = run(scene_obj(60), {"-q", "8"}, 1);
  const run_output many = run(scene_obj(60), {"-q", "8"}, 3);
  ASSERT_EQ(one.result.exit_code, 0) << one.result.out;
  ASSERT_EQ(many.result.exit_code, 0) << many.result.out;
  EXPECT_NE(many.log.find("worker processes"), std::string::npos) << many.log;
  EXPECT_EQ(many.result.out, one.result.out);
  EXPECT_EQ(many.files.at("settings"), one.files.at("settings"));
  for (const char* name : {"floor.hdr", "tile_a.hdr", "tile_b.hdr", "tile_c.hdr", "roof.hdr"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(one.files.count(name) && many.files.count(name));
    EXPECT_LT(largest_relative_difference(hdr_values(one.files.at(name)), hdr_values(many.files.at(name))), 1.0 / 128);
  }
  const std::vector<float> a = obj_u_values(one.files.at("scene.obj"));
  ASSERT_FALSE(a.empty());
  EXPECT_LT(largest_relative_difference(a, obj_u_values(many.files.at("scene.obj"))), 1e-5);
}

// Starts kelvorbatch held to `processors` processors with standard output into out_path.
pid_t start_batch(const std::vector<std::string>& options, unsigned processors, const std::string& home,
                  const std::string& work, const std::string& out_path) {
  std::vector<std::string> args = {"/usr/bin/taskset", "-c", processor_list(processors), KELVORBATCH_PATH};
  args.insert(args.end(), options.begin(), options.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    if (::chdir(work.c_str()) != 0) ::_exit(127);
    std::FILE* in = std::freopen("/dev/null", "r", stdin);
    std::FILE* out = std::freopen(out_path.c_str(), "w", stdout);
    if (!in || !out) ::_exit(127);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The children of process pid.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> found;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child;
  while (in >> child) found.push_back(child);
  return found;
}

TEST(batch_workers, workers_killed_while_baking_fail_their_objects_and_the_others_are_written) {
  ASSERT_GE(processors_usable(), 3u) << "this test needs three processors to bake side by side";
  // A quick first object (its UVs cover a few texels), then heavier ones (over the whole texture):
  // when the first is done, the workers still bake the next two.
  std::ostringstream s;
  plane(s, "first", 6, 6, 1, 1, 0, 1, false, 1.0f / 64);
  const std::vector<std::string> names = {"first", "heavy_1", "heavy_2", "heavy_3", "heavy_4", "heavy_5"};
  for (int i = 1; i <= 5; ++i) plane(s, names[i], -4 + 1.5f * i, -4, 1.5f, 8, 0.2f * i, 8);
  temp_dir home, work;
  ::mkdir((home.path() + "/kelvor3").c_str(), 0755);
  test_support::write_file(work.file("scene.obj"), s.str());
  const std::string out_path = work.file("stdout.txt");
  // The main process and its children: taskset execs kelvorbatch in place.
  const pid_t pid = start_batch({"-i", "scene.obj", "-o", "out/scene.obj", "-q", "8", "-width", "512", "-height",
                                 "512"},
                                3, home.path(), work.path(), out_path);
  ASSERT_GT(pid, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::vector<pid_t> killed;
  while (std::chrono::steady_clock::now() < give_up) {
    if (test_support::read_file(out_path).find("Generating texture AO for first...\tOk\n") != std::string::npos) {
      killed = children_of(pid);
      for (pid_t child : killed) ::kill(child, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(killed.size(), 3u);
  int status = -1;
  // Never a hang: the run ends on its own, baking what is left itself.
  pid_t ended = 0;
  while (std::chrono::steady_clock::now() < give_up && (ended = ::waitpid(pid, &status, WNOHANG)) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "kelvorbatch did not end";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string out = test_support::read_file(out_path);
  const std::string lost = "the worker process baking it ended without an answer (signal 9)\n";
  // The workers were killed while they baked the objects after the first; on a loaded machine one
  // of those may have answered before the kill, but not all of them.
  EXPECT_NE(out.find("...\t" + lost), std::string::npos) << out;
  unsigned written = 0;
  for (const std::string& name : names) {
    const std::string ok = "Generating texture AO for " + name + "...\tOk\n";
    const std::string failed = "Generating texture AO for " + name + "...\t" + lost;
    const bool was_ok = out.find(ok) != std::string::npos;
    EXPECT_TRUE(was_ok || out.find(failed) != std::string::npos) << name << "\n" << out;
    struct stat st{};
    const bool file = ::stat(work.file("out/" + name + ".png").c_str(), &st) == 0 && st.st_size > 0;
    EXPECT_EQ(file, was_ok) << name;
    written += was_ok;
  }
  EXPECT_GE(written, 3u) << "the first, and the last two baked in the run itself";
  struct stat st{};
  EXPECT_EQ(::stat(work.file("out/scene.obj").c_str(), &st), 0) << "the model is still written";
  EXPECT_NE(test_support::read_file(home.path() + "/kelvor3/log.txt").find("Failed to create ostrel:"),
            std::string::npos);
  // Every worker was reaped by the run.
  for (pid_t child : killed) EXPECT_NE(::kill(child, 0), 0) << child;
}

}  // namespace
