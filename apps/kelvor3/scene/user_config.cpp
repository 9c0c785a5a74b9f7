#include "kelvor3/scene/user_config.hpp"

#include "utils/state_file.hpp"

namespace kelvor3 {

boost::property_tree::ptree read_config(const std::string& path, std::string& warning)
{
    boost::property_tree::ptree tree;
    utils::read_info_state_file(path, utils::max_config_file_bytes, tree, warning);
    return tree;
}

bool config_y_up(const boost::property_tree::ptree& config)
{
    return config.get_optional<bool>("scene.y_up").value_or(true);
}

}  // namespace kelvor3
