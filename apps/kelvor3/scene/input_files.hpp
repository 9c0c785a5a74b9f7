#pragma once
// The files the loaded models are and use, and the rule that no output of either program
// replaces one of them.

#include <string>
#include <vector>

namespace kelvor3 {

// A file an input model is (model == path) or uses: a material library, a texture or another
// side file it names, as its reader found it.
struct input_file {
    std::string path;
    std::string model;
};

// True when a and b name one file: the same device and inode when both exist, else the same
// path once made absolute and resolved (symbolic links of its existing part followed).
bool same_file(const std::string& a, const std::string& b);

// Why none of paths may be written: the refusal naming the first of them that is one of inputs
// ("refusing to write "X" over the input model "M"" or "refusing to write "X" over "Y", which
// the input model "M" uses"); empty when none of them is.
std::string find_overwrite_refusal(const std::vector<std::string>& paths, const std::vector<input_file>& inputs);

} // namespace kelvor3
