#pragma once
// config.info of the per-user folder as both programs read it, and the scene.y_up it holds.

#include <string>

#include <boost/property_tree/ptree.hpp>

namespace kelvor3 {

// config.info at `path` as a tree (no more than utils::max_config_file_bytes are read). A missing
// file gives an empty tree; so does one that cannot be used (anything but a regular file, one too
// large, nested too deeply or malformed), which `warning` then names ("ignored \"PATH\": why;
// defaults are used"; else it is empty) for the caller to tell.
boost::property_tree::ptree read_config(const std::string& path, std::string& warning);

// scene.y_up of the configuration when present and readable as a bool, else true.
bool config_y_up(const boost::property_tree::ptree& config);

}  // namespace kelvor3
