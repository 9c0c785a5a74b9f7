#include "kelvor3/formats/obj_side_files.hpp"

#include <boost/algorithm/string/case_conv.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_set>

#include "kelvor3/formats/text_encoding.hpp"
#include "utils/path_parts.hpp"
#include "utils/regular_file.hpp"
#include "utils/substring.hpp"

namespace kelvor3 {

namespace {

bool is_number(std::string_view word)
{
    if (word.empty())
        return false;
    const std::string text(word);
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// Libraries spell keywords and options in any case ("MAP_KD", "-BM").
bool is_texture_keyword(std::string_view word)
{
    const std::string keyword = boost::algorithm::to_lower_copy(std::string(word));
    if (keyword.starts_with("map_"))
        return true;
    for (std::string_view k : {"bump", "disp", "decal", "refl", "norm"})
        if (keyword == k)
            return true;
    return false;
}

// The words an option takes after it: 1 for most, 2 for "-mm", up to 3 numbers for "-o", "-s"
// and "-t" (-1); an unknown option takes none.
int option_words(std::string_view word)
{
    const std::string option = boost::algorithm::to_lower_copy(std::string(word));
    for (std::string_view o : {"-blendu", "-blendv", "-bm", "-boost", "-cc", "-clamp", "-imfchan", "-texres", "-type"})
        if (option == o)
            return 1;
    if (option == "-mm")
        return 2;
    if (option == "-o" || option == "-s" || option == "-t")
        return -1;
    return 0;
}

// The texture file of one statement, given what follows its keyword.
std::string_view statement_file(std::string_view rest)
{
    rest = utils::trim(rest);
    while (!rest.empty() && rest.front() == '-') {
        std::string_view after = rest;
        const std::string_view option = utils::next_token(after);
        const int words = option_words(option);
        if (words >= 0) {
            for (int i = 0; i < words; ++i)
                utils::next_token(after);
        } else {
            for (int i = 0; i < 3; ++i) {
                std::string_view probe = after;
                if (!is_number(utils::next_token(probe)))
                    break;
                after = probe;
            }
        }
        rest = utils::trim(after);
    }
    return rest;
}

std::string beside(const std::string& folder, const std::string& name)
{
    return !name.empty() && name.front() == '/' ? name : folder + name;
}

// The files a name of a library or an OBJ may mean: the name as it stands and, when it holds a
// '\\' (a library made on Windows), the name with '/' for each one.
std::vector<std::string> spellings(const std::string& name)
{
    std::vector<std::string> out{name};
    if (name.find('\\') != std::string::npos) {
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        out.push_back(std::move(slashed));
    }
    return out;
}

} // namespace

std::vector<std::string> material_library_names(std::string_view rest)
{
    std::vector<std::string> names;
    rest = utils::trim(rest);
    if (rest.empty())
        return names;
    names.emplace_back(rest);
    std::string_view words = rest;
    if (utils::next_token(words).size() == rest.size())
        return names;
    words = rest;
    while (!utils::trim(words).empty())
        names.emplace_back(utils::next_token(words));
    return names;
}

std::vector<std::string> mtl_texture_names(std::string_view text)
{
    std::vector<std::string> names;
    utils::substring rest{text.data(), static_cast<unsigned>(std::min<std::size_t>(text.size(), UINT_MAX))};
    while (!rest.empty()) {
        const utils::substring line = utils::next_line(rest);
        std::string_view words(line.begin, line.size);
        if (!is_texture_keyword(utils::next_token(words)))
            continue;
        const std::string_view file = statement_file(words);
        if (!file.empty())
            names.emplace_back(file);
    }
    return names;
}

void obj_side_files(const std::string& obj_path, const std::vector<std::string>& libraries,
                    std::vector<std::string>& out, std::vector<std::string>& warnings)
{
    std::unordered_set<std::string> seen(out.begin(), out.end());
    auto add = [&](const std::string& path) { return seen.insert(path).second ? (out.push_back(path), true) : false; };
    std::string text;
    // Adds the library and, when it is a regular file, the textures it names.
    auto add_library = [&](const std::string& library) {
        if (!add(library))
            return;
        const utils::regular_file_status status = utils::read_regular_file(library, text, max_material_library_bytes);
        if (status == utils::regular_file_status::too_large)
            warnings.push_back("the material library \"" + library + "\" is larger than " +
                               std::to_string(max_material_library_bytes >> 20) +
                               " MiB and is not read: outputs are not checked against the textures it names");
        if (status != utils::regular_file_status::read)
            return;
        const std::string library_folder = utils::folder_part(library);
        std::string converted;
        for (const std::string& texture : mtl_texture_names(utf8_text(text, converted)))
            for (const std::string& file : spellings(texture))
                add(beside(library_folder, file));
    };
    const std::string model_folder = utils::folder_part(obj_path);
    for (const std::string& line : libraries)
        for (const std::string& name : material_library_names(line))
            for (const std::string& spelling : spellings(name))
                add_library(beside(model_folder, spelling));
}

} // namespace kelvor3
