#include "kelvor3/batch/bake_worker.hpp"

#include <GL/glcorearb.h>

#include <boost/exception/diagnostic_information.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include "gl/gl_api.hpp"
#include "kelvor3/batch/worker_pool.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/vertex_grid.hpp"
#include "logging/log.hpp"
#include "shader/program_cache.hpp"
#include "wnd_system/gl_context.hpp"

namespace kelvor3 {

namespace {

// Appends plain values and arrays to a message.
struct writer {
    std::string bytes;

    template <class T>
    void put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void put_array(const void* data, std::size_t size)
    {
        put(std::uint64_t(size));
        bytes.append(static_cast<const char*>(data), size);
    }
};

// Reads them back in the same order; any read past the end marks the message as broken.
struct reader {
    const std::string& bytes;
    std::size_t at = 0;
    bool broken = false;

    template <class T>
    T get()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (bytes.size() - at < sizeof value) {
            broken = true;
            return value;
        }
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
        return value;
    }
    // The next array as `count` elements of T.
    template <class T>
    std::vector<T> get_array()
    {
        const std::uint64_t size = get<std::uint64_t>();
        if (broken || size % sizeof(T) != 0 || bytes.size() - at < size) {
            broken = true;
            return {};
        }
        std::vector<T> values(static_cast<std::size_t>(size / sizeof(T)));
        if (size)
            std::memcpy(values.data(), bytes.data() + at, static_cast<std::size_t>(size));
        at += static_cast<std::size_t>(size);
        return values;
    }
};

template <class T>
std::vector<T> read_buffer(const gl::buffer& buffer, unsigned target)
{
    gl::glBindBuffer(target, buffer.name);
    GLint size = 0;
    gl::glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    std::vector<T> values(static_cast<std::size_t>(size) / sizeof(T));
    if (!values.empty())
        gl::glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(values.size() * sizeof(T)), values.data());
    gl::glBindBuffer(target, 0);
    return values;
}

// The worker's scene, rebuilt from the set-up: the same buffer sets and objects in the same order.
void read_scene(reader& in, scene& s)
{
    const auto file_count = in.get<std::uint32_t>();
    std::vector<std::vector<scene_file::vertex>> vertices(file_count);
    std::vector<std::vector<std::uint32_t>> indices(file_count);
    for (std::uint32_t f = 0; f < file_count && !in.broken; ++f) {
        vertices[f] = in.get_array<scene_file::vertex>();
        indices[f] = in.get_array<std::uint32_t>();
    }
    const auto object_count = in.get<std::uint32_t>();
    std::vector<std::vector<scene_part>> parts(file_count);
    std::vector<std::int32_t> file_of;  // per object, -1 when drawn from no buffer set
    std::vector<scene_part> loose;
    for (std::uint32_t i = 0; i < object_count && !in.broken; ++i) {
        scene_part part;
        const auto file = in.get<std::int32_t>();
        part.max_index = in.get<std::uint32_t>();
        part.index_count = in.get<std::uint32_t>();
        part.base_vertex = in.get<std::uint32_t>();
        part.index_offset = in.get<std::uint32_t>();
        for (float& b : part.bounds)
            b = in.get<float>();
        part.sphere = in.get<vmath::bsphere>();
        part.bake_sphere = in.get<vmath::dsphere>();
        for (float& b : part.uv_bounds)
            b = in.get<float>();
        part.has_uvs = in.get<std::uint8_t>() != 0;
        part.vertex_count = in.get<std::uint32_t>();
        const std::vector<vmath::t_vec4> input = in.get_array<vmath::t_vec4>();
        if (!input.empty()) {
            part.generator_input = std::make_unique<vmath::t_vec4[]>(input.size());
            std::memcpy(part.generator_input.get(), input.data(), input.size() * sizeof(vmath::t_vec4));
        }
        if (file >= 0 && static_cast<std::uint32_t>(file) < file_count)
            parts[static_cast<std::size_t>(file)].push_back(std::move(part));
        else
            loose.push_back(std::move(part));
        file_of.push_back(file);
    }
    if (in.broken)
        throw std::runtime_error("broken worker set-up");
    // Each buffer set's objects, then put back into scene order.
    std::vector<std::vector<scene_object>> made(file_count);
    s.files.resize(file_count);
    for (std::uint32_t f = 0; f < file_count; ++f)
        s.files[f].make_buffers(vertices[f], indices[f], parts[f], made[f]);
    std::vector<std::size_t> next(file_count, 0);
    std::size_t next_loose = 0;
    for (const std::int32_t file : file_of) {
        if (file >= 0 && static_cast<std::uint32_t>(file) < file_count)
            s.objects.push_back(std::move(made[static_cast<std::size_t>(file)][next[static_cast<std::size_t>(file)]++]));
        else
            s.objects.emplace_back(0u, std::move(loose[next_loose++]));
    }
}

// One task's values on the worker's context.
std::vector<float> run_task(const ostrel::shader_set& shaders, const scene& s, const bake_request& request,
                            const bake_task& task)
{
    if (task.object >= s.objects.size() || task.shares == 0 || task.share >= task.shares)
        throw std::runtime_error("broken bake task");
    const scene_object& object = s.objects[task.object];
    if (task.shares > 1) {
        return task.vertex ? bake_vertex_share(shaders, s, object.second, request, task.share, task.shares).values
                           : bake_texture_share(shaders, s, object, request, task.share, task.shares).values;
    }
    if (task.vertex) {
        const gl::texture grid_sums = bake_vertex(shaders, s, object.second, request);
        const ostrel::vertex_grid grid = ostrel::vertex_grid_size(object.second.vertex_count);
        return read_sums(grid_sums, grid.width, grid.height);
    }
    const gl::texture ao = bake_texture(shaders, s, object, request);
    return read_sums(ao, request.width, request.height);
}

bool send_text(int fd, message_kind kind, const std::string& text)
{
    return send_message(fd, kind, text.data(), text.size());
}

} // namespace

std::string encode_task(const bake_task& task)
{
    writer out;
    out.put(std::uint32_t(task.object));
    out.put(std::uint8_t(task.vertex));
    out.put(std::uint32_t(task.share));
    out.put(std::uint32_t(task.shares));
    return std::move(out.bytes);
}

bool decode_task(const std::string& bytes, bake_task& task)
{
    reader in{bytes};
    task.object = in.get<std::uint32_t>();
    task.vertex = in.get<std::uint8_t>() != 0;
    task.share = in.get<std::uint32_t>();
    task.shares = in.get<std::uint32_t>();
    return !in.broken && in.at == bytes.size();
}

std::string encode_setup(const scene& s, const bake_request& request, unsigned rasteriser_threads)
{
    writer out;
    out.put(request);
    out.put(std::uint32_t(rasteriser_threads));
    std::unordered_map<unsigned, std::int32_t> file_of_array;
    out.put(std::uint32_t(s.files.size()));
    for (std::size_t f = 0; f < s.files.size(); ++f) {
        const scene_file& file = s.files[f];
        std::vector<scene_file::vertex> vertices;
        std::vector<std::uint32_t> indices;
        if (file.vertex_array.name) {
            file_of_array[file.vertex_array.name] = static_cast<std::int32_t>(f);
            vertices = read_buffer<scene_file::vertex>(file.vertex_buffer, GL_ARRAY_BUFFER);
            indices = read_buffer<std::uint32_t>(file.index_buffer, GL_ELEMENT_ARRAY_BUFFER);
        }
        out.put_array(vertices.data(), vertices.size() * sizeof(scene_file::vertex));
        out.put_array(indices.data(), indices.size() * sizeof(std::uint32_t));
    }
    out.put(std::uint32_t(s.objects.size()));
    for (const scene_object& object : s.objects) {
        const scene_part& part = object.second;
        const auto found = file_of_array.find(object.first);
        out.put(found == file_of_array.end() ? std::int32_t(-1) : found->second);
        out.put(part.max_index);
        out.put(part.index_count);
        out.put(part.base_vertex);
        out.put(part.index_offset);
        for (float b : part.bounds)
            out.put(b);
        out.put(part.sphere);
        out.put(part.bake_sphere);
        for (float b : part.uv_bounds)
            out.put(b);
        out.put(std::uint8_t(part.has_uvs));
        out.put(part.vertex_count);
        out.put_array(part.generator_input.get(),
                      part.generator_input ? std::size_t(part.vertex_count) * sizeof(vmath::t_vec4) : 0);
    }
    return std::move(out.bytes);
}

std::vector<float> answer_values(const std::string& bytes)
{
    std::vector<float> values(bytes.size() / sizeof(float));
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

namespace {

// Mesa's software renderer starts one rasteriser thread per processor in every process; workers
// baking side by side each take their part of the processors instead, unless the user chose a
// count. Other drivers ignore the setting.
void limit_rasteriser_threads(std::uint32_t threads)
{
    if (threads > 0 && !std::getenv("LP_NUM_THREADS"))
        ::setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
}

}  // namespace

int serve_bakes(int fd, const std::string& cache_path)
{
    // The log file belongs to the parent.
    logging::mask = 0;

    message_kind kind{};
    std::string bytes;
    if (!receive_message(fd, kind, bytes) || kind != message_kind::setup)
        return 0;  // not needed

    std::unique_ptr<wnd_system::headless_gl_context> context;
    std::unique_ptr<shader::program_cache> cache;
    std::unique_ptr<ostrel::shader_set> shaders;
    std::unique_ptr<scene> baked;
    bake_request request;
    try {
        reader in{bytes};
        request = in.get<bake_request>();
        limit_rasteriser_threads(in.get<std::uint32_t>());
        context = std::make_unique<wnd_system::headless_gl_context>();
        gl::glDepthFunc(GL_LESS);
        gl::glEnable(GL_DEPTH_TEST);
        gl::glEnable(GL_CULL_FACE);
        cache = std::make_unique<shader::program_cache>(cache_path);
        cache->leave_file();
        shaders = std::make_unique<ostrel::shader_set>(*cache);
        baked = std::make_unique<scene>("");
        read_scene(in, *baked);
        std::string().swap(bytes);
    } catch (...) {
        send_text(fd, message_kind::failure, boost::current_exception_diagnostic_information());
        return 1;
    }
    if (!send_message(fd, message_kind::ready, nullptr, 0))
        return 0;

    while (receive_message(fd, kind, bytes)) {
        bake_task task;
        if (kind != message_kind::task || !decode_task(bytes, task))
            return 1;
        std::vector<float> values;
        try {
            values = run_task(*shaders, *baked, request, task);
        } catch (...) {
            if (!send_text(fd, message_kind::failure, boost::current_exception_diagnostic_information()))
                return 0;
            continue;
        }
        if (!send_message(fd, message_kind::answer, values.data(), values.size() * sizeof(float)))
            return 0;
    }
    return 0;
}

} // namespace kelvor3
