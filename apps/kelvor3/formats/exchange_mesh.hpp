#pragma once

// The neutral per-object record every model reader delivers and every model writer takes,
// and the plain-function shape of a reader module and of a writer module.

#include <cstdint>
#include <string>
#include <vector>

#include "vmath/vmath.hpp"

namespace kelvor3 {

// One polygon; its corners follow those of the polygon before it in every index list.
struct exchange_polygon
{
    std::uint32_t vertex_count;   // number of corners
    std::int32_t smoothing_group; // reader's value; see no_smoothing, else only compared for equality
};

// The smoothing group of a polygon smoothed with no other (an OBJ face under "s off" or "s 0"):
// an object without normals of its own gives it its face normal at every corner.
inline constexpr std::int32_t no_smoothing = 0;

// One object. The record owns nothing: a reader's record and its arrays stay valid until the
// reader's next next() or close(); a record handed to a writer is valid only during write().
// An absent attribute (normals, uvs, ao) has a null array, count 0 and a null index list.
// A present attribute has exactly corner_count indices, each below its count, and the polygons'
// vertex counts add up to corner_count. find_exchange_mesh_fault() (exchange_check.hpp) tests this.
struct exchange_mesh
{
    const char* name;    // never null
    const char* texture; // readers: always ""; writers: AO texture file name, "" for none

    const vmath::t_vec3* positions; // object space
    std::uint32_t position_count;
    const std::uint32_t* position_indices; // corner_count entries

    const vmath::t_vec3* normals; // not necessarily unit length; null when absent
    std::uint32_t normal_count;
    const std::uint32_t* normal_indices;

    const float (*uvs)[2]; // (u, v); null when absent
    std::uint32_t uv_count;
    const std::uint32_t* uv_indices;

    const float* ao; // per-vertex AO, writers only; readers give null
    std::uint32_t ao_count;
    const std::uint32_t* ao_indices;

    std::uint32_t corner_count;

    const exchange_polygon* polygons;
    std::uint32_t polygon_count;

    // A point p of the object lies at quat_transform(rotation, p) + translation.
    vmath::transform transform;
};

// How a writer stores per-vertex AO (configuration key saving.v_ao_format, clamped to 0..2).
enum vertex_ao_format : int
{
    vertex_color = 0, // "Vertex Color"
    u_texcoord = 1,   // "U texcoord"
    w_texcoord = 2,   // "W texcoord"
};

// A reader module: open(path) reads the file into the module's single state (freeing any earlier
// one), next() returns the next record or null, close() frees the state. A file that cannot be
// read yields no records; a module that can say why gives error(): the reason the last open read
// nothing, "" when it read the file; null for modules that give no reasons. A module whose models
// name other files gives side_files(out): appends the files besides the model that the last open
// read or found named (material libraries, textures, buffers), as paths from the working folder.
// Not re-entrant; one model at a time.
struct mesh_reader
{
    void (*open)(const char* path);
    const exchange_mesh* (*next)();
    void (*close)();
    const char* (*error)() = nullptr;
    void (*side_files)(std::vector<std::string>& out) = nullptr;
    void (*warnings)(std::vector<std::string>& out) = nullptr;
};

// A writer module: open(path, ao_format) starts a model without touching the file, write() adds
// one object (copying what it keeps), close() writes the whole file and frees the state.
// A writer whose output cannot be created writes nothing and neither logs nor throws; close()
// returns whether the file was written, so the caller can report a failed save. A module that
// can say why gives error(): the reason the last close wrote nothing; null for the others.
struct mesh_writer
{
    void (*open)(const char* path, int ao_format);
    void (*write)(const exchange_mesh* mesh);
    bool (*close)();
    const char* (*error)() = nullptr;
};

} // namespace kelvor3
