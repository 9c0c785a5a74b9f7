// libFuzzer target: arbitrary bytes as a model file through the Assimp bridge and its guard. The
// first byte picks the file's extension (Assimp chooses its importer by it); the rest is the file,
// read by assimp_reader_open in the import helper process under the import limits. The guard must
// answer every input: sound records, or no records and a reason; and no child process is left.
// The coverage libFuzzer sees is this process's only (the guard and the record stream), so the
// run is mostly a mutation of the seeds; with FUZZ_OUTCOMES set, one line per input names how
// the import ended, for the run's tally (scripts/fuzz.sh assimp_bridge_fuzz).

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.hpp"
#include "kelvor3/formats/assimp_reader.hpp"

namespace {

const char* const extensions[] = {".dae", ".ply", ".off", ".stl", ".gltf", ".fbx", ".x", ".3ds", ".dxf", ".ase"};

// A short name for how the import ended, from the reader's reason.
const char* outcome(const char* reason, std::size_t records)
{
    if (!*reason)
        return records ? "records" : "parsed, no mesh";
    if (std::strstr(reason, "did not end within"))
        return "stopped: time limit";
    if (std::strstr(reason, "of memory (the limit"))
        return "stopped: memory limit";
    if (std::strstr(reason, "crashed"))
        return "stopped: importer crashed";
    if (std::strstr(reason, "ended with exit code"))
        return "stopped: importer failed (sanitizer report)";
    if (std::strstr(reason, "header"))
        return "refused: header check";
    return "importer's parse error";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string path = fuzz::input_path("") + extensions[data[0] % (sizeof extensions / sizeof *extensions)];
    fuzz::write_input(path, data + 1, size - 1);

    kelvor3::assimp_reader_open(path.c_str());
    const std::string reason = kelvor3::assimp_reader_error();
    std::size_t records = 0;
    while (const kelvor3::exchange_mesh* m = kelvor3::assimp_reader_next()) {
        if (const char* fault = kelvor3::find_exchange_mesh_fault(*m)) {
            std::fprintf(stderr, "unsound record: %s\n", fault);
            std::abort();
        }
        ++records;
    }
    kelvor3::assimp_reader_close();
    ::unlink(path.c_str());

    if (!reason.empty() && records) {
        std::fprintf(stderr, "records and a reason: %s\n", reason.c_str());
        std::abort();
    }
    errno = 0;
    if (::waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD) {
        std::fprintf(stderr, "a child process is left after the import\n");
        std::abort();
    }
    if (const char* tally = std::getenv("FUZZ_OUTCOMES"))
        if (std::FILE* f = std::fopen(tally, "a")) {
            std::fprintf(f, "%s\n", outcome(reason.c_str(), records));
            std::fclose(f);
        }
    return 0;
}
