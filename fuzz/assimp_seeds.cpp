// Writes the first corpus of the Assimp bridge's fuzz target into the folder given as the only
// argument: a small sound file of each of several formats, and the hostile files that once hung
// Assimp or made it allocate without end. The first byte of each picks the extension, as in
// assimp_bridge_fuzz.cpp.

#include <cstdio>
#include <string>

#include "support/model_texts.hpp"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: assimp_seeds <folder>\n");
        return 1;
    }
    struct seed
    {
        const char* name;
        char extension; // index into the fuzz target's extensions
        std::string text;
    };
    const seed seeds[] = {
        {"triangle_dae", 0, model_texts::collada_triangle},  {"flooding_dae", 0, model_texts::collada_flooding()},
        {"triangle_ply", 1, model_texts::ply_triangle},      {"hanging_ply", 1, model_texts::ply_hanging},
        {"triangle_off", 2, model_texts::off_triangle},      {"flooding_off", 2, model_texts::off_flooding},
        {"triangle_stl", 3, model_texts::stl_triangle},      {"triangle_gltf", 4, model_texts::gltf_triangle},
        {"triangle_x", 6, model_texts::directx_triangle},    {"triangle_dxf", 8, model_texts::dxf_triangle},
    };
    for (const seed& s : seeds) {
        const std::string path = std::string(argv[1]) + "/" + s.name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fputc(s.extension, f) == EOF || std::fwrite(s.text.data(), 1, s.text.size(), f) != s.text.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
