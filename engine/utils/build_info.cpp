#include "utils/build_info.hpp"

namespace utils {

const char* build_architecture()
{
#if defined(__x86_64__) || defined(_M_X64)
    return "x64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x32";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__arm__) || defined(_M_ARM)
    return "arm32";
#else
    return "unknown";
#endif
}

}  // namespace utils
