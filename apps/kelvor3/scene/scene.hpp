#pragma once

// The loaded scene: GPU buffer sets of the loaded model files, the objects built from
// them, their bounds, the selection and every object's bake settings.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gl/objects.hpp"
#include "vmath/vmath.hpp"
#include "kelvor3/formats/exchange_mesh.hpp"
#include "kelvor3/scene/input_files.hpp"

namespace kelvor3 {

// Values of bake_settings::mode. 0 and 1 only occur in the selection summary.
namespace bake_mode {
enum : std::int32_t {
    none = 0,     // summary: nothing selected
    mixed = 1,    // summary: the selected objects differ
    skip = 2,
    texture = 3,  // needs texture coordinates
    vertex = 4,
};
}

// Nine 32-bit words of bake settings per object. The codes start at 2 so that 0 and 1
// stay free for the selection summary (see scene::selection_settings).
struct bake_settings {
    std::int32_t mode;  // bake_mode
    std::int32_t w;     // 2..7: texture width 1 << (w + 5)
    std::int32_t h;     // 2..7: texture height 1 << (h + 5)
    std::int32_t aa;    // 2..5: samples 1 << (aa - 2)
    std::int32_t q;     // 2..101: subdivision level q - 1, 10 s^2 + 2 directions
    std::int32_t hemi;  // 2 off, 3 on (directions with z >= 0 only)
    std::int32_t o;     // 1..1000: overbright in percent
    float scale;        // set after baking; read-back = raw * o * scale
    float gamma;        // 1 = no power applied on read-back
};
static_assert(sizeof(bake_settings) == 36, "bake settings are nine 32-bit words");

// The settings a freshly built object gets: texture mode when it has texture coordinates,
// vertex mode otherwise; 512 x 512, one sample, 2252 directions, full sphere, 100 %.
bake_settings default_bake_settings(bool has_uvs);

// The summary of an empty selection: mode 0, w/h/aa/q/hemi 0, o -1, scale and gamma 0.
bake_settings empty_selection_settings();

inline unsigned texture_width(const bake_settings& s) { return 1u << (s.w + 5); }
inline unsigned texture_height(const bake_settings& s) { return 1u << (s.h + 5); }
inline unsigned sample_count(const bake_settings& s) { return 1u << (s.aa - 2); }
inline unsigned subdivision_level(const bake_settings& s) { return unsigned(s.q - 1); }
inline unsigned direction_count(const bake_settings& s)
{
    unsigned l = subdivision_level(s);
    return 10 * l * l + 2;
}

using uv_pair = std::array<float, 2>;

// An object's source geometry as its reader delivered it (object space, one index per
// corner and attribute, polygons of any size), with the load-time Y-up turn already in
// its transform. Kept so that the object can be exported and unwrapped again.
struct part_geometry {
    std::vector<vmath::t_vec3> positions;
    std::vector<std::uint32_t> position_indices;  // one per corner
    std::vector<vmath::t_vec3> normals;           // empty when the reader gave none
    std::vector<std::uint32_t> normal_indices;    // one per corner when normals exist
    std::vector<uv_pair> uvs;                     // empty when the reader gave none
    std::vector<std::uint32_t> uv_indices;        // one per corner when uvs exist
    std::vector<std::uint32_t> corner_vertices;   // per corner: its welded vertex (0-based within the object)
    std::vector<exchange_polygon> polygons;       // in reader order
    vmath::transform transform{};
};

// One object of the scene. Move-only; destroying it deletes its textures, so the GL
// context must be current.
struct scene_part {
    std::uint32_t max_index = 0;     // vertex count - 1 (end of the draw range relative to base_vertex)
    std::uint32_t index_count = 0;   // 3 per triangle
    std::uint32_t base_vertex = 0;   // first vertex in the vertex buffer; stored indices include it
    std::uint32_t index_offset = 0;  // byte offset of the first index (4 x first index)
    float bounds[6] = {};            // world box: min x, y, z, max x, y, z
    vmath::bsphere sphere{};         // world bounding sphere
    vmath::dsphere bake_sphere{};    // the same, placed the same relative to the object anywhere (bake_sphere)
    float uv_bounds[4] = {0, 0, 1, 1};
    std::string name;
    bool has_uvs = false;
    bool uv_covers_area = false;     // some triangle has non-zero area in UV space
    bake_settings settings = default_bake_settings(false);
    bool needs_bake = false;
    gl::texture ao_texture;          // baked AO texture (R32F), 0 when none
    gl::texture vertex_ao_texture;   // baked per-vertex AO grid (R32F), 0 when none
    std::unique_ptr<vmath::t_vec4[]> generator_input;  // per vertex: world position, packed normal in w
    std::uint32_t vertex_count = 0;
    std::unique_ptr<part_geometry> geometry = std::make_unique<part_geometry>();

    scene_part() = default;
    scene_part(scene_part&&) noexcept = default;
    scene_part& operator=(scene_part&&) noexcept = default;
    scene_part(const scene_part&) = delete;
    scene_part& operator=(const scene_part&) = delete;

    // Fills out from the part's source geometry; every pointer borrows from the part and
    // stays valid while the part lives unchanged. With y_up the load-time turn is undone.
    void to_exchange_mesh(exchange_mesh& out, bool y_up) const;
};

// One scene object: the vertex-array name of the buffer set holding it, and the part.
using scene_object = std::pair<unsigned, scene_part>;

struct built_model;

// The GPU buffers of one loaded model file (or of one unwrapped object). Move-only;
// destruction deletes the vertex array, then the index buffer, then the vertex buffer.
struct scene_file {
    // One vertex as uploaded: 32 bytes of floats.
    struct vertex {
        vmath::t_vec3 position;  // world space
        vmath::t_vec3 normal;    // world space
        float uv[2];             // (0, 0) for objects without texture coordinates
    };

    gl::buffer vertex_buffer;
    gl::buffer index_buffer;
    gl::vertex_array vertex_array;

    // No buffers (all names 0).
    scene_file() = default;

    // Uploads a model read and built (read_model) and appends its objects, moved out of it, to
    // objects, with this set's vertex array as their first member. A model without objects
    // leaves all names 0 and needs no GL; otherwise the GL context must be current.
    scene_file(built_model&& model, std::vector<scene_object>& objects);

    // Buffers for one object whose vertices and indices are given; object.first becomes
    // the new vertex array. Throws on GL_OUT_OF_MEMORY.
    scene_file(const std::vector<vertex>& vertices, const std::vector<std::uint32_t>& indices,
               scene_object& object);

    scene_file(scene_file&&) noexcept = default;
    scene_file& operator=(scene_file&&) noexcept = default;

    // Uploads vertices and indices and appends one object per part (moved in). Does
    // nothing when parts is empty. Throws on GL_OUT_OF_MEMORY.
    void make_buffers(std::span<const vertex> vertices, std::span<const std::uint32_t> indices,
                      std::vector<scene_part>& parts, std::vector<scene_object>& objects);
};
static_assert(sizeof(scene_file::vertex) == 32, "the vertex layout is fixed at 32 bytes");

// A model read into CPU memory and built, ready for upload: all vertices and indices of
// the file, one part per object.
struct built_model {
    std::vector<scene_file::vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<scene_part> parts;
    std::vector<std::string> side_files;  // what the reader says the model uses besides itself
    std::vector<std::string> warnings;    // what the reader says the user should know (also logged)
};

// Appends one record to model: copies its geometry into a new part (with the Y-up turn
// when y_up), builds it and appends its vertices and indices. Returns false and appends
// nothing when the record breaks the exchange record's index rule, holds no face (a polygon
// of three or more corners), has a non-finite position (in the record, its placement, or
// once placed in the world) or a non-finite texture coordinate; fault, when given, then
// names the reason.
bool add_record(built_model& model, const exchange_mesh& record, bool y_up, const char** fault = nullptr);

// Reads the model at path through the reader its extension picks (or through reader when
// given) and builds every object; no GL needed. Records breaking the index rule, records of
// points and lines only and records with a non-finite position or texture coordinate are
// skipped with a warning
// naming them and the reason. The Y-up turn applies only to ".obj" and ".lwo" paths, and
// only when y_up. The reader is closed on every way out.
// A reader that gives a reason for reading nothing makes it throw std::runtime_error
// "cannot read model file \"PATH\": " and the reason, logged as an error first. The files
// the reader says the model uses go into model.side_files, and its warnings, each logged,
// into model.warnings.
void read_model(const std::string& path, bool y_up, built_model& model, const mesh_reader* reader = nullptr);

// As read_model, but for a model the user names: first checks that path is a regular file that
// opens for reading, and gives back instead of throwing why the model cannot be opened, in the
// words both programs report it with (logged as an error line): "cannot read model file \"PATH\""
// for a path that names no such file (missing, a folder, not permitted), that text followed by
// ": " and the reason for a reader that gives one, "no objects in model file \"PATH\"" for a
// file that yields no object. Empty when model holds at least one object.
std::string read_model_file(const std::string& path, bool y_up, built_model& model,
                            const mesh_reader* reader = nullptr);

// Builds one object from part.geometry (must be present): empties and fills vertices
// (the object's welded vertices in world space) and indices (its triangles, offset by
// base_vertex), writes geometry->corner_vertices and every derived field of the part
// (draw range, bounds, sphere, uv bounds, whether the uvs cover area, default settings,
// needs_bake, generator input).
// first_index is the position of the object's first index in the shared index buffer.
void build_part(std::vector<scene_file::vertex>& vertices, std::vector<std::uint32_t>& indices,
                scene_part& part, std::uint32_t base_vertex, std::uint32_t first_index);

// Packs a normal into one float for the per-vertex generator: Y code (rounded) times
// 4096 plus X code (not rounded), with the sign bit of n.z. n is normalised first; a
// zero or non-finite normal packs as (0, 0, +0).
float pack_normal(const vmath::t_vec3& n);

// A box in the frame turned by `rotation`: bounded in x and y, and in z from z_min upwards
// without bound (what lies beyond the top still counts: a clamped depth pass draws it at 0).
struct view_box {
    vmath::t_quat rotation;
    float min[3];  // x, y, z
    float max[2];  // x, y
};

// False only when the world box `bounds` (min x, y, z, max x, y, z), turned by box.rotation,
// lies wholly outside box: beside it in x or y, or below z_min. NaN bounds reach every box.
bool reaches(const float bounds[6], const view_box& box);

// Draws the part's triangles as an index range of its buffer set. The caller binds the
// part's vertex array (the first member of its object pair) beforehand.
void draw_part(const scene_part& part);

// The loaded scene of both programs. Destroying or clearing it deletes GL objects and
// writes the model's settings file.
struct scene {
    std::string settings_folder;  // per-model settings files, with a trailing separator
    std::string settings_path;    // settings file of the model loaded last; empty before
    std::vector<scene_file> files;
    float bounds[6];              // box of all objects; +inf x3, -inf x3 when none
    std::uint32_t uv_object_count = 0;
    std::vector<scene_object> objects;
    std::vector<std::uint32_t> selection;  // object i selected: bit i % 32 of word i / 32
    std::uint32_t object_count = 0;
    std::vector<input_file> inputs;        // the loaded models and the files they use, in load order
    bake_settings selection_settings;

    // An empty scene whose settings files live in settings_folder.
    explicit scene(const char* settings_folder);
    ~scene();
    scene(const scene&) = delete;
    scene& operator=(const scene&) = delete;

    // Saves the settings file, then drops every object and buffer set, bounds, selection and
    // the input files.
    void clear();

    // Appends the objects of the model at path (Y-up files turned to Z-up when y_up),
    // restores their settings from the model's settings file and extends the selection;
    // adds the model and the files it uses to inputs.
    // Reader, build and GL_OUT_OF_MEMORY exceptions propagate; the scene is then unchanged.
    // reader, when given, replaces the reader the extension picks.
    void load_file(const std::string& path, bool y_up, const mesh_reader* reader = nullptr);

    // The second half of load_file: appends the objects of a model read from path (read_model
    // or read_model_file), restores their settings and extends the selection. Throws only on
    // GL_OUT_OF_MEMORY, leaving the scene unchanged.
    void add_model(const std::string& path, built_model&& model);

    // Draws every object with whatever program and framebuffer the caller has bound;
    // leaves vertex array 0 bound.
    void draw() const;

    // As draw, but only the objects whose bounds reach box; objects outside it are left out.
    void draw(const view_box& box) const;

    // Recomputes selection_settings from the selection bits and the objects' settings.
    void update_selection();

    // Writes every object's settings to settings_path (nothing without objects or path);
    // errors are swallowed.
    void save_settings() const;

    // Reads settings_path into every object with an entry; a missing or malformed file
    // changes nothing, nor does anything but a regular file or a file nested too deeply
    // (those with a warning).
    void load_settings();

    // Gives one object new texture coordinates and a buffer set of its own (object_unwrap.cpp).
    void unwrap_uvs(unsigned object);

    bool is_selected(std::uint32_t i) const { return (selection[i / 32] >> (i % 32)) & 1u; }
    void set_selected(std::uint32_t i, bool on)
    {
        if (on)
            selection[i / 32] |= 1u << (i % 32);
        else
            selection[i / 32] &= ~(1u << (i % 32));
    }
};

// The settings-file entry name of an object name: '.' becomes '_', and the empty name "_".
std::string settings_key(const std::string& object_name);

// The settings file of a model path: folder + the path's file name (after its last '/'
// or '\\', extension included) + ".kelvor".
std::string settings_path_for(const std::string& settings_folder, const std::string& model_path);

}  // namespace kelvor3
