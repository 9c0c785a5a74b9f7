// Reading a model into built objects, and uploading them into one buffer set.

#include "kelvor3/scene/scene.hpp"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/current_function.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>

#include "gl/gl_api.hpp"
#include "logging/log.hpp"
#include "kelvor3/formats/exchange_check.hpp"
#include "kelvor3/formats/format_modules.hpp"
#include "utils/large_buffer.hpp"
#include "utils/reason_text.hpp"

namespace kelvor3 {

namespace {

// +90 degrees about X: takes +Y to +Z.
constexpr vmath::t_quat y_up_turn{0.7071068f, 0.0f, 0.0f, 0.7071068f};

const char* const non_finite_position = "non-finite position";
const char* const non_finite_uv = "non-finite texture coordinate";
const char* const no_face = "no polygon of three or more corners";

bool finite(const vmath::t_vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every position of the record, used or not (all of them are exported again), and its
// placement are finite.
bool positions_finite(const exchange_mesh& r)
{
    for (std::uint32_t i = 0; i < r.position_count; ++i)
        if (!finite(r.positions[i]))
            return false;
    const vmath::t_quat& q = r.transform.rotation;
    return finite(r.transform.translation) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
           std::isfinite(q.w);
}

// Every texture coordinate of the record, used or not (all of them are exported again).
bool uvs_finite(const exchange_mesh& r)
{
    for (std::uint32_t i = 0; i < r.uv_count; ++i)
        if (!std::isfinite(r.uvs[i][0]) || !std::isfinite(r.uvs[i][1]))
            return false;
    return true;
}

template <class T>
void copy_large(std::vector<T>& to, const T* from, std::size_t count)
{
    utils::reserve_large(to, count);
    to.assign(from, from + count);
}

struct reader_guard {
    void (*close)();
    ~reader_guard() { close(); }
};

// Writes text as an error line and returns it.
std::string logged_fault(std::string text)
{
    if (logging::mask & logging::level::error)
        logging::error() << text << logging::endl;
    return text;
}

}  // namespace

bool add_record(built_model& model, const exchange_mesh& r, bool y_up, const char** fault)
{
    const char* broken = find_exchange_mesh_fault(r);
    if (!broken && !has_face(r))
        broken = no_face;
    if (!broken && !positions_finite(r))
        broken = non_finite_position;
    if (!broken && !uvs_finite(r))
        broken = non_finite_uv;
    if (broken) {
        if (fault)
            *fault = broken;
        return false;
    }

    scene_part part;
    part_geometry& g = *part.geometry;
    const std::uint32_t corners = r.corner_count;
    copy_large(g.positions, r.positions, r.position_count);
    copy_large(g.position_indices, r.position_indices, corners);
    if (r.normal_count != 0) {
        copy_large(g.normals, r.normals, r.normal_count);
        copy_large(g.normal_indices, r.normal_indices, corners);
    }
    if (r.uv_count != 0) {
        utils::reserve_large(g.uvs, r.uv_count);
        g.uvs.resize(r.uv_count);
        for (std::uint32_t i = 0; i < r.uv_count; ++i)
            g.uvs[i] = {r.uvs[i][0], r.uvs[i][1]};
        copy_large(g.uv_indices, r.uv_indices, corners);
    }
    copy_large(g.polygons, r.polygons, r.polygon_count);
    g.transform = y_up ? vmath::rotate_transform(y_up_turn, r.transform) : r.transform;

    std::vector<scene_file::vertex> vertices;
    std::vector<std::uint32_t> indices;
    build_part(vertices, indices, part, std::uint32_t(model.vertices.size()), std::uint32_t(model.indices.size()));
    // Finite object-space positions can still leave the float range once placed.
    for (const scene_file::vertex& v : vertices) {
        if (!finite(v.position)) {
            if (fault)
                *fault = non_finite_position;
            return false;
        }
    }
    part.name = r.name;

    // The first object's lists become the model's as they are.
    if (model.indices.empty())
        model.indices.swap(indices);
    else
        model.indices.insert(model.indices.end(), indices.begin(), indices.end());
    if (model.vertices.empty())
        model.vertices.swap(vertices);
    else
        model.vertices.insert(model.vertices.end(), vertices.begin(), vertices.end());
    model.parts.push_back(std::move(part));
    return true;
}

namespace {

// Reads every record of the model at path into model; the reader's reason when it gives one
// for reading nothing (logged as an error line), else empty.
std::string read_records(const std::string& path, bool y_up, built_model& model, const mesh_reader* chosen)
{
    const mesh_reader reader = chosen ? *chosen : pick_mesh_reader(path);
    // Only the own readers deliver Y-up files; the import bridge converts its scenes itself.
    const bool turn = y_up && (boost::algorithm::iends_with(path, ".obj") || boost::algorithm::iends_with(path, ".lwo"));

    reader.open(path.c_str());
    reader_guard guard{reader.close};
    if (const char* reason = reader.error ? reader.error() : ""; reason && *reason)
        return logged_fault("cannot read model file " + utils::quoted_text(path) + ": " + utils::visible_text(reason));
    if (reader.side_files)
        reader.side_files(model.side_files);
    if (reader.warnings) {
        const std::size_t first = model.warnings.size();
        reader.warnings(model.warnings);
        for (std::size_t i = first; i < model.warnings.size(); ++i) {
            // A warning names files the model names: shown as it would be on any line.
            model.warnings[i] = utils::visible_text(model.warnings[i]);
            if (logging::mask & logging::level::warn)
                logging::warn() << model.warnings[i] << logging::endl;
        }
    }
    while (const exchange_mesh* record = reader.next()) {
        const char* fault = nullptr;
        if (!add_record(model, *record, turn, &fault)) {
            if (logging::mask & logging::level::warn)
                logging::warn() << "Skipped object " << utils::quoted_text(record->name ? record->name : "") << " of "
                                << utils::visible_text(path) << ": " << fault << logging::endl;
        }
    }
    return {};
}

// Whether path names a regular file that opens for reading.
bool readable_file(const std::string& path)
{
    boost::system::error_code ec;
    return boost::filesystem::is_regular_file(path, ec) && std::ifstream(path, std::ios::binary).good();
}

}  // namespace

void read_model(const std::string& path, bool y_up, built_model& model, const mesh_reader* chosen)
{
    if (std::string fault = read_records(path, y_up, model, chosen); !fault.empty())
        BOOST_THROW_EXCEPTION(std::runtime_error(fault));
}

std::string read_model_file(const std::string& path, bool y_up, built_model& model, const mesh_reader* reader)
{
    if (!readable_file(path))
        return logged_fault("cannot read model file " + utils::quoted_text(path));
    if (std::string fault = read_records(path, y_up, model, reader); !fault.empty())
        return fault;
    if (model.parts.empty())
        return logged_fault("no objects in model file " + utils::quoted_text(path));
    return {};
}

scene_file::scene_file(built_model&& model, std::vector<scene_object>& objects)
{
    if (logging::mask & logging::level::info)
        logging::info() << model.vertices.size() << " vertices, " << model.indices.size() / 3 << " triangles, "
                        << model.parts.size() << " objects" << logging::endl;
    make_buffers(model.vertices, model.indices, model.parts, objects);
}

namespace {

void upload(gl::buffer& buffer, GLenum target, const void* data, std::size_t bytes)
{
    gl::glGenBuffers(1, &buffer.name);
    gl::glBindBuffer(target, buffer.name);
    gl::glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    gl::glBindBuffer(target, 0);
}

void make_vertex_array(gl::vertex_array& vao, const gl::buffer& vertices, const gl::buffer& indices)
{
    gl::glGenVertexArrays(1, &vao.name);
    gl::glBindVertexArray(vao.name);
    gl::glBindBuffer(GL_ARRAY_BUFFER, vertices.name);
    constexpr GLsizei stride = sizeof(scene_file::vertex);
    gl::glEnableVertexAttribArray(0);
    gl::glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    gl::glEnableVertexAttribArray(1);
    gl::glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
    gl::glEnableVertexAttribArray(2);
    gl::glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
    gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.name);
    gl::glBindVertexArray(0);
    gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace

#define KELVOR_THROW_IF_OUT_OF_MEMORY()                                                              \
    do {                                                                                             \
        if (gl::glGetError() == GL_OUT_OF_MEMORY)                                                    \
            BOOST_THROW_EXCEPTION(std::runtime_error(std::string("GL_OUT_OF_MEMORY in ") +           \
                                                     BOOST_CURRENT_FUNCTION));                       \
    } while (0)

scene_file::scene_file(const std::vector<vertex>& vertices, const std::vector<std::uint32_t>& indices,
                       scene_object& object)
{
    upload(vertex_buffer, GL_ARRAY_BUFFER, vertices.data(), vertices.size() * sizeof(vertex));
    KELVOR_THROW_IF_OUT_OF_MEMORY();
    upload(index_buffer, GL_ELEMENT_ARRAY_BUFFER, indices.data(), indices.size() * sizeof(std::uint32_t));
    KELVOR_THROW_IF_OUT_OF_MEMORY();
    make_vertex_array(vertex_array, vertex_buffer, index_buffer);
    object.first = vertex_array.name;
}

void scene_file::make_buffers(std::span<const vertex> vertices, std::span<const std::uint32_t> indices,
                              std::vector<scene_part>& parts, std::vector<scene_object>& objects)
{
    if (parts.empty())
        return;
    upload(vertex_buffer, GL_ARRAY_BUFFER, vertices.data(), vertices.size_bytes());
    KELVOR_THROW_IF_OUT_OF_MEMORY();
    upload(index_buffer, GL_ELEMENT_ARRAY_BUFFER, indices.data(), indices.size_bytes());
    KELVOR_THROW_IF_OUT_OF_MEMORY();
    make_vertex_array(vertex_array, vertex_buffer, index_buffer);

    objects.reserve(objects.size() + parts.size());
    for (scene_part& part : parts)
        objects.emplace_back(vertex_array.name, std::move(part));
}

}  // namespace kelvor3
