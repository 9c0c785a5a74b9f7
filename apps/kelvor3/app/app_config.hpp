#pragma once
// The application object's values of config.info: reading them with their defaults, the colour
// packing, the automatic update check's date rule, and writing the file.

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <string>

#include "vmath/vmath.hpp"

namespace kelvor3 {

// The field of view range the settings dialog allows, in degrees.
inline constexpr float min_fov_degrees = 5.0f;
inline constexpr float max_fov_degrees = 120.0f;

// view.fov in degrees (default 60), clamped to the settings dialog's range; a value that is not
// a finite number takes the default.
float read_fov_degrees(const boost::property_tree::ptree& config);

// Degrees to radians and back as the program stores them (single precision).
float fov_radians(float degrees);
float fov_degrees(float radians);

// A packed colour 0xAABBGGRR: red byte 0, green byte 1, blue byte 2, each times 1/255; alpha ignored.
vmath::t_vec3 unpack_color(std::int32_t packed);

// Default packed colours of view.color.bg, view.color.wire and view.color.select.
inline constexpr std::int32_t default_background = -1;  // 0xFFFFFFFF
inline constexpr std::int32_t default_wire_color = std::int32_t(0xFF54433Au);
inline constexpr std::int32_t default_select_color = std::int32_t(0xFF80E6FFu);

// Seconds between automatic update checks: five days.
inline constexpr std::int64_t update_check_interval = 432000;

// Whether an automatic update check is due at `now` (seconds since 1970 UTC) after the one
// stored as `last` (same unit; absent: due at once). Compared in whole seconds without overflow
// for any stored value; a stored time later than now waits until five days after it.
bool update_check_due(std::int64_t now, const boost::optional<std::int64_t>& last);

// Writes the tree in the INFO format with an indent of four blanks, as a whole-file replacement:
// a failed write leaves the old file. Throws std::runtime_error naming the path on failure.
void write_config_file(const std::string& path, const boost::property_tree::ptree& config);

}  // namespace kelvor3
