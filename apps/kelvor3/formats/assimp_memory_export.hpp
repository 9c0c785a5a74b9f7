#pragma once

// Assimp exports held in memory: every file an exporter writes is kept under the name it gives it,
// so that all the files of a model are known, and can be checked and put in place together,
// before any of them reaches the disk.

#include <string>
#include <vector>

struct aiScene;

namespace kelvor3 {

// One file of an export: the name the exporter opened it by and its whole content.
struct exported_file {
    std::string name;
    std::string bytes;
};

// Exports scene with the Assimp exporter format (its id) as if to path, keeping each file the
// exporter writes in files, in the order it first opens them: path for the model, and the side
// files under the names the exporter builds from path (a glTF's buffer as path's stem + ".bin").
// False with error set when the export fails. Nothing is written to disk (an exporter that
// bypasses Assimp's file access, such as the 3MF one, must not be given here).
bool export_to_memory(const aiScene& scene, const std::string& format, const std::string& path,
                      std::vector<exported_file>& files, std::string& error);

} // namespace kelvor3
