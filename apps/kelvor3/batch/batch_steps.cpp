#include "kelvor3/batch/batch_steps.hpp"

#include <boost/algorithm/string/predicate.hpp>

#include "kelvor3/formats/format_modules.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

namespace kelvor3 {

unsigned round_texture_size(unsigned& size)
{
    unsigned code = 2;
    while (code < 7 && size > (1u << (code + 5)))
        ++code;
    size = 1u << (code + 5);
    return code;
}

unsigned msaa_code_of(int msaa)
{
    const unsigned value = static_cast<unsigned>(msaa);
    if (value <= 1)
        return 2;
    if (value == 2)
        return 3;
    if (value <= 4)
        return 4;
    return 5;
}

namespace {

bool contains_any(const std::string& name, const std::vector<utils::substring>& parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const utils::substring& s) {
        return name.find(std::string_view(s.begin, s.size)) != std::string::npos;
    });
}

} // namespace

bool name_has_skip_substring(const std::string& name, const std::vector<utils::substring>& skip)
{
    return contains_any(name, skip);
}

bool object_taken(const std::string& name, const std::vector<utils::substring>& only,
                  const std::vector<utils::substring>& skip)
{
    if (!only.empty() && !contains_any(name, only))
        return false;
    return !name_has_skip_substring(name, skip);
}

bool is_image_path(const char* path)
{
    const std::string_view p(path);
    return boost::algorithm::iends_with(p, ".png") || boost::algorithm::iends_with(p, ".tga") ||
           boost::algorithm::iends_with(p, ".hdr");
}

unsigned edge_flood_radius(int eflood)
{
    return static_cast<unsigned>((static_cast<long long>(eflood) + 2) / 3 * 3);
}

unsigned edge_flood_passes(int eflood, unsigned width, unsigned height)
{
    if (eflood < 0)
        return std::max(1u, std::max(width / 4, height / 4) / 3);
    // A pass reaches 3 texels further; past the texture's longer side nothing is left to fill.
    const unsigned useful = (std::max(width, height) + 2) / 3;
    return std::min(edge_flood_radius(eflood) / 3, useful);
}

int overbright_percent(float overbright)
{
    const double percent = static_cast<double>(overbright) * 100.0 + 0.5;
    if (std::isnan(percent))
        return 0;
    return static_cast<int>(std::clamp(percent, double(INT_MIN), double(INT_MAX)));
}

const char* overwritten_input(const std::string& path, const std::vector<const char*>& inputs)
{
    for (const char* input : inputs)
        if (same_file(path, input))
            return input;
    return nullptr;
}

std::string vertex_ao_loss(const std::string& output, int ao_format)
{
    if (writer_keeps_vertex_ao(output, ao_format))
        return {};
    std::string keeping;
    for (int format = 0; format <= 2; ++format)
        if (writer_keeps_vertex_ao(output, format))
            keeping += (keeping.empty() ? "" : " or ") + std::to_string(format);
    std::string text = "per-vertex AO is not written to \"" + output + "\" with saving.v_ao_format " +
                       std::to_string(ao_format) + "; ";
    return text + (keeping.empty() ? "no saving.v_ao_format keeps it in this format"
                                   : "saving.v_ao_format " + keeping + " keeps it");
}

std::string vertex_ao_warning(const char* output, int ao_format)
{
    const std::string loss = vertex_ao_loss(output, ao_format);
    return loss.empty() ? loss : "  WARNING: " + loss + "\n";
}

} // namespace kelvor3
