#include "wnd_system/file_dialogs.hpp"

#include "utils/path_parts.hpp"

#include <cctype>

namespace wnd_system::detail {

namespace {

bool ends_with_no_case(const std::string& name, const std::string& suffix)
{
    if (suffix.size() > name.size())
        return false;
    const std::size_t start = name.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[start + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

template <class F>
void for_each_pattern(const std::string& patterns, F&& f)
{
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        if (end > start && f(patterns.substr(start, end - start)))
            return;
        start = end + 1;
    }
}

bool matches_every_name(const std::string& pattern)
{
    return pattern == "*" || pattern == "*.*";
}

}  // namespace

const std::vector<file_filter>& open_filters()
{
    static const std::vector<file_filter> filters = {
        {"FBX", "*.fbx"},
        {"Wavefront OBJ", "*.obj"},
        {"3D Studio 3DS", "*.3ds"},
        {"Collada DAE", "*.dae"},
        {"Autodesk AutoCAD DXF", "*.dxf"},
        {"LightWave 3D LWO", "*.lwo"},
        {"Alembic ABC", "*.abc"},
        {"All files", "*.*"},
    };
    return filters;
}

bool filter_matches(const std::string& patterns, const std::string& name)
{
    bool matched = false;
    for_each_pattern(patterns, [&](const std::string& pattern) {
        if (matches_every_name(pattern))
            matched = true;
        else if (pattern.size() > 2 && pattern[0] == '*' && pattern[1] == '.')
            matched = ends_with_no_case(name, pattern.substr(1));
        return matched;
    });
    return matched;
}

std::string with_default_extension(const std::string& path, const std::string& patterns)
{
    const std::string name = path.substr(utils::file_name_start(path));
    if (name.empty() || name.find('.', 1) != std::string::npos)
        return path;
    std::string extension;
    for_each_pattern(patterns, [&](const std::string& pattern) {
        if (matches_every_name(pattern) || pattern.size() < 3 || pattern[0] != '*' ||
            pattern[1] != '.' || pattern.find_first_of("*?", 2) != std::string::npos)
            return false;
        extension = pattern.substr(1);
        return true;
    });
    return path + extension;
}

}  // namespace wnd_system::detail
