/*
 * Builds the window title, takes a path's file name and reads the open dialog's remembered filter
 * index from the configuration.
 */
#include "kelvor3/app/open_rules.hpp"

#include <algorithm>

#include "utils/path_parts.hpp"
#include "utils/reason_text.hpp"

namespace kelvor3 {

std::string title_text(const std::string& file_name, bool has_objects)
{
    std::string title;
    if (!file_name.empty())
        title = utils::visible_text(file_name) + " - ";
    title += "Kelvor 3.0.54";
    if (!has_objects)
        title += " - Press F1 for help";
    return title;
}

std::string file_name_of(const std::string& path)
{
    return path.substr(utils::file_name_start(path, utils::any_slash));
}

int open_filter_index(const boost::property_tree::ptree& config)
{
    // A missing key gives 0; a stored 9 becomes 7, and -2 becomes 0.
    return std::clamp(config.get("saving.fmt3d", 0), 0, open_filter_count - 1);
}

}  // namespace kelvor3
