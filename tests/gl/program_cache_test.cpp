/*
 * Tests shader::program_cache, which hands out linked programs under a key hashed from their stage
 * texts and keeps program binaries in a file. It loads that file when built and, as these tests
 * check, writes it back on destruction only when the run compiled something. The fixture swaps
 * gl::glCompileShader for a counting wrapper, so a test can tell compiled programs from restored
 * ones; TearDown puts back that pointer and the binary entry points that tests replace. SetUp also
 * probes whether the driver hands out non-empty binaries, and tests branch on the answer. Files
 * are read and built with the test_support cache record helpers, and damaged files come from
 * cutting the bytes or overwriting one 32-bit field.
 */
#include "support/cache_records.hpp"
#include "support/gl_fixture.hpp"
#include "support/shader_texts.hpp"
#include "support/temp_dir.hpp"

#include "gl/gl_api.hpp"
#include "shader/program_cache.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <xxhash.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using shader::program_cache;
using shader::stage;

constexpr const char* vertex_a = test_support::colour_vertex_text;
constexpr const char* fragment_a = test_support::colour_fragment_text;
// B uses a transform and a tint uniform; the tint tells B's program apart from A's in the
// exchanged-binaries test.
const char* const vertex_b = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 transform;
void main() { gl_Position = transform * vec4(position, 1.0); }
)";
const char* const fragment_b = R"(#version 330 core
uniform vec4 tint;
out vec4 result;
void main() { result = tint; }
)";
// Passes each triangle through with its colour halved; C pairs it with A's vertex stage and
// fragment_c, so C has three stages.
const char* const geometry_c = R"(#version 330 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec3 colour[];
out vec3 fragment_colour;
void main() {
    for (int i = 0; i < 3; ++i) {
        fragment_colour = colour[i] * 0.5;
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
)";
const char* const fragment_c = R"(#version 330 core
in vec3 fragment_colour;
out vec4 result;
void main() { result = vec4(fragment_colour, 1.0); }
)";

constexpr auto vs = test_support::vertex_stage;
constexpr auto gs = test_support::geometry_stage;
constexpr auto fs = test_support::fragment_stage;

// key hashes only the stage texts (the last test traces how), so these keys can be made at
// namespace scope before any GL context exists.
const unsigned key_a = program_cache::key(vs(vertex_a), fs(fragment_a));
const unsigned key_b = program_cache::key(vs(vertex_b), fs(fragment_b));
const unsigned key_c = program_cache::key(vs(vertex_a), gs(geometry_c), fs(fragment_c));

// Counts stage compilations.
int compiles = 0;
// Holds the driver's real entry point while counting_compile is installed; SetUp fills it and
// TearDown puts it back.
PFNGLCOMPILESHADERPROC driver_compile = nullptr;
void APIENTRY counting_compile(GLuint shader)
{
    // The count goes up and the call is then forwarded, so every stage is still compiled by the
    // driver.
    ++compiles;
    driver_compile(shader);
}

bool linked(const shader::program& p)
{
    GLint status = GL_FALSE;
    gl::glGetProgramiv(p.name, GL_LINK_STATUS, &status);
    // A name of 0 counts as not linked, whatever the status query leaves behind.
    return p.name != 0 && status == GL_TRUE;
}

// Requests A, B and C, and A once more.
void request_all(program_cache& cache)
{
    EXPECT_TRUE(linked(cache.get(vs(vertex_a), fs(fragment_a))));
    EXPECT_TRUE(linked(cache.get(vs(vertex_b), fs(fragment_b))));
    EXPECT_TRUE(linked(cache.get(vs(vertex_a), gs(geometry_c), fs(fragment_c))));
    // The repeated request for A compiles nothing only if the cache kept A; the counts 2 + 2 + 3 +
    // 2 and 2 + 2 + 3 in the tests below tell these cases apart.
    EXPECT_TRUE(linked(cache.get(vs(vertex_a), fs(fragment_a))));
}

struct record {
    std::size_t offset;  // of the record's header
    unsigned key, compressed, uncompressed;  // key: the program's, taken back from the key field
    std::string payload;                     // the decoded buffer
};

const auto u32_at = test_support::cache_u32_at;
const auto put_u32_at = test_support::cache_put_u32_at;
const auto key_field = test_support::cache_key_field;

// The records of an intact cache file.
std::vector<record> records_of(const std::string& bytes)
{
    // cache_records sets end to where its parsing stopped; requiring that to equal the file size
    // makes sure the whole file parsed as records.
    std::size_t end = 0;
    std::vector<record> result;
    for (const test_support::cache_record& r : test_support::cache_records(bytes, &end))
        result.push_back({r.offset, key_field(r.key_field, r.payload), r.compressed, r.uncompressed, r.payload});
    EXPECT_EQ(end, bytes.size());
    return result;
}

// A cache file holding `payloads` under their keys, written the documented way.
std::string cache_file(const std::vector<std::pair<unsigned, std::string>>& payloads)
{
    std::vector<std::pair<unsigned, std::string>> records;
    for (const auto& [key, payload] : payloads)
        records.emplace_back(key_field(key, payload), payload);
    return test_support::cache_file_bytes(records);
}

struct file_identity {
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const file_identity& o) const
    {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

file_identity identity_of(const std::string& path)
{
    // A failed stat is reported as a test failure and leaves a zeroed identity.
    struct stat info{};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {info.st_ino, info.st_mtim};
}

std::vector<std::string> folder_listing(const std::string& folder)
{
    std::vector<std::string> names;
    // Only names, in directory order; the tests compare against a one-name list, so the order does
    // not matter.
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    return names;
}

// Lets the process claim at most `headroom` more bytes of address space while alive, so a load
// that tries to allocate gigabytes fails loudly instead of passing unnoticed.
class address_space_limit {
public:
    explicit address_space_limit(unsigned long long headroom)
    {
        getrlimit(RLIMIT_AS, &saved);
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        // The first field of statm is the process's total size in pages. Times the page size plus
        // headroom, it becomes the soft limit: 100000 pages of 4096 bytes with 768 MiB of headroom
        // give 409600000 + 805306368 = 1214906368 bytes.
        statm >> pages;
        rlimit limited = saved;
        limited.rlim_cur = pages * unsigned(sysconf(_SC_PAGESIZE)) + headroom;
        // The limit is only lowered: an existing finite limit already below the new value stays as
        // it is.
        if (saved.rlim_cur == RLIM_INFINITY || limited.rlim_cur < saved.rlim_cur)
            setrlimit(RLIMIT_AS, &limited);
    }
    // The saved limits come back when the object goes out of scope, so the cap covers one load
    // only.
    ~address_space_limit() { setrlimit(RLIMIT_AS, &saved); }

private:
    rlimit saved{};
};

class program_cache_test : public gl_test {
protected:
    void SetUp() override
    {
        gl_test::SetUp();
        compiles = 0;
        // The swap happens before the probe, so the probe's compiles are counted too and are
        // cleared again below.
        driver_compile = std::exchange(gl::glCompileShader, &counting_compile);
        saved_flag = gl::has_ARB_get_program_binary;
        saved_get_binary = gl::glGetProgramBinary;
        path = dir.file(shader::cache_file_name);
        shader::program probe = shader::make_program(vs(vertex_a), fs(fragment_a));
        // A driver that returns an empty binary for the probe program counts as giving no
        // binaries, and the tests branch on that.
        driver_gives_binaries = shader::get_program_binary(probe).size > 0;
        compiles = 0;
    }
    void TearDown() override
    {
        // Tests replace glGetProgramBinary and the extension flag; restoring them here keeps those
        // changes out of the next test.
        gl::glCompileShader = driver_compile;
        gl::has_ARB_get_program_binary = saved_flag;
        gl::glGetProgramBinary = saved_get_binary;
    }

    // Runs A, B, C once in a fresh cache and returns the file it wrote.
    std::string first_run()
    {
        { program_cache cache(path); request_all(cache); }
        // The cache lives in its own scope, so it has written the file by the time the file is
        // read here.
        return test_support::read_file(path);
    }

    test_support::temp_dir dir;
    std::string path;
    bool driver_gives_binaries = false;
    int saved_flag = 0;
    PFNGLGETPROGRAMBINARYPROC saved_get_binary = nullptr;
};

TEST_F(program_cache_test, second_run_compiles_nothing_and_leaves_the_file_alone)
{
    ASSERT_TRUE(shader::binaries_supported());
    const std::string written = first_run();
    if (!driver_gives_binaries) {
        // With nothing stored, A's repeated request compiles its 2 stages again: 2 + 2 + 3 + 2 =
        // 9.
        EXPECT_EQ(compiles, 2 + 2 + 3 + 2);
        EXPECT_FALSE(test_support::exists(path)) << "nothing to store, nothing written";
        return;
    }
    EXPECT_EQ(compiles, 2 + 2 + 3) << "the repeated request is served from the new entry";
    const std::vector<record> records = records_of(written);
    ASSERT_EQ(records.size(), 3u);
    std::vector<unsigned> keys;
    for (const record& r : records)
        keys.push_back(r.key);
    // Keys are recovered from the records and compared as sorted lists, so the order of records in
    // the file does not matter.
    std::sort(keys.begin(), keys.end());
    std::vector<unsigned> want = {key_a, key_b, key_c};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(keys, want);
    // Only the cache file is left in the folder, with no temporary file beside it.
    EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{shader::cache_file_name});

    // The second run loads all three records and compiles nothing, so the file must come back byte
    // for byte, with the same inode and modification time.
    const file_identity before = identity_of(path);
    compiles = 0;
    {
        program_cache cache(path);
        EXPECT_EQ(cache.size(), 3u);
        request_all(cache);
    }
    EXPECT_EQ(compiles, 0);
    EXPECT_EQ(test_support::read_file(path), written);
    EXPECT_TRUE(identity_of(path) == before) << "the file was rewritten";

    // Entries loaded but not requested do not make a rewrite either.
    {
        program_cache cache(path);
        EXPECT_TRUE(linked(cache.get(vs(vertex_b), fs(fragment_b))));
    }
    EXPECT_EQ(compiles, 0);
    EXPECT_TRUE(identity_of(path) == before);
}

TEST_F(program_cache_test, rewrite_keeps_only_the_programs_of_the_run)
{
    first_run();
    if (!driver_gives_binaries)
        return;
    {
        program_cache cache(path);
        cache.get(vs(vertex_a), fs(fragment_a));
        cache.get(vs(vertex_b), fs(fragment_a));  // new: compiled and stored
    }
    const unsigned key_new = program_cache::key(vs(vertex_b), fs(fragment_a));
    program_cache cache(path);
    // The rewritten file holds only the two programs this run asked for, A and the new pair; B and
    // C were loaded but not requested, and they are gone.
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_NE(cache.find(key_a), nullptr);
    EXPECT_NE(cache.find(key_new), nullptr);
    EXPECT_EQ(cache.find(key_b), nullptr);
    EXPECT_EQ(cache.find(key_c), nullptr);
}

TEST_F(program_cache_test, damaged_files_keep_the_records_before_the_damage)
{
    const std::string intact = first_run();
    if (!driver_gives_binaries)
        return;
    // The cases rely on this layout: the first 32 bits hold the count, and each record has a
    // 12-byte header with the compressed size at offset 4 and the uncompressed size at offset 8,
    // followed by the compressed data.
    const std::vector<record> r = records_of(intact);
    ASSERT_EQ(r.size(), 3u);

    // The binaries as an intact load gives them, to check what the damaged loads keep.
    std::vector<std::string> binaries;
    {
        program_cache cache(path);
        for (const record& each : r) {
            const program_cache::entry* e = cache.find(each.key);
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(e->size, each.uncompressed);
            binaries.emplace_back(reinterpret_cast<const char*>(e->binary.get()), e->size);
        }
    }

    // cut keeps the first size bytes, and with overwrites one 32-bit field of an intact copy.
    const auto cut = [&](std::size_t size) { return intact.substr(0, size); };
    const auto with = [&](std::size_t at, unsigned value) {
        std::string bytes = intact;
        put_u32_at(bytes, at, value);
        return bytes;
    };
    struct damage { const char* what; std::string bytes; std::size_t kept; };
    // kept counts the leading records that load; the damaged record and every one after it are
    // dropped. Cutting 5 bytes into the third header keeps 2, while an oversized count damages no
    // record and keeps all 3.
    const damage cases[] = {
        {"cut inside the third record's data", cut(r[2].offset + 12 + r[2].compressed / 2), 2},
        {"cut inside the third record's header", cut(r[2].offset + 5), 2},
        {"cut right after the second record", cut(r[2].offset), 2},
        {"count larger than the records", with(0, 0xFFFFFFFFu), 3},
        {"huge compressed size", with(r[1].offset + 4, 0xFFFFFFF0u), 1},
        {"compressed size past the end", with(r[1].offset + 4, r[1].compressed + r[2].compressed + 13), 1},
        {"huge uncompressed size", with(r[1].offset + 8, 0xFFFFFFFFu), 1},
        {"uncompressed size one too large", with(r[1].offset + 8, r[1].uncompressed + 1), 1},
        {"uncompressed size one too small", with(r[1].offset + 8, r[1].uncompressed - 1), 1},
        {"zero compressed size", with(r[0].offset + 4, 0), 0},
        {"count only", cut(4), 0},
        {"three bytes", cut(3), 0},
        {"empty", std::string(), 0},
    };
    for (const damage& d : cases) {
        // Each case writes its bytes afresh, replacing whatever the previous case's cache left in
        // the file.
        ASSERT_TRUE(test_support::write_file(path, d.bytes));
        // With 768 MiB of headroom, a load that believed a size such as 0xFFFFFFF0 and allocated
        // for it would fail its allocation instead of passing unnoticed.
        const address_space_limit limit(768ull << 20);
        program_cache cache(path);
        EXPECT_EQ(cache.size(), d.kept) << d.what;
        // Each kept record must hold the same binary as the intact load gave, and each dropped one
        // must be absent.
        for (std::size_t i = 0; i < r.size(); ++i) {
            const program_cache::entry* e = cache.find(r[i].key);
            if (i >= d.kept) {
                EXPECT_EQ(e, nullptr) << d.what << ": record " << i;
                continue;
            }
            ASSERT_NE(e, nullptr) << d.what << ": record " << i;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->binary.get()), e->size),
                      binaries[i])
                << d.what << ": record " << i;
        }
    }
}

TEST_F(program_cache_test, rejected_binaries_are_compiled_again_and_replaced)
{
    // A file from "another driver": the right keys, binaries no driver takes.
    const std::string foreign =
        cache_file({{key_a, std::string("\x01\x02\x03\x04 not a binary", 17)},
                    {key_b, std::string("\x01\x02\x03\x04 nor this one", 17)}});
    ASSERT_TRUE(test_support::write_file(path, foreign));
    {
        // Both records load, so the size is 2, but the driver rejects their bytes and both
        // programs are compiled: 2 + 2 = 4 compiles.
        program_cache cache(path);
        EXPECT_EQ(cache.size(), 2u);
        EXPECT_TRUE(linked(cache.get(vs(vertex_a), fs(fragment_a))));
        EXPECT_TRUE(linked(cache.get(vs(vertex_b), fs(fragment_b))));
        if (!driver_gives_binaries) {
            EXPECT_EQ(cache.size(), 0u) << "rejected entries are dropped";
        }
    }
    // Drains any GL errors the rejected binaries left, so they do not show up in later checks.
    while (gl::glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(compiles, 4);
    if (!driver_gives_binaries) {
        EXPECT_EQ(test_support::read_file(path), foreign);
        return;
    }
    // With binaries, the file is rewritten with the driver's own binaries, and the next run
    // compiles nothing.
    EXPECT_NE(test_support::read_file(path), foreign);
    compiles = 0;
    {
        program_cache cache(path);
        EXPECT_EQ(cache.size(), 2u);
        EXPECT_TRUE(linked(cache.get(vs(vertex_a), fs(fragment_a))));
        EXPECT_TRUE(linked(cache.get(vs(vertex_b), fs(fragment_b))));
    }
    EXPECT_EQ(compiles, 0);
}

// Records whose binaries were exchanged (each keeps its key field and takes the other's buffer):
// the driver takes either binary for either program, so only the record's own check can tell.
// Neither is handed out under the other's key: both programs are compiled again, the file is
// rewritten with the right binaries, and the next run compiles nothing.
TEST_F(program_cache_test, binaries_exchanged_between_records_are_compiled_again)
{
    // Only fragment_b declares tint, so the lookup tells program B from program A, whichever
    // binary it came from.
    const auto uses_tint = [](const shader::program& p) { return gl::glGetUniformLocation(p.name, "tint") >= 0; };
    {
        program_cache cache(path);
        EXPECT_FALSE(uses_tint(cache.get(vs(vertex_a), fs(fragment_a))));
        EXPECT_TRUE(uses_tint(cache.get(vs(vertex_b), fs(fragment_b))));
    }
    if (!driver_gives_binaries)
        return;
    const std::vector<record> r = records_of(test_support::read_file(path));
    ASSERT_EQ(r.size(), 2u);
    // Each record keeps the key field made from its own payload but carries the other record's
    // payload.
    const std::string exchanged = test_support::cache_file_bytes(
        {{key_field(r[0].key, r[0].payload), r[1].payload}, {key_field(r[1].key, r[1].payload), r[0].payload}});
    ASSERT_TRUE(test_support::write_file(path, exchanged));

    compiles = 0;
    {
        program_cache cache(path);
        EXPECT_FALSE(uses_tint(cache.get(vs(vertex_a), fs(fragment_a))));
        EXPECT_TRUE(uses_tint(cache.get(vs(vertex_b), fs(fragment_b))));
    }
    // Both programs are compiled again, 2 + 2 stages, and the file is rewritten.
    EXPECT_EQ(compiles, 4);
    EXPECT_TRUE(test_support::read_file(path) != exchanged) << "the cache was not rewritten";

    compiles = 0;
    {
        program_cache cache(path);
        EXPECT_FALSE(uses_tint(cache.get(vs(vertex_a), fs(fragment_a))));
        EXPECT_TRUE(uses_tint(cache.get(vs(vertex_b), fs(fragment_b))));
    }
    EXPECT_EQ(compiles, 0);
}

TEST_F(program_cache_test, a_repeated_key_keeps_the_first_record_and_the_stream_intact)
{
    // The third payload repeats most of the second, so its block refers back into it.
    std::string second(3000, '\0');
    // A fixed 3000-byte pattern; third equals it except at byte 10.
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<char>((i * 7919u) >> 3);
    std::string third = second;
    third[10] = 'x';
    // Record order: first under key_a, second under key_a again, third under key_b.
    const std::string first = "\x01\x02\x03\x04 the first one";
    ASSERT_TRUE(test_support::write_file(path, cache_file({{key_a, first}, {key_a, second},
                                                           {key_b, third}})));
    ASSERT_LT(test_support::read_file(path).size(), 2 * second.size()) << "blocks share data";
    program_cache cache(path);
    // The repeated key_a keeps its first record, and third, whose block refers back into the
    // skipped second record, must still come out whole.
    ASSERT_EQ(cache.size(), 2u);
    const program_cache::entry* a = cache.find(key_a);
    const program_cache::entry* b = cache.find(key_b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->binary.get()), a->size), first);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->binary.get()), b->size), third);
}

// A driver that reports a binary but hands out no bytes.
void APIENTRY empty_get_binary(GLuint, GLsizei, GLsizei* length, GLenum* format, void*)
{
    *length = 0;
    *format = 0;
}

TEST_F(program_cache_test, nothing_to_store_writes_nothing)
{
    // The empty getter stays installed for this test only; TearDown puts back the driver's.
    gl::glGetProgramBinary = &empty_get_binary;
    ASSERT_TRUE(shader::binaries_supported());
    { program_cache cache(path); request_all(cache); }
    // With no binary to store, A's repeat compiles again (9 compiles) and no file appears.
    EXPECT_EQ(compiles, 2 + 2 + 3 + 2);
    EXPECT_FALSE(test_support::exists(path));
}

TEST_F(program_cache_test, without_the_extension_the_file_is_neither_read_nor_written)
{
    const std::string stored =
        cache_file({{key_a, std::string("\x01\x02\x03\x04 some binary", 17)}});
    ASSERT_TRUE(test_support::write_file(path, stored));
    // With the flag cleared, the cache neither loads the stored record nor stores new ones, and
    // the file keeps its bytes.
    gl::has_ARB_get_program_binary = 0;
    {
        program_cache cache(path);
        EXPECT_EQ(cache.size(), 0u);
        request_all(cache);
        EXPECT_EQ(cache.size(), 0u);
    }
    EXPECT_EQ(compiles, 2 + 2 + 3 + 2);
    EXPECT_EQ(test_support::read_file(path), stored);
    EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{shader::cache_file_name});
}

TEST_F(program_cache_test, a_file_that_cannot_be_replaced_stays_as_it_was)
{
    if (!driver_gives_binaries)
        return;
    // The cache path names a folder: the new file cannot take its place.
    ASSERT_TRUE(std::filesystem::create_directory(path));
    ASSERT_TRUE(test_support::write_file(path + "/inside", "kept"));
    { program_cache cache(path); request_all(cache); }
    // The folder and its file are unchanged, and the listing shows that the cache left no
    // temporary file beside them.
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(test_support::read_file(path + "/inside"), "kept");
    EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{shader::cache_file_name})
        << "no temporary file is left behind";

    // A folder that does not exist: nothing is written, nothing fails.
    const std::string nowhere = dir.file("missing/") + shader::cache_file_name;
    { program_cache cache(nowhere); request_all(cache); }
    // The missing folder is not created.
    EXPECT_FALSE(test_support::exists(dir.file("missing")));
}

TEST(program_cache_key, chains_the_stage_texts_from_last_to_first)
{
    // key(a, b) is XXH32 over a's text, seeded with XXH32 of b's text under seed 0: the last stage
    // is hashed first, and each earlier stage is seeded with the hash of the stages after it.
    const stage a = vs(vertex_a), b = fs(fragment_b), g = gs(geometry_c);
    const unsigned fragment_hash = XXH32(fragment_b, std::strlen(fragment_b), 0);
    EXPECT_EQ(program_cache::key(a, b), XXH32(vertex_a, std::strlen(vertex_a), fragment_hash));
    EXPECT_EQ(program_cache::key(a, g, b),
              XXH32(vertex_a, std::strlen(vertex_a),
                    XXH32(geometry_c, std::strlen(geometry_c), fragment_hash)));

    // Swapping the two texts gives another key; the stage types do not count.
    const stage swapped_vertex{GL_VERTEX_SHADER, utils::to_substring(fragment_b)};
    const stage swapped_fragment{GL_FRAGMENT_SHADER, utils::to_substring(vertex_a)};
    EXPECT_NE(program_cache::key(a, b), program_cache::key(swapped_vertex, swapped_fragment));
    // Stage types do not enter the key: vertex_a as a fragment stage and fragment_b as a vertex
    // stage give the same key as a and b.
    EXPECT_EQ(program_cache::key(a, b), program_cache::key(fs(vertex_a), vs(fragment_b)));

    // Only the counted bytes of a text are hashed.
    const std::string longer = std::string(vertex_a) + "tail";
    const stage counted{GL_VERTEX_SHADER,
                        utils::substring{longer.data(), unsigned(std::strlen(vertex_a))}};
    // counted hashes only strlen(vertex_a) bytes of longer, so the tail is ignored and the key
    // equals key(a, b).
    EXPECT_EQ(program_cache::key(counted, b), program_cache::key(a, b));
}

} // namespace
