// kelvor_import: reads one model file through Assimp for the programs, in a process of its own, so
// that an importer that hangs, allocates without end or crashes takes only this process down. The
// reader module (formats/assimp_reader.cpp) starts it as
//   kelvor_import PARENT_PID MEMORY_BYTES SECONDS PATH
// and reads the file's records and the side files it used, or the reason for reading nothing, from
// its standard output (formats/assimp_record_stream.hpp). Besides the model it reads only regular
// files inside the model's folder (formats/model_folder_io.hpp). It writes no file and no log.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelvor3/formats/assimp_import.hpp"
#include "kelvor3/formats/assimp_record_stream.hpp"
#include "utils/child_limits.hpp"

// Assimp 5.2 leaks what it has built when an import fails; those leaks are inside Assimp.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace {

bool read_number(const char* text, unsigned long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

bool write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long long parent = 0, memory = 0, seconds = 0;
    if (argc != 5 || !read_number(argv[1], parent) || !read_number(argv[2], memory) ||
        !read_number(argv[3], seconds) || seconds > 1u << 30)
        return 2;
    utils::apply_child_limits(pid_t(parent), memory, unsigned(seconds));

    std::vector<kelvor3::fbx_mesh_record> records;
    std::vector<std::string> side_files;
    std::string reason;
    const std::string bytes = kelvor3::fbx_import_file(argv[4], records, side_files, reason)
                                  ? kelvor3::encode_fbx_records(records, side_files)
                                  : kelvor3::encode_fbx_failure(reason);
    return write_all(STDOUT_FILENO, bytes) ? 0 : 3;
}
