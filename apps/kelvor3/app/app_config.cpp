/*
 * Reads, converts and writes the application's configuration values. The field of view is read
 * with a fallback and a clamp and converted between degrees and radians. Packed colours are split
 * into unit-range channels, and the update-check timing is decided from two second counts. The
 * tree is rendered as INFO text before the file is replaced.
 */
#include "kelvor3/app/app_config.hpp"

#include <boost/property_tree/info_parser.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "utils/replace_file.hpp"

namespace kelvor3 {

float read_fov_degrees(const boost::property_tree::ptree& config)
{
    // A missing key or text that does not parse as a float gives 60; for example, 200 is clamped
    // to 120 at the next steps.
    const float degrees = config.get("view.fov", 60.0f);
    if (!std::isfinite(degrees))
        return 60.0f;
    return std::clamp(degrees, min_fov_degrees, max_fov_degrees);
}

float fov_radians(float degrees)
{
    // 60 degrees gives about 1.0472 radians.
    return degrees * 6.2831855f * 0.0027777778f;
}

float fov_degrees(float radians)
{
    return radians * 360.0f * 0.15915494f;
}

vmath::t_vec3 unpack_color(std::int32_t packed)
{
    // The shifts work on the unsigned value, so a negative packed value still yields bytes 0 to
    // 255; for example, 0x3A in byte 0 gives 58/255, about 0.227 red.
    const auto bits = std::uint32_t(packed);
    constexpr float to_unit = 0.003921569f;
    return {float(bits & 0xFF) * to_unit, float((bits >> 8) & 0xFF) * to_unit, float((bits >> 16) & 0xFF) * to_unit};
}

bool update_check_due(std::int64_t now, const boost::optional<std::int64_t>& last)
{
    if (!last)
        return true;
    // now - last >= interval, without forming a difference that can overflow.
    if (*last < 0 && now >= 0)
        return true;
    // A stored time at or after 1970 with a current time before it counts as later than now.
    if (*last >= 0 && now < 0)
        return false;
    // Both values have the same sign here, so the subtraction cannot overflow; for example, last
    // 1000 and now 433000 differ by 432000, which is due.
    return now - *last >= update_check_interval;
}

void write_config_file(const std::string& path, const boost::property_tree::ptree& config)
{
    // The whole text is built in memory first, so the file is touched only with complete content.
    std::ostringstream text;
    boost::property_tree::write_info(text, config, boost::property_tree::info_writer_make_settings(' ', 4));
    if (!utils::replace_file(path, text.str()))
        BOOST_THROW_EXCEPTION(std::runtime_error("Failed to write " + path));
}

}  // namespace kelvor3
