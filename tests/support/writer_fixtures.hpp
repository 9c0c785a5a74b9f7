#pragma once
// Helpers for the model writers' tests: three small meshes, a write through the writer a path
// picks, a folder's entries and a way to make file writes fail midway.

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "kelvor3/formats/format_modules.hpp"
#include "support/mesh_data.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// A triangle whose every index list is 0 1 2, with normals, UVs and AO.
inline mesh_data triangle(const std::string& name = "tri")
{
    mesh_data d;
    d.name = name;
    d.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    d.position_indices = {0, 1, 2};
    d.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    d.normal_indices = {0, 1, 2};
    d.uvs = {{0, 0}, {1, 0}, {0, 1}};
    d.uv_indices = {0, 1, 2};
    d.ao = {0.25f, 0.5f, 0.75f};
    d.ao_indices = {0, 1, 2};
    d.polygons = {{3, -1}};
    return d;
}

// A cube of six quads, corners sharing eight positions; AO per position.
inline mesh_data cube(const std::string& name)
{
    mesh_data d;
    d.name = name;
    d.positions = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                   {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    d.position_indices = {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7};
    d.normals = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (std::uint32_t f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
            d.normal_indices.push_back(f);
    d.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int f = 0; f < 6; ++f)
        for (std::uint32_t k = 0; k < 4; ++k)
            d.uv_indices.push_back(k);
    for (int i = 0; i < 8; ++i)
        d.ao.push_back(0.125f * float(i));
    d.ao_indices = d.position_indices;
    for (int f = 0; f < 6; ++f)
        d.polygons.push_back({4, 1});
    return d;
}

// A quad and a line: normals, UVs and AO per corner, turned +90 degrees about Z, moved by (1, 2, 3).
inline mesh_data quad_and_line()
{
    const float h = std::sqrt(0.5f);
    mesh_data o;
    o.name = "quad";
    o.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    o.position_indices = {0, 1, 2, 3, 0, 2};
    o.normals = {{0, 0, 1}, {0, 1, 0}};
    o.normal_indices = {0, 0, 1, 0, 1, 1};
    o.uvs = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
    o.uv_indices = {0, 1, 2, 3, 0, 0};
    o.ao = {0.25f, 0.75f};
    o.ao_indices = {0, 1, 1, 0, 1, 1};
    o.polygons = {{4, 0}, {2, 0}};
    o.transform = {{0, 0, h, h}, {1, 2, 3}};
    return o;
}

// Writes the objects to path with the writer its extension picks, AO as ao_format; the close's
// result (the writer's error() says why it failed).
inline bool write_objects(const std::string& path, int ao_format, const std::vector<mesh_data>& objects)
{
    const kelvor3::mesh_writer writer = kelvor3::pick_mesh_writer(path);
    writer.open(path.c_str(), ao_format);
    for (const mesh_data& o : objects) {
        const kelvor3::exchange_mesh m = o.record();
        writer.write(&m);
    }
    return writer.close();
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body in a child process that may not grow any file beyond max_file_bytes (writes past it
// fail with EFBIG instead of raising SIGXFSZ). Returns body's result, false when the child died.
inline bool run_with_file_size_limit(unsigned long max_file_bytes, const std::function<bool()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{max_file_bytes, max_file_bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return false;
    return WEXITSTATUS(status) == 0;
}

} // namespace test_support
