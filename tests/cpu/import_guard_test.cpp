// The guard around Assimp imports: a helper process that hangs, allocates without end, crashes or
// floods is stopped within its limit and leaves nothing behind; hostile model files fail fast with
// their reason; the records cross the process boundary whole, and damaged bytes are refused.

#include <gtest/gtest.h>

#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kelvor3/app/model_save.hpp"
#include "kelvor3/formats/assimp_reader.hpp"
#include "kelvor3/formats/assimp_record_stream.hpp"
#include "kelvor3/formats/import_header_check.hpp"
#include "kelvor3/formats/import_limits.hpp"
#include "kelvor3/scene/scene.hpp"
#include "support/log_capture.hpp"
#include "support/model_texts.hpp"
#include "support/temp_dir.hpp"
#include "utils/child_limits.hpp"
#include "utils/child_process.hpp"
#include "utils/reason_text.hpp"

extern char** environ;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator ends a process whose memory runs out with its own report.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

constexpr std::uint64_t mib = 1ull << 20;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// True when this process has no child left, running or unreaped.
bool no_child_left()
{
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// True once process pid is gone or a zombie (not ours to reap), waiting up to ten seconds.
bool stops_running(pid_t pid)
{
    for (int i = 0; i < 1000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string fields;
        if (!std::getline(stat, fields))
            return true;
        const std::size_t end_of_name = fields.rfind(')');
        if (end_of_name != std::string::npos && fields.compare(end_of_name, 4, ") Z ") == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The probe's arguments after its path: mode, this process, its memory and its processor time.
std::vector<std::string> probe_args(const std::string& mode, std::uint64_t memory, unsigned seconds)
{
    return {mode, std::to_string(::getpid()), std::to_string(memory), std::to_string(seconds)};
}

// The probe under the guard: `seconds` of idle and of processor time, wall_seconds in all.
utils::child_run run_probe(const std::string& mode, std::uint64_t memory, unsigned seconds, std::size_t max_output,
                           unsigned wall_seconds = 600)
{
    return utils::run_child(GUARD_PROBE_PATH, probe_args(mode, memory, seconds), {seconds, wall_seconds}, max_output);
}

// A processor this process may run on (the first of its affinity set).
int some_allowed_processor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                return cpu;
    return 0;
}

constexpr const char* taskset_path = "/usr/bin/taskset";

// Probes that keep one processor busy, bound to it by taskset (this process stays unbound); killed
// and reaped when the owner goes. Each has a processor-time limit and ends with this process too.
struct busy_processor
{
    std::vector<pid_t> loops;

    busy_processor(int cpu, int count)
    {
        std::vector<std::string> args = {taskset_path, "-c", std::to_string(cpu), GUARD_PROBE_PATH};
        for (const std::string& a : probe_args("spin", 256 * mib, 600))
            args.push_back(a);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (int i = 0; i < count; ++i) {
            pid_t pid = -1;
            if (::posix_spawn(&pid, taskset_path, nullptr, nullptr, argv.data(), environ) == 0)
                loops.push_back(pid);
        }
    }
    ~busy_processor()
    {
        for (pid_t pid : loops)
            ::kill(pid, SIGKILL);
        for (pid_t pid : loops)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    busy_processor(const busy_processor&) = delete;
    busy_processor& operator=(const busy_processor&) = delete;
};

std::vector<kelvor3::fbx_mesh_record> sample_records()
{
    std::vector<kelvor3::fbx_mesh_record> records(3);
    kelvor3::fbx_mesh_record& quad = records[0];
    quad.name = "Quad \"one\"";
    quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.position_indices = {0, 1, 2, 3};
    quad.normals = {{0, 0, 1}};
    quad.normal_indices = {0, 0, 0, 0};
    quad.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    quad.uv_indices = {0, 1, 2, 3};
    quad.polygons = {{4, -1}};
    quad.transform = {{0.5f, 0.5f, 0.5f, 0.5f}, {1, 2, 3}};
    records[1].name = ""; // a nameless node with no polygon
    kelvor3::fbx_mesh_record& tri = records[2];
    tri.name = "tri";
    tri.positions = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    tri.position_indices = {0, 1, 2};
    tri.polygons = {{3, -1}};
    return records;
}

void expect_same(const kelvor3::fbx_mesh_record& a, const kelvor3::fbx_mesh_record& b)
{
    auto bytes = [](const auto& v) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
    };
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(bytes(a.positions), bytes(b.positions));
    EXPECT_EQ(a.position_indices, b.position_indices);
    EXPECT_EQ(bytes(a.normals), bytes(b.normals));
    EXPECT_EQ(a.normal_indices, b.normal_indices);
    EXPECT_EQ(a.uvs, b.uvs);
    EXPECT_EQ(a.uv_indices, b.uv_indices);
    EXPECT_EQ(bytes(a.polygons), bytes(b.polygons));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a.transform), sizeof a.transform),
              std::string(reinterpret_cast<const char*>(&b.transform), sizeof b.transform));
}

} // namespace

TEST(import_guard, limits_grow_with_the_file_and_stay_under_half_the_machine)
{
    struct limits_case
    {
        std::uint64_t file_bytes, machine_bytes, memory_bytes;
        unsigned seconds, wall_seconds;
    };
    const std::uint64_t gib = 1024 * mib;
    const std::vector<limits_case> cases = {
        {0, 16 * gib, gib, 20, 1200},
        {44, 16 * gib, gib + 64 * 44, 22, 1320},
        {100 * mib, 64 * gib, gib + 6400 * mib, 220, 13200},
        {100 * mib, 8 * gib, 4 * gib, 220, 13200}, // half the machine at most
        {10 * mib, gib, gib / 2, 40, 2400},        // a small machine lowers even the floor
        {~0ull, 0, gib + (64ull << 50), 1u << 30, 1u << 30}, // nothing overflows; 0: the machine's size is unknown
    };
    for (const limits_case& c : cases) {
        SCOPED_TRACE(c.file_bytes);
        const kelvor3::import_limits l = kelvor3::import_limits_for(c.file_bytes, c.machine_bytes);
        EXPECT_EQ(l.memory_bytes, c.memory_bytes);
        EXPECT_EQ(l.seconds, c.seconds);
        EXPECT_EQ(l.wall_seconds, c.wall_seconds);
    }
}

// Each misbehaving child is stopped by the limit meant for it, well within the time limit except
// when the time limit is the one it passes; afterwards no child of this process is left.
TEST(import_guard, misbehaving_child_is_stopped_within_its_limit_and_reaped)
{
    struct probe_case
    {
        const char* mode;
        unsigned seconds;
        utils::child_end end;
        int code; // -1: any
        std::function<void(const utils::child_run&)> check;
    };
    const std::vector<probe_case> cases = {
        {"echo", 30, utils::child_end::exited, 0,
         [](const utils::child_run& r) { EXPECT_EQ(r.output, "records"); }},
        {"hang", 2, utils::child_end::timed_out, -1,
         [](const utils::child_run& r) { EXPECT_EQ(r.output, "started"); }},
        {"grow", 30, utils::child_end::exited, sanitized ? -1 : utils::child_out_of_memory_exit, nullptr},
        {"crash", 30, utils::child_end::signalled, SIGABRT, nullptr},
        {"flood", 30, utils::child_end::output_too_large, -1,
         [](const utils::child_run& r) { EXPECT_LE(r.output.size(), 4 * mib); }},
    };
    for (const probe_case& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto start = std::chrono::steady_clock::now();
        const utils::child_run run = run_probe(c.mode, 256 * mib, c.seconds, 4 * mib);
        const double took = seconds_since(start);
        EXPECT_EQ(int(run.end), int(c.end));
        if (c.code != -1) {
            EXPECT_EQ(run.code, c.code);
        }
        if (c.end == utils::child_end::timed_out) {
            EXPECT_GE(took, c.seconds - 0.1);
        } else {
            EXPECT_LT(took, c.seconds - 5); // its own limit stopped it, not the clock
        }
        EXPECT_LT(took, c.seconds + 10);
        if (c.check)
            c.check(run);
        EXPECT_TRUE(no_child_left());
    }
}

// The whole process group goes: a grandchild the helper left behind does not outlive the run.
TEST(import_guard, grandchild_of_a_hanging_child_is_killed_too)
{
    const utils::child_run run = run_probe("orphan", 256 * mib, 2, 4 * mib);
    EXPECT_EQ(int(run.end), int(utils::child_end::timed_out));
    const pid_t grandchild = pid_t(std::atol(run.output.c_str()));
    ASSERT_GT(grandchild, 0) << run.output;
    EXPECT_TRUE(stops_running(grandchild));
    EXPECT_TRUE(no_child_left());
}

// A child kept from a processor by busier programs (bound to one processor beside four busy loops,
// at the lowest priority) works far longer than its time limit by the clock, and still ends by
// itself: time spent waiting for a processor is not held against it.
TEST(import_guard, child_starved_of_processor_time_is_not_timed_out)
{
    ASSERT_EQ(::access(taskset_path, X_OK), 0) << "util-linux's taskset is missing";
    const int cpu = some_allowed_processor();
    {
        const busy_processor busy(cpu, 4);
        ASSERT_EQ(busy.loops.size(), 4u);
        std::vector<std::string> args = {"-c", std::to_string(cpu), "/usr/bin/nice", "-n", "19", GUARD_PROBE_PATH};
        for (const std::string& a : probe_args("work", 256 * mib, 1))
            args.push_back(a);
        const utils::child_run run = utils::run_child(taskset_path, args, {1, 600}, 4 * mib);
        EXPECT_EQ(int(run.end), int(utils::child_end::exited));
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.output, "records");
    }
    EXPECT_TRUE(no_child_left());
}

// A child that waits on nothing it will get (asleep, blocked in a read, stopped) ends at its idle
// limit, long before the wall-clock bound.
TEST(import_guard, idle_child_is_stopped_at_its_idle_limit)
{
    for (const char* mode : {"hang", "read", "stop"}) {
        SCOPED_TRACE(mode);
        const auto start = std::chrono::steady_clock::now();
        const utils::child_run run = run_probe(mode, 256 * mib, 1, 4 * mib, 600);
        const double took = seconds_since(start);
        EXPECT_EQ(int(run.end), int(utils::child_end::timed_out));
        EXPECT_EQ(run.output, "started");
        EXPECT_GE(took, 1.0);
        EXPECT_LT(took, 60.0);
        EXPECT_TRUE(no_child_left());
    }
}

// A child that never stops working ends by its processor-time limit (SIGXCPU, or SIGKILL when it
// ignores that), reported as such and not as a crash; one the wall-clock bound reaches first ends
// there.
TEST(import_guard, busy_child_ends_at_its_processor_or_wall_clock_limit)
{
    struct busy_case
    {
        const char* mode;
        unsigned seconds, wall_seconds;
        utils::child_end end;
        int code; // -1: any
    };
    const std::vector<busy_case> cases = {
        {"spin", 1, 600, utils::child_end::out_of_processor, SIGXCPU},
        {"spin past SIGXCPU", 1, 600, utils::child_end::out_of_processor, SIGKILL},
        {"spin", 600, 1, utils::child_end::past_wall_clock, -1},
    };
    for (const busy_case& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto start = std::chrono::steady_clock::now();
        const utils::child_run run = run_probe(c.mode, 256 * mib, c.seconds, 4 * mib, c.wall_seconds);
        const double took = seconds_since(start);
        EXPECT_EQ(int(run.end), int(c.end));
        if (c.code != -1) {
            EXPECT_EQ(run.code, c.code);
        }
        EXPECT_GE(took, std::min(c.seconds, c.wall_seconds));
        EXPECT_LT(took, 300.0);
        EXPECT_TRUE(no_child_left());
    }
}

TEST(import_guard, missing_helper_is_not_started)
{
    const utils::child_run run = utils::run_child("/nonexistent/kelvor_import", {}, {5, 5}, 1024);
    EXPECT_EQ(int(run.end), int(utils::child_end::not_started));
    EXPECT_EQ(run.code, ENOENT);
    EXPECT_TRUE(no_child_left());
}

TEST(import_guard, records_and_reasons_cross_whole_and_damaged_bytes_are_refused)
{
    const std::vector<kelvor3::fbx_mesh_record> sent = sample_records();
    const std::vector<std::string> side_files = {"m.bin", "textures/wood 1.png"};
    const std::string bytes = kelvor3::encode_fbx_records(sent, side_files);
    std::vector<kelvor3::fbx_mesh_record> got;
    std::vector<std::string> got_files;
    std::string reason = "stale";
    ASSERT_TRUE(kelvor3::decode_fbx_result(bytes, got, got_files, reason));
    EXPECT_EQ(reason, "");
    EXPECT_EQ(got_files, side_files);
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
        expect_same(got[i], sent[i]);

    const std::string failure = kelvor3::encode_fbx_failure("malformed XML");
    ASSERT_TRUE(kelvor3::decode_fbx_result(failure, got, got_files, reason));
    EXPECT_EQ(reason, "malformed XML");
    EXPECT_TRUE(got.empty());

    // Every cut, a byte more, and each count turned huge.
    for (const std::string& whole : {bytes, failure}) {
        for (std::size_t n = 0; n < whole.size(); ++n)
            EXPECT_FALSE(kelvor3::decode_fbx_result(std::string_view(whole).substr(0, n), got, got_files, reason)) << n;
        EXPECT_FALSE(kelvor3::decode_fbx_result(whole + '\0', got, got_files, reason));
    }
    for (std::size_t at = 8; at + 8 <= bytes.size(); at += 4) {
        std::string damaged = bytes;
        for (std::size_t i = 0; i < 8; ++i)
            damaged[at + i] = char(0x7f);
        kelvor3::decode_fbx_result(damaged, got, got_files, reason); // refused or read, but never out of bounds
    }
}

TEST(import_guard, header_check_stops_counts_beyond_the_file_and_headers_without_end)
{
    struct header_case
    {
        const char* name;
        std::string text;
        bool fault;
    };
    const std::vector<header_case> cases = {
        {"t.off", model_texts::off_triangle, false},
        {"t.off", "# made by hand\nOFF\n# counts next\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false},
        {"t.off", model_texts::off_flooding, true},
        {"t.off", "OFF 3 99999999999999999999999 0\n0 0 0\n", true}, // counts beyond 64 bits
        {"t.off", "COFF\n0 4000 0\n", true},
        {"t.off", "nOFF 3\n50 1 0\n0 0 0\n", true},
        {"t.off", "3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false}, // no header word
        {"t.off", "1000 1 0\n", true},
        {"t.model", "OFF\n1000 1 0\n", true}, // found by its first bytes, as Assimp does
        {"t.model", model_texts::ply_hanging, true},
        {"t.model", "PLY\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n", true},
        {"t.model", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n0\n", false},
        {"t.model", "solid offset\nendsolid\n", false},
    };
    test_support::temp_dir dir;
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(test_support::write_file(path, c.text));
        EXPECT_EQ(kelvor3::find_import_header_fault(path.c_str()) != nullptr, c.fault);
    }
}

// The hostile files found in the wild, each under 2 KB, and files Assimp cannot parse: no records,
// the reason, and an answer well within a minute. Sound and empty files read without a reason.
TEST(import_guard, hostile_and_unreadable_files_fail_fast_with_their_reason)
{
    struct file_case
    {
        const char* label;
        const char* name;
        std::string text;
        std::size_t records;
        std::string reason_parts; // one of them is in the reason, '|' between them; "" = no reason
    };
    const std::vector<file_case> cases = {
        {"sound COLLADA", "m.dae", model_texts::collada_triangle, 1, ""},
        {"OFF declaring 100,000,000 vertices", "m.off", model_texts::off_flooding, 0,
         "more vertices and faces than the file holds"},
        {"PLY starting with a newline", "m.ply", model_texts::ply_hanging, 0, "no end_header"},
        {"COLLADA corner list starting 0x0", "m.dae", model_texts::collada_flooding(), 0,
         // its memory limit stops it, or on a busy machine its time limit first
         sanitized ? "the import" : "(the time limit for this file)|of memory (the limit for this file)"},
        {"malformed XML", "m.dae", model_texts::collada_triangle.substr(0, 400), 0, "XML"},
        {"no reader for it", "m.abcxyz", "these bytes are no model\n", 0, "No suitable reader"},
        {"sound glTF", "m.gltf", model_texts::gltf_triangle, 1, ""},
        {"glTF scene without a mesh", "m.gltf", model_texts::gltf_without_mesh, 0, ""},
    };
    test_support::temp_dir dir;
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_LT(c.text.size(), 2048u);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(test_support::write_file(path, c.text));
        const auto start = std::chrono::steady_clock::now();
        kelvor3::assimp_reader_open(path.c_str());
        const double took = seconds_since(start);
        const std::string reason = kelvor3::assimp_reader_error();
        std::size_t records = 0;
        while (kelvor3::assimp_reader_next())
            ++records;
        kelvor3::assimp_reader_close();
        EXPECT_EQ(records, c.records);
        if (c.reason_parts.empty()) {
            EXPECT_EQ(reason, "");
        } else {
            bool found = false;
            for (std::size_t from = 0; from <= c.reason_parts.size();) {
                const std::size_t to = std::min(c.reason_parts.find('|', from), c.reason_parts.size());
                found = found || reason.find(c.reason_parts.substr(from, to - from)) != std::string::npos;
                from = to + 1;
            }
            EXPECT_TRUE(found) << reason;
        }
        EXPECT_LT(took, 40.0); // within a minute: the time limit of a file this small is 22 s
        EXPECT_STREQ(kelvor3::assimp_reader_error(), "");
        EXPECT_TRUE(no_child_left());
    }
}

// The helper reads, besides the model, only regular files inside the model's folder and its
// subfolders: side files that leave it, by "..", an absolute path or a link, and a FIFO inside it
// fail the import naming the file; a buffer beside the model or in a subfolder still reads, also
// when the model names it by its URI, and the files the model used come back with its records.
TEST(import_guard, side_files_outside_the_model_folder_or_not_regular_are_refused)
{
    test_support::temp_dir root;
    const std::string folder = root.file("model");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
    const std::string buffer = model_texts::gltf_textured_buffer();
    for (const std::string& file :
         {root.file("outside.bin"), folder + "/m.bin", folder + "/sub/m.bin", folder + "/Old Chair.bin"})
        ASSERT_TRUE(test_support::write_file(file, buffer));
    ASSERT_EQ(::symlink("../outside.bin", (folder + "/link.bin").c_str()), 0);
    ASSERT_EQ(::symlink("sub/m.bin", (folder + "/inner.bin").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "/fifo.bin").c_str(), 0644), 0);

    struct uri_case
    {
        const char* label;
        std::string uri;
        std::string reason; // "" = read
        std::vector<std::string> side_files;
    };
    const std::vector<uri_case> cases = {
        {"beside the model", "m.bin", "", {folder + "/m.bin", folder + "/Tri.png"}},
        {"in a subfolder", "sub/m.bin", "", {folder + "/sub/m.bin", folder + "/Tri.png"}},
        {"a link that stays inside", "inner.bin", "", {folder + "/inner.bin", folder + "/Tri.png"}},
        {"up out of the folder", "../outside.bin",
         "side file \"" + folder + "/../outside.bin\" is outside the model's folder", {}},
        {"far up to a system file", "../../../../../../../../etc/passwd", "is outside the model's folder", {}},
        // The importer puts the model's folder before it (a path that does not exist) or not
        // (refused); either way the reason names the file and nothing is read.
        {"absolute", root.file("outside.bin"), root.file("outside.bin") + "\"", {}},
        {"a link out of the folder", "link.bin",
         "side file \"" + folder + "/link.bin\" is outside the model's folder", {}},
        {"a FIFO", "fifo.bin", "side file \"" + folder + "/fifo.bin\" is not a regular file", {}},
        // A URI names a file by its percent-decoded name (as glTF writers name "Old Chair.bin"),
        // which passes the same checks.
        {"by its URI", "Old%20Chair.bin", "", {folder + "/Old Chair.bin", folder + "/Tri.png"}},
        {"by a URI out of the folder", "..%2Foutside.bin",
         "side file \"" + folder + "/../outside.bin\" is outside the model's folder", {}},
    };
    const std::string model = folder + "/m.gltf";
    for (const uri_case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(test_support::write_file(model, model_texts::gltf_textured(c.uri, "Tri.png")));
        const auto start = std::chrono::steady_clock::now();
        kelvor3::assimp_reader_open(model.c_str());
        const std::string reason = kelvor3::assimp_reader_error();
        std::vector<std::string> side_files;
        kelvor3::assimp_reader_side_files(side_files);
        std::size_t records = 0;
        while (kelvor3::assimp_reader_next())
            ++records;
        kelvor3::assimp_reader_close();
        EXPECT_LT(seconds_since(start), 20.0) << "a FIFO is never waited on";
        if (c.reason.empty()) {
            EXPECT_EQ(reason, "");
            EXPECT_EQ(records, 1u);
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            EXPECT_EQ(records, 0u);
        }
        EXPECT_EQ(side_files, c.side_files);
    }
}

// Loading reports the reader's reason as the load's failure, on the log too; a file that parses
// and holds no mesh loads as no object.
TEST(import_guard, loading_an_unreadable_file_throws_its_reason_and_logs_it)
{
    test_support::temp_dir dir;
    const std::string bad = dir.file("bad.ply"), empty = dir.file("empty.gltf");
    ASSERT_TRUE(test_support::write_file(bad, model_texts::ply_hanging));
    ASSERT_TRUE(test_support::write_file(empty, model_texts::gltf_without_mesh));
    const std::string expected = "cannot read model file \"" + bad + "\": the PLY header has no end_header line";
    test_support::log_capture log;
    kelvor3::built_model model;
    try {
        kelvor3::read_model(bad, false, model);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_NE(log.text().find(expected), std::string::npos) << log.text();
    EXPECT_TRUE(model.parts.empty());

    kelvor3::built_model none;
    EXPECT_NO_THROW(kelvor3::read_model(empty, false, none));
    EXPECT_TRUE(none.parts.empty());
}

// An importer's reason can quote the whole file (Assimp does for a bad number in an ASCII STL):
// the fault kelvor's "Open" box and the log get is cut to a readable length and says so, the
// file's name whole.
TEST(import_guard, a_reason_that_quotes_the_whole_file_reaches_the_box_cut)
{
    test_support::temp_dir dir;
    const std::string stl = dir.file("big.stl");
    ASSERT_TRUE(test_support::write_file(stl, model_texts::stl_with_one_bad_number()));
    test_support::log_capture log;
    kelvor3::built_model model;
    const std::string fault = kelvor3::read_model_file(stl, false, model);
    const std::string named = "cannot read model file \"" + stl + "\": ";
    ASSERT_EQ(fault.rfind(named, 0), 0u) << fault.substr(0, 1000);
    EXPECT_LE(fault.size(), named.size() + utils::reason_max_bytes) << fault.substr(0, 1000);
    EXPECT_NE(fault.find(" more bytes)"), std::string::npos) << fault;
    EXPECT_EQ(kelvor3::listed_lines({fault}), fault);
    EXPECT_LT(log.text().size(), 4096u);
}
