#include "utils/path_parts.hpp"

namespace utils {

std::size_t file_name_start(std::string_view path, std::string_view separators)
{
    const std::size_t last = path.find_last_of(separators);
    return last == std::string_view::npos ? 0 : last + 1;
}

std::string folder_part(std::string_view path, std::string_view separators)
{
    return std::string(path.substr(0, file_name_start(path, separators)));
}

std::string containing_folder(std::string_view path)
{
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos)
        return ".";
    return last == 0 ? "/" : std::string(path.substr(0, last));
}

}  // namespace utils
