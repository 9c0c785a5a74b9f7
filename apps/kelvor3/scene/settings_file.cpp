// The per-model settings file: every object's bake settings in the INFO format, one
// entry per object name.

#include "kelvor3/scene/scene.hpp"
#include "kelvor3/scene/settings_file.hpp"

#include <algorithm>
#include <sstream>

#include <boost/property_tree/ptree.hpp>

#include "logging/log.hpp"
#include "utils/path_parts.hpp"
#include "utils/replace_file.hpp"
#include "utils/state_file.hpp"

namespace kelvor3 {

namespace {

struct settings_field {
    const char* key;
    std::int32_t bake_settings::*field;
    std::int32_t min, max;
};

constexpr settings_field fields[] = {
    {"mode", &bake_settings::mode, 2, 4}, {"w", &bake_settings::w, 2, 7},    {"h", &bake_settings::h, 2, 7},
    {"aa", &bake_settings::aa, 2, 5},     {"q", &bake_settings::q, 2, 101}, {"hemi", &bake_settings::hemi, 2, 3},
    {"o", &bake_settings::o, 1, 1000},
};

// The writer's escapes for quoted and unquoted text (the reader expands the same ones).
std::string escape(const std::string& s)
{
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\a': r += "\\a"; break;
        case '\b': r += "\\b"; break;
        case '\f': r += "\\f"; break;
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        case '\v': r += "\\v"; break;
        case '"': r += "\\\""; break;
        case '\\': r += "\\\\"; break;
        default: r += c;
        }
    }
    return r;
}

// A key the reader takes back unquoted. A leading '#' would read as a directive and a
// backslash as an escape, so both go in quotes as well.
bool is_bare_key(const std::string& escaped, const std::string& raw)
{
    return !escaped.empty() && escaped.find_first_of(" \t{};\n\"") == std::string::npos && raw[0] != '#' &&
           raw.find('\\') == std::string::npos;
}

}  // namespace

std::string settings_key(const std::string& object_name)
{
    if (object_name.empty())
        return "_";
    std::string key = object_name;
    std::replace(key.begin(), key.end(), '.', '_');
    return key;
}

std::string settings_path_for(const std::string& settings_folder, const std::string& model_path)
{
    return settings_folder + model_path.substr(utils::file_name_start(model_path, utils::any_slash)) + ".kelvor";
}

void write_settings_text(std::ostream& out, const boost::property_tree::ptree& tree)
{
    // The layout of the property tree's INFO writer with four blanks per level.
    for (const auto& [raw_key, entry] : tree) {
        std::string key = escape(raw_key);
        if (is_bare_key(key, raw_key))
            out << key << '\n';
        else
            out << '"' << key << "\"\n";
        out << "{\n";
        for (const auto& [name, value] : entry)
            out << "    " << name << ' ' << value.data() << '\n';
        out << "}\n";
    }
}

boost::property_tree::ptree settings_tree(const std::vector<scene_object>& objects)
{
    boost::property_tree::ptree tree;
    for (const scene_object& object : objects) {
        const scene_part& part = object.second;
        std::string key = settings_key(part.name);
        // Equal keys share one entry, at the place of the first, holding the last values.
        auto found = tree.find(key);
        boost::property_tree::ptree* entry;
        if (found == tree.not_found())
            entry = &tree.push_back({key, boost::property_tree::ptree()})->second;
        else {
            entry = &tree.to_iterator(found)->second;
            entry->clear();
        }
        for (const settings_field& f : fields)
            entry->put(f.key, part.settings.*f.field);
    }
    return tree;
}

void apply_settings_tree(const boost::property_tree::ptree& tree, std::vector<scene_object>& objects)
{
    for (scene_object& object : objects) {
        scene_part& part = object.second;
        auto found = tree.find(settings_key(part.name));
        if (found == tree.not_found())
            continue;
        const boost::property_tree::ptree& entry = found->second;
        for (const settings_field& f : fields) {
            std::int32_t value = part.settings.*f.field;
            auto child = entry.find(f.key);
            if (child != entry.not_found())
                value = child->second.get_value<std::int32_t>(value);
            value = std::clamp(value, f.min, f.max);
            if (f.field == &bake_settings::mode && value == bake_mode::texture && !part.has_uvs)
                value = bake_mode::vertex;
            part.settings.*f.field = value;
        }
    }
}

void scene::save_settings() const
{
    if (objects.empty() || settings_path.empty())
        return;
    try {
        std::ostringstream text;
        write_settings_text(text, settings_tree(objects));
        // Replaced only once complete, so a failed write leaves the old file as it was.
        utils::replace_file(settings_path, text.view());
    } catch (...) {
    }
}

void scene::load_settings()
{
    // Read without blocking, up to a bound, and refused when nested too deeply, like every state
    // file; one that cannot be used is named in the log.
    boost::property_tree::ptree tree;
    std::string warning;
    if (!utils::read_info_state_file(settings_path, utils::max_settings_file_bytes, tree, warning)) {
        if (!warning.empty() && (logging::mask & logging::level::warn))
            logging::warn() << warning << logging::endl;
        return;
    }
    apply_settings_tree(tree, objects);
}

}  // namespace kelvor3
