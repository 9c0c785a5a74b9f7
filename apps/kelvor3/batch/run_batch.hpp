#pragma once
// The batch run: loads the input models, bakes every selected object and writes the results.

#include <boost/property_tree/ptree.hpp>

#include <string>
#include <vector>

#include "utils/substring.hpp"

namespace kelvor3 {

// Bakes the objects of `inputs` (model paths, at least one) into one scene.
// folder: the per-user folder. output: the exported model's path, or null for textures only.
// only / skip: object-name filters (views into argv). quality: subdivision level 1..100.
// width, height, msaa, eflood: as given on the command line (rounded and mapped here).
// config: the tree of config.info (may be empty). Throws on set-up failures and on a model that
// cannot be read or holds no objects. Returns false when a texture or the model could not be
// written (each is reported on standard output as it happens); true otherwise.
bool run_batch(const std::string& folder, const std::vector<const char*>& inputs, const char* output,
               const std::vector<utils::substring>& only, const std::vector<utils::substring>& skip,
               float overbright, float gamma, bool y_up, bool hemisphere, unsigned quality, unsigned width,
               unsigned height, int msaa, bool vert, bool unwrap, int eflood,
               const boost::property_tree::ptree& config);

}  // namespace kelvor3
