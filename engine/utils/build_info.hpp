#pragma once
// Facts about the build that the programs write into their logs.

namespace utils {

// The processor architecture the program was built for: "x64", "x32", "arm64", "arm32", or
// "unknown" for any other.
const char* build_architecture();

}  // namespace utils
