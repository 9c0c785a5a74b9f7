#pragma once
// What the machine offers this process: processors it may run on and memory still free.

#include <cstdint>

namespace utils {

// The number of processors this process may run on (its affinity set), at least 1.
unsigned usable_processors();

// Bytes of memory the system reports as available to start new work without swapping
// (MemAvailable); 0 when it cannot be told.
std::uint64_t available_memory();

} // namespace utils
