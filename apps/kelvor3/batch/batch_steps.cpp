#include "kelvor3/batch/batch_steps.hpp"

#include <boost/algorithm/string/predicate.hpp>

#include "kelvor3/scene/model_export.hpp"
#include "utils/reason_text.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

namespace kelvor3 {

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

std::string vertex_ao_warning(const char* output, int ao_format)
{
    const std::string loss = vertex_ao_loss(output, ao_format);
    return loss.empty() ? loss : "  WARNING: " + loss + "\n";
}

std::string shared_image_warning(const char* output, unsigned objects)
{
    if (objects < 2)
        return {};
    return "  WARNING: " + std::to_string(objects) + " objects would write their AO to " + utils::quoted_text(output) +
           ", each over the one before, so the last one's stays; -only picks one\n";
}

} // namespace kelvor3
