/*
 * Copies the name, replaces forbidden and control bytes with '-', then dashes out a name made only
 * of dots.
 */
#include "kelvor3/formats/safe_file_name.hpp"

#include <algorithm>
#include <cstring>

namespace kelvor3 {

std::string safe_file_name(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || std::strchr("\\/:*?\"<>|", c))
            c = '-';
    }
    // An empty name passes all_of vacuously, and fill leaves it empty.
    if (std::all_of(out.begin(), out.end(), [](char c) { return c == '.'; }))
        std::fill(out.begin(), out.end(), '-');
    return out;
}

} // namespace kelvor3
