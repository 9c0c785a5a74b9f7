#pragma once

// The limits under which a model file is imported through Assimp (in the import helper process):
// generous for any genuine model, reached within seconds by a file crafted to hang the importer or
// to make it allocate without end.

#include <cstdint>

namespace kelvor3 {

struct import_limits
{
    std::uint64_t memory_bytes; // address space the import may add to the helper's own
    unsigned seconds;           // processor time, and apart from it time spent idle (asleep,
                                // blocked or stopped; waiting for a processor is not idle)
    unsigned wall_seconds;      // wall-clock time from the helper's start to its end, however
                                // busy the machine: only a helper that hardly ever gets a
                                // processor comes near it
};

// Limits for a file of file_bytes on a machine with machine_bytes of memory: memory 1 GiB plus
// 64 bytes per byte of file, but never above half of machine_bytes (when it is not 0); time 20 seconds plus 2 seconds
// per started MiB of file, and sixty times as much in wall-clock time.
import_limits import_limits_for(std::uint64_t file_bytes, std::uint64_t machine_bytes);

} // namespace kelvor3
