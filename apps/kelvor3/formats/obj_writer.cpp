#include "kelvor3/formats/obj_writer.hpp"

#include "kelvor3/formats/obj_text.hpp"
#include "kelvor3/formats/safe_file_name.hpp"

#include "utils/machine.hpp"
#include "utils/path_parts.hpp"
#include "utils/replace_file.hpp"
#include "vmath/vmath.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace kelvor3 {

namespace {

struct obj_writer_state {
    std::string path;
    int ao_format = 0;
    obj_model model;
    std::vector<std::string> texture_names; // one per object with a texture, duplicates kept
};

std::unique_ptr<obj_writer_state> g_state;
std::string g_error; // why the last close wrote nothing, when a file could not be written

// Both files are DOS text: every line ends in CR LF.
constexpr std::string_view eol = "\r\n";

// A name as it goes on a line of the model or its library: every control character (a line
// break would end the line, and start another) becomes '_'.
std::string line_name(const char* name)
{
    std::string out = name ? name : "";
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '_';
    return out;
}

// The material an object's faces use: its AO texture, else the AO material of the format; empty
// for the plain material, named at close.
std::string material_of(const exchange_mesh& m, int ao_format, obj_writer_state& s)
{
    if (m.texture && m.texture[0]) {
        s.texture_names.push_back(line_name(m.texture));
        return s.texture_names.back();
    }
    if (m.ao_count != 0) {
        if (ao_format == u_texcoord)
            return "vertex_ao_U";
        if (ao_format == w_texcoord)
            return "vertex_ao_W";
    }
    return {};
}

// Makes room for n more entries, growing the capacity at least twofold, so that many small objects
// do not copy the whole list once each.
template <class T>
void make_room(std::vector<T>& list, std::size_t n)
{
    if (list.capacity() - list.size() < n)
        list.reserve(std::max(list.size() + n, 2 * list.capacity()));
}

std::vector<std::uint32_t> offset_indices(const std::uint32_t* indices, std::uint32_t count, std::uint32_t base)
{
    std::vector<std::uint32_t> out(count);
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = indices[i] + base;
    return out;
}

// The name of the plain material (no map) of the objects that have no material of their own:
// "default", or "default_2", "default_3", ... when a texture or the format's AO material is
// called so.
std::string plain_material_name(const obj_writer_state& s)
{
    const auto taken = [&s](const std::string& name) {
        return name == "vertex_ao_U" || name == "vertex_ao_W" ||
               std::find(s.texture_names.begin(), s.texture_names.end(), name) != s.texture_names.end();
    };
    std::string name = "default";
    for (unsigned n = 2; taken(name); ++n)
        name = "default_" + std::to_string(n);
    return name;
}

} // namespace

void obj_writer_open(const char* path, int ao_format)
{
    g_state.reset();
    auto s = std::make_unique<obj_writer_state>();
    s->path = path ? path : "";
    s->ao_format = ao_format;
    g_state = std::move(s);
}

void obj_writer_write(const exchange_mesh* mesh)
{
    if (!g_state || !mesh)
        return;
    obj_writer_state& s = *g_state;
    obj_model& model = s.model;
    const exchange_mesh& m = *mesh;
    const vmath::transform& t = m.transform;

    obj_part& part = add_part(model, line_name(m.name), material_of(m, s.ao_format, s));
    part.polygons.assign(m.polygons, m.polygons + m.polygon_count);

    // Positions, in world space.
    const auto position_base = static_cast<std::uint32_t>(model.positions.size());
    make_room(model.positions, m.position_count);
    for (std::uint32_t i = 0; i < m.position_count; ++i)
        model.positions.push_back(vmath::quat_transform(t.rotation, m.positions[i]) + t.translation);
    part.position_indices = offset_indices(m.position_indices, m.corner_count, position_base);

    // Normals: turned, not moved and not normalised again.
    if (m.normal_count != 0) {
        const auto normal_base = static_cast<std::uint32_t>(model.normals.size());
        make_room(model.normals, m.normal_count);
        for (std::uint32_t i = 0; i < m.normal_count; ++i)
            model.normals.push_back(vmath::quat_transform(t.rotation, m.normals[i]));
        part.normal_indices = offset_indices(m.normal_indices, m.corner_count, normal_base);
    }

    // Texture coordinates: the UVs, or the AO in the U or W slot.
    const auto texcoord_base = static_cast<std::uint32_t>(model.texcoords.size());
    const bool has_uvs = m.uv_count != 0;
    const bool has_ao = m.ao_count != 0;
    make_room(model.texcoords, std::max(m.uv_count, m.ao_count));
    if (has_uvs && (!has_ao || s.ao_format == vertex_color)) {
        for (std::uint32_t i = 0; i < m.uv_count; ++i)
            model.texcoords.push_back({m.uvs[i][0], m.uvs[i][1], 0.0f});
        part.texcoord_indices = offset_indices(m.uv_indices, m.corner_count, texcoord_base);
    } else if (has_ao && s.ao_format == u_texcoord) {
        for (std::uint32_t i = 0; i < m.ao_count; ++i)
            model.texcoords.push_back({m.ao[i], 0.0f, 0.0f});
        part.texcoord_indices = offset_indices(m.ao_indices, m.corner_count, texcoord_base);
    } else if (has_ao && s.ao_format == w_texcoord) {
        for (std::uint32_t i = 0; i < m.ao_count; ++i)
            model.texcoords.push_back({0.0f, 0.0f, m.ao[i]});
        if (has_uvs) {
            // A vertex shared by several corners keeps the last corner's UV.
            for (std::uint32_t c = 0; c < m.corner_count; ++c) {
                auto& tc = model.texcoords[texcoord_base + m.ao_indices[c]];
                tc[0] = m.uvs[m.uv_indices[c]][0];
                tc[1] = m.uvs[m.uv_indices[c]][1];
            }
        }
        part.texcoord_indices = offset_indices(m.ao_indices, m.corner_count, texcoord_base);
    }
}

std::string path_file_name(const std::string& path)
{
    return path.substr(utils::file_name_start(path));
}

std::string replace_extension(const std::string& path, const std::string& extension)
{
    const std::size_t name_start = utils::file_name_start(path);
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name_start)
        return path + "." + extension;
    return path.substr(0, dot + 1) + extension;
}

std::string material_library_path(const std::string& model_path)
{
    // Named by the rule for made-up file names, so that the name fits on the model's mtllib
    // line whatever the model's own name holds.
    const std::string model_name = path_file_name(model_path);
    return model_path.substr(0, model_path.size() - model_name.size()) +
           safe_file_name(replace_extension(model_name, "mtl"));
}

bool obj_writer_close()
{
    g_error.clear();
    if (!g_state)
        return false;
    std::unique_ptr<obj_writer_state> s = std::move(g_state);
    if (s->path.empty())
        return false;

    const std::string library_path = material_library_path(s->path);
    s->model.material_library = path_file_name(library_path);

    std::string library;
    if (s->ao_format == u_texcoord)
        fmt::format_to(std::back_inserter(library), "newmtl vertex_ao_U{0}Kd 1 1 1{0}", eol);
    else if (s->ao_format == w_texcoord)
        fmt::format_to(std::back_inserter(library), "newmtl vertex_ao_W{0}Kd 1 1 1{0}", eol);
    for (const std::string& name : s->texture_names)
        fmt::format_to(std::back_inserter(library), "newmtl {1}{0}Kd 1 1 1{0}map_Kd {1}{0}", eol, name);
    // Every object's faces come under a material of their own kind: without one, they would take
    // the material of the object before them in the file.
    const std::string plain = plain_material_name(*s);
    bool plain_used = false;
    for (obj_part& part : s->model.parts)
        if (part.material.empty()) {
            part.material = plain;
            plain_used = true;
        }
    if (plain_used)
        fmt::format_to(std::back_inserter(library), "newmtl {1}{0}Kd 1 1 1{0}", eol, plain);

    // Both files are complete before either replaces anything, and they take their places
    // together (the library first, so a written model never names a library that is not there):
    // a failure leaves the old model and library as they were.
    utils::file_replacement library_file(library_path);
    utils::file_replacement file(s->path);
    int error = 0;
    const auto failed = [&] {
        error = errno;
        return false;
    };
    const bool written =
        (library_file.append(library) || failed()) && (file.ok() || failed()) &&
        write_obj_text(s->model, s->ao_format == w_texcoord ? 3 : 2, utils::usable_processors(),
                       [&](std::string_view text) { return file.append(text) || failed(); }) &&
        (utils::commit_together({&library_file, &file}) || failed());
    if (!written)
        g_error = std::string("cannot write the files: ") + std::strerror(error);
    return written;
}

const char* obj_writer_error()
{
    return g_error.c_str();
}

} // namespace kelvor3
