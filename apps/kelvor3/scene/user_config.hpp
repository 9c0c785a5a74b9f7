#pragma once
// config.info of the per-user folder as both programs read it, and the scene.y_up it holds.

#include <string>

#include <boost/property_tree/ptree.hpp>

namespace kelvor3 {

// config.info at `path` as a tree; a missing, unreadable or malformed file gives an empty tree,
// and so does anything but a regular file, or one nested too deeply (both with a warning).
boost::property_tree::ptree read_config(const std::string& path);

// scene.y_up of the configuration when present and readable as a bool, else true.
bool config_y_up(const boost::property_tree::ptree& config);

}  // namespace kelvor3
