// The code's folders stand in layers, the same that the libraries of CMakeLists.txt link: a file
// includes only from its own folder, from the folders below it and from engine/; engine/ includes
// nothing of apps/; a system library's headers are seen only where its library is linked; a
// class's members are defined in the folder of its header.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every folder of apps/kelvor3 that holds code, with the folders below it whose headers it may
// include: those its library links.
const std::map<std::string, std::set<std::string>> below = {
    {"mesh", {}},
    {"formats", {"mesh"}},
    {"unwrap", {"mesh"}},
    {"scene", {"mesh", "formats", "unwrap"}},
    {"ostrel", {"mesh", "formats", "unwrap", "scene"}},
    {"import", {"formats"}},
    {"view", {}},
    {"gui", {}},
    {"update", {}},
    {"bake", {"mesh", "formats", "unwrap", "scene", "ostrel"}},
    {"batch", {"mesh", "formats", "unwrap", "scene", "ostrel"}},
    {"app", {"mesh", "formats", "unwrap", "scene", "ostrel", "view", "gui", "update", "bake"}},
};

struct source_file {
    std::string path;   // from the source folder
    std::string folder; // "engine", or the folder under apps/kelvor3
    bool header = false;
    std::vector<std::string> lines;
};

std::vector<source_file> code_files()
{
    std::vector<source_file> files;
    const fs::path root = KELVOR_SOURCE_DIR;
    for (const char* top : {"engine", "apps/kelvor3"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h" && ext != ".inl"))
                continue;
            source_file f;
            f.path = entry.path().lexically_relative(root).generic_string();
            f.folder = top == std::string("engine") ? "engine" : std::next(fs::path(f.path).begin(), 2)->string();
            f.header = ext != ".cpp";
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                f.lines.push_back(line);
            files.push_back(std::move(f));
        }
    }
    return files;
}

TEST(layers, files_include_only_from_their_own_layer_and_those_below)
{
    // Headers of a system library, by their folder or name, and the only folder that may include them.
    const std::vector<std::pair<std::string, std::string>> system_owners = {
        {"SDL", "engine/platform/"}, {"gtk/", "engine/platform/"}, {"gdk/", "engine/platform/"},
        {"glib", "engine/platform/"}, {"EGL/", "engine/platform/"}, {"X11/", "engine/platform/"},
        {"curl/", "apps/kelvor3/update/"},
    };
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::string wrong;
    for (const source_file& f : code_files()) {
        if (f.folder != "engine" && below.count(f.folder) == 0) {
            wrong += f.path + ": its folder has no place in the layers\n";
            continue;
        }
        for (std::size_t i = 0; i < f.lines.size(); ++i) {
            std::smatch m;
            if (f.lines[i].find('#') == std::string::npos || !std::regex_search(f.lines[i], m, include))
                continue;
            const std::string header = m[2];
            bool ok = true;
            if (m[1] == "<") {
                for (const auto& [name, folder] : system_owners)
                    if (header.rfind(name, 0) == 0 && f.path.rfind(folder, 0) != 0)
                        ok = false;
            } else if (header.rfind("kelvor3/", 0) == 0) {
                const std::string to = header.substr(8, header.find('/', 8) - 8);
                ok = to == f.folder || (f.folder != "engine" && below.at(f.folder).count(to) != 0);
            }
            if (!ok)
                wrong += f.path + ":" + std::to_string(i + 1) + ": " + f.lines[i] + "\n";
        }
    }
    EXPECT_EQ(wrong, "");
}

TEST(layers, members_are_defined_in_the_folder_of_their_class)
{
    const std::vector<source_file> files = code_files();
    // Classes with a body, by the folders whose headers hold them.
    const std::regex class_head(R"(^\s*(?:template\s*<[^>]*>\s*)?(?:struct|class)\s+(\w+)\b[^;]*$)");
    std::map<std::string, std::set<std::string>> class_folders;
    for (const source_file& f : files)
        if (f.header)
            for (const std::string& line : f.lines) {
                std::smatch m;
                if ((line.find("struct") != std::string::npos || line.find("class") != std::string::npos) &&
                    std::regex_search(line, m, class_head))
                    class_folders[m[1]].insert(f.folder);
            }
    // An out-of-class definition starts at the line's start: "type name::member(".
    const std::regex member(R"(^[A-Za-z_][^;]*?\b(\w+)(?:<[^<>]*>)?::~?\w+\s*\()");
    std::string wrong;
    for (const source_file& f : files) {
        if (f.header)
            continue;
        for (std::size_t i = 0; i < f.lines.size(); ++i) {
            std::smatch m;
            if (f.lines[i].find("::") == std::string::npos || !std::regex_search(f.lines[i], m, member))
                continue;
            const auto c = class_folders.find(m[1]);
            if (c != class_folders.end() && c->second.count(f.folder) == 0)
                wrong += f.path + ":" + std::to_string(i + 1) + ": " + f.lines[i] + "\n";
        }
    }
    EXPECT_EQ(wrong, "");
}

} // namespace
