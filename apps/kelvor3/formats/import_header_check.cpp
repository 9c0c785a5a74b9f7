#include "kelvor3/formats/import_header_check.hpp"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace kelvor3 {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) { return b > ~0ull - a ? ~0ull : a + b; }

// Assimp 5.2's PLY parser never returns on a header without its "end_header" line (a file cut
// inside its header), reads past its buffer on some, and crawls for ages through element counts
// far beyond what the file holds. It takes the signature after leading line ends, in any case.
const char* find_ply_fault(std::ifstream& in, std::uint64_t size)
{
    char c = 0;
    for (int skipped = 0; in.get(c) && is_space(c) && skipped < 4096; ++skipped) {
    }
    char magic[3] = {c, 0, 0};
    if (!in || !in.read(magic + 1, 2) || !boost::algorithm::iequals(std::string_view(magic, 3), "ply"))
        return nullptr;
    std::uint64_t elements = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("element", 0) == 0) {
            std::istringstream fields(line);
            std::string keyword, name;
            unsigned long long count = 0;
            if (fields >> keyword >> name >> count)
                elements = add_capped(elements, count);
        } else if (line.rfind("end_header", 0) == 0) {
            const std::streamoff body_start = in.tellg();
            if (body_start < 0 || std::uint64_t(body_start) > size || elements > size - std::uint64_t(body_start))
                return "the PLY header declares more elements than the file holds";
            return nullptr;
        }
    }
    return "the PLY header has no end_header line";
}

// Assimp's OFF importer allocates every vertex and face its header declares before it reads one:
// a few bytes can ask for gigabytes. Its header: optional "ST", "C", "N", "4", "n" prefixes, the
// word "OFF" (which may be missing), the dimension after an "n" prefix, then the vertex, face and
// edge counts; white space, line ends and '#' comment lines between the parts.
const char* find_off_fault(std::string_view head, std::uint64_t size, bool named_off)
{
    if (!named_off && !(head.size() >= 3 && boost::algorithm::iequals(head.substr(0, 3), "off")))
        return nullptr;
    std::size_t at = 0;
    auto next_token = [&] {
        for (;;) {
            while (at < head.size() && is_space(head[at]))
                ++at;
            if (at >= head.size() || head[at] != '#')
                return;
            while (at < head.size() && head[at] != '\n' && head[at] != '\r')
                ++at;
        }
    };
    auto starts = [&](std::string_view word) { return head.substr(at, word.size()) == word; };
    auto number = [&] {
        std::uint64_t value = 0;
        for (; at < head.size() && is_digit(head[at]); ++at)
            value = add_capped(value > ~0ull / 10 ? ~0ull : value * 10, std::uint64_t(head[at] - '0'));
        return value;
    };

    next_token();
    bool dimension = false;
    if (starts("ST"))
        at += 2;
    for (char prefix : {'C', 'N', '4'})
        if (at < head.size() && head[at] == prefix)
            ++at;
    if (at < head.size() && head[at] == 'n') {
        dimension = true;
        ++at;
    }
    if (starts("OFF"))
        at += 3;
    next_token();
    if (dimension) {
        number();
        next_token();
    }
    const std::uint64_t vertices = number();
    next_token();
    const std::uint64_t faces = number();
    next_token();
    number(); // edges
    next_token();
    // A header running to the end of what was read may go on: nothing is known then.
    if (at >= head.size() && head.size() < size)
        return nullptr;
    if (add_capped(vertices, faces) > size - at)
        return "the OFF header declares more vertices and faces than the file holds";
    return nullptr;
}

} // namespace

const char* find_import_header_fault(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0)
        return nullptr;
    const std::uint64_t size = std::uint64_t(end);
    in.seekg(0);
    std::string head(std::size_t(std::min<std::uint64_t>(size, 65536)), '\0');
    if (!in.read(head.data(), std::streamsize(head.size())))
        return nullptr;
    if (const char* fault = find_off_fault(head, size, boost::algorithm::iends_with(path, ".off")))
        return fault;
    in.seekg(0);
    return find_ply_fault(in, size);
}

} // namespace kelvor3
