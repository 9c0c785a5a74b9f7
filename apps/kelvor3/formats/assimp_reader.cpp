#include "kelvor3/formats/assimp_reader.hpp"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kelvor3/formats/assimp_record_stream.hpp"
#include "kelvor3/formats/assimp_scene_walk.hpp"
#include "kelvor3/formats/import_header_check.hpp"
#include "kelvor3/formats/import_limits.hpp"
#include "utils/child_limits.hpp"
#include "utils/child_process.hpp"

namespace kelvor3 {
namespace {

struct assimp_reader_state
{
    std::vector<fbx_mesh_record> records; // in walk order
    std::size_t cursor = 0;
    exchange_mesh record{};
    std::string error;
    std::vector<std::string> side_files;
};

std::unique_ptr<assimp_reader_state> g_state;

template <class T>
const T* data_or_null(const std::vector<T>& v)
{
    return v.empty() ? nullptr : v.data();
}

// The import helper: "kelvor_import" beside the running program, else the one this build made
// (for the test and fuzz programs, which live in other folders of the build).
const std::string& import_helper_path()
{
    static const std::string path = [] {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            const std::filesystem::path beside = self.parent_path() / "kelvor_import";
            if (::access(beside.c_str(), X_OK) == 0)
                return beside.string();
        }
        return std::string(KELVOR_IMPORT_BUILD_PATH);
    }();
    return path;
}

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// The reason for an import stopped by one of its time limits, saying which time it counts.
std::string time_limit_reason(unsigned seconds, const char* counted)
{
    return "the import did not end within " + std::to_string(seconds) + " seconds of " + counted +
           " (the time limit for this file)";
}

// Runs the import helper on path and keeps its records, or the reason it gave none.
void import_in_helper(const char* path, assimp_reader_state& state)
{
    struct stat info{};
    const std::uint64_t file_bytes = ::stat(path, &info) == 0 ? std::uint64_t(info.st_size) : 0;
    const import_limits limits = import_limits_for(file_bytes, utils::physical_memory_bytes());
    const std::string& helper = import_helper_path();
    // Records cannot take more than the memory the helper may hold.
    const utils::child_run run =
        utils::run_child(helper,
                         {std::to_string(::getpid()), std::to_string(limits.memory_bytes),
                          std::to_string(limits.seconds), path},
                         {limits.seconds, limits.wall_seconds}, std::size_t(limits.memory_bytes));
    switch (run.end) {
    case utils::child_end::exited:
        if (run.code == utils::child_out_of_memory_exit)
            state.error = "the import needs more than " + megabytes(limits.memory_bytes) +
                          " of memory (the limit for this file)";
        else if (run.code != 0)
            state.error = "the import ended with exit code " + std::to_string(run.code);
        else if (!decode_fbx_result(run.output, state.records, state.side_files, state.error)) {
            state.records.clear();
            state.error = "the import gave malformed records";
        }
        break;
    case utils::child_end::signalled: {
        const char* name = ::sigdescr_np(run.code);
        state.error = "the importer crashed (signal " + std::to_string(run.code) + (name ? std::string(", ") + name : "") + ")";
        break;
    }
    case utils::child_end::timed_out:
        state.error = time_limit_reason(limits.seconds, "idle time");
        break;
    case utils::child_end::out_of_processor:
        state.error = time_limit_reason(limits.seconds, "processor time");
        break;
    case utils::child_end::past_wall_clock:
        state.error = time_limit_reason(limits.wall_seconds, "wall-clock time");
        break;
    case utils::child_end::output_too_large:
        state.error = "the import gave more than " + megabytes(limits.memory_bytes) + " of records";
        break;
    case utils::child_end::not_started:
        state.error = "the import helper \"" + helper + "\" cannot be started: " + ::strerror(run.code);
        break;
    }
    if (!state.error.empty()) {
        state.records.clear();
        state.side_files.clear();
    }
}

} // namespace

void assimp_reader_open(const char* path)
{
    g_state.reset();
    g_state = std::make_unique<assimp_reader_state>();
    if (!path)
        return;
    if (const char* fault = find_import_header_fault(path)) {
        g_state->error = fault;
        return;
    }
    import_in_helper(path, *g_state);
}

const exchange_mesh* assimp_reader_next()
{
    if (!g_state || g_state->cursor >= g_state->records.size())
        return nullptr;
    const fbx_mesh_record& rec = g_state->records[g_state->cursor++];
    exchange_mesh& m = g_state->record;
    m = exchange_mesh{};
    m.name = rec.name.c_str();
    m.texture = "";
    m.positions = data_or_null(rec.positions);
    m.position_count = std::uint32_t(rec.positions.size());
    m.position_indices = data_or_null(rec.position_indices);
    m.corner_count = std::uint32_t(rec.position_indices.size());
    bool normals = !rec.normals.empty() && rec.normal_indices.size() == rec.position_indices.size();
    m.normals = normals ? rec.normals.data() : nullptr;
    m.normal_count = normals ? std::uint32_t(rec.normals.size()) : 0;
    m.normal_indices = normals ? rec.normal_indices.data() : nullptr;
    bool uvs = !rec.uvs.empty() && rec.uv_indices.size() == rec.position_indices.size();
    m.uvs = uvs ? reinterpret_cast<const float(*)[2]>(rec.uvs.data()) : nullptr;
    m.uv_count = uvs ? std::uint32_t(rec.uvs.size() / 2) : 0;
    m.uv_indices = uvs ? rec.uv_indices.data() : nullptr;
    m.ao = nullptr;
    m.ao_count = 0;
    m.ao_indices = nullptr;
    m.polygons = data_or_null(rec.polygons);
    m.polygon_count = std::uint32_t(rec.polygons.size());
    m.transform = rec.transform;
    return &m;
}

void assimp_reader_close() { g_state.reset(); }

const char* assimp_reader_error() { return g_state ? g_state->error.c_str() : ""; }

void assimp_reader_side_files(std::vector<std::string>& out)
{
    if (g_state)
        out.insert(out.end(), g_state->side_files.begin(), g_state->side_files.end());
}

} // namespace kelvor3
