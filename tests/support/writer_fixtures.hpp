#pragma once
// Helpers for the model writers' tests: two small meshes and a way to make file writes fail
// midway.

#include <csignal>
#include <functional>
#include <cstdint>
#include <string>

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
