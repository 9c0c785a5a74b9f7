#pragma once

// Text form of the per-model settings file, exposed for its tests.

#include <ostream>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "kelvor3/scene/scene.hpp"

namespace kelvor3 {

// The tree of the objects' settings: one entry per settings key, seven integers each.
boost::property_tree::ptree settings_tree(const std::vector<scene_object>& objects);

// Writes the tree in the INFO format (four blanks per level), quoting keys the INFO
// reader would not take back as they are.
void write_settings_text(std::ostream& out, const boost::property_tree::ptree& tree);

// Stores the tree's values into every object that has an entry, each clamped to its
// range; a value that is missing or not an integer keeps the object's current one.
void apply_settings_tree(const boost::property_tree::ptree& tree, std::vector<scene_object>& objects);

}  // namespace kelvor3
