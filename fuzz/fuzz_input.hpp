#pragma once

// Shared by the reader fuzz targets: the readers open paths, so each input is written to one
// file per process (in memory-backed /dev/shm when there is one), and every record a reader
// yields must keep the exchange index rule.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelvor3/formats/exchange_check.hpp"

namespace fuzz {

inline const std::string& input_path(const char* extension)
{
    static const std::string path = [extension] {
        std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return dir + "/kelvor_fuzz_" + std::to_string(getpid()) + extension;
    }();
    return path;
}

inline void write_input(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

// Reads every record through the module and stops the run on one that breaks the index rule.
template <class Open, class Next, class Close>
void read_all(const std::string& path, Open open, Next next, Close close)
{
    open(path.c_str());
    while (const kelvor3::exchange_mesh* m = next()) {
        if (const char* fault = kelvor3::find_exchange_mesh_fault(*m)) {
            std::fprintf(stderr, "unsound record: %s\n", fault);
            std::abort();
        }
    }
    close();
}

} // namespace fuzz
