#include "kelvor3/batch/bake_worker.hpp"

#include <GL/glcorearb.h>
#include <unistd.h>

#include <boost/exception/diagnostic_information.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "gl/gl_api.hpp"
#include "kelvor3/batch/worker_pool.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/scene/vertex_grid.hpp"
#include "logging/log.hpp"
#include "shader/program_cache.hpp"
#include "utils/shared_memory.hpp"
#include "wnd_system/gl_context.hpp"

namespace kelvor3 {

namespace {

// Appends plain values to a message.
struct writer {
    std::string bytes;

    template <class T>
    void put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
};

// Arrays in a set-up start at multiples of this, so a reader may use them where they lie.
constexpr std::size_t array_alignment = 16;

std::size_t aligned(std::size_t at)
{
    return (at + array_alignment - 1) / array_alignment * array_alignment;
}

// Lays a set-up out: with no destination it only counts the bytes, then it writes them into a
// block of that size. Arrays are their byte count, then their bytes from the next aligned offset.
struct setup_writer {
    char* to = nullptr;  // null: count only
    std::size_t end = 0;
    std::size_t at = 0;

    // Where size more bytes go; throws when they would not fit (the scene changed between the passes).
    char* claim(std::size_t size)
    {
        char* where = to ? to + at : nullptr;
        if (to && end - at < size)
            throw std::runtime_error("the scene changed while its worker set-up was written");
        at += size;
        return where;
    }
    template <class T>
    void put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (char* where = claim(sizeof value))
            std::memcpy(where, &value, sizeof value);
    }
    void put_array(const void* data, std::size_t size)
    {
        put(std::uint64_t(size));
        claim(aligned(at) - at);
        if (char* where = claim(size); where && size)
            std::memcpy(where, data, size);
    }
    // The whole contents of buffer as an array, read back from the current context straight
    // into the set-up.
    void put_buffer(const gl::buffer& buffer, unsigned target)
    {
        gl::glBindBuffer(target, buffer.name);
        GLint64 size = 0;
        gl::glGetBufferParameteri64v(target, GL_BUFFER_SIZE, &size);
        put(std::uint64_t(size));
        claim(aligned(at) - at);
        if (char* where = claim(static_cast<std::size_t>(size)); where && size > 0)
            gl::glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(size), where);
        gl::glBindBuffer(target, 0);
    }
};

// Reads values back in the order they were put; any read past the end marks the bytes as broken.
struct reader {
    std::string_view bytes;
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
    // The next array of a set-up as elements of T, where they lie in bytes (which start aligned).
    template <class T>
    std::span<const T> get_array()
    {
        static_assert(alignof(T) <= array_alignment);
        const std::uint64_t size = get<std::uint64_t>();
        const std::size_t start = aligned(at);
        if (broken || size % sizeof(T) != 0 || start > bytes.size() || bytes.size() - start < size) {
            broken = true;
            return {};
        }
        at = start + static_cast<std::size_t>(size);
        return {reinterpret_cast<const T*>(bytes.data() + start), static_cast<std::size_t>(size / sizeof(T))};
    }
};

// The worker's scene as the set-up gives it, read and checked before any GL: the arrays where
// they lie in the set-up, and the objects by buffer set.
struct scene_layout {
    std::vector<std::span<const scene_file::vertex>> vertices;  // by buffer set
    std::vector<std::span<const std::uint32_t>> indices;       // by buffer set
    std::vector<std::vector<scene_part>> parts;                // by buffer set
    std::vector<scene_part> loose;                             // objects drawn from no buffer set
    std::vector<std::int32_t> file_of;                         // per object, -1 when loose
};

// Throws std::runtime_error for a broken set-up.
scene_layout read_layout(reader& in)
{
    const auto file_count = in.get<std::uint32_t>();
    if (in.broken || file_count > in.bytes.size())
        throw std::runtime_error("broken worker set-up");
    scene_layout layout;
    layout.vertices.resize(file_count);
    layout.indices.resize(file_count);
    layout.parts.resize(file_count);
    for (std::uint32_t f = 0; f < file_count && !in.broken; ++f) {
        layout.vertices[f] = in.get_array<scene_file::vertex>();
        layout.indices[f] = in.get_array<std::uint32_t>();
    }
    const auto object_count = in.get<std::uint32_t>();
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
        const std::span<const vmath::t_vec4> input = in.get_array<vmath::t_vec4>();
        if (!input.empty()) {
            part.generator_input = std::make_unique_for_overwrite<vmath::t_vec4[]>(input.size());
            std::memcpy(part.generator_input.get(), input.data(), input.size_bytes());
        }
        const bool in_file = file >= 0 && static_cast<std::uint32_t>(file) < file_count;
        (in_file ? layout.parts[static_cast<std::size_t>(file)] : layout.loose).push_back(std::move(part));
        layout.file_of.push_back(in_file ? file : -1);
    }
    if (in.broken)
        throw std::runtime_error("broken worker set-up");
    return layout;
}

// Uploads the layout's buffer sets to the current context and makes the scene of them, its
// objects in scene order.
void build_scene(scene_layout& layout, scene& s)
{
    const std::size_t file_count = layout.vertices.size();
    // Each buffer set's objects, then put back into scene order.
    std::vector<std::vector<scene_object>> made(file_count);
    s.files.resize(file_count);
    for (std::size_t f = 0; f < file_count; ++f)
        s.files[f].make_buffers(layout.vertices[f], layout.indices[f], layout.parts[f], made[f]);
    std::vector<std::size_t> next(file_count, 0);
    std::size_t next_loose = 0;
    for (const std::int32_t file : layout.file_of) {
        if (file >= 0)
            s.objects.push_back(std::move(made[static_cast<std::size_t>(file)][next[static_cast<std::size_t>(file)]++]));
        else
            s.objects.emplace_back(0u, std::move(layout.loose[next_loose++]));
    }
}

// One task's values on the worker's context.
std::vector<float> run_task(const ostrel::shader_set& shaders, const scene& s, const bake_request& request,
                            const bake_task& task)
{
    if (task.object >= s.objects.size() || task.shares == 0 || task.share >= task.shares)
        throw std::runtime_error("broken bake task");
    const scene_object& object = s.objects[task.object];
    if (task.vertex && !object.second.generator_input)
        throw std::runtime_error("a per-vertex bake task for an object whose per-vertex input was not sent");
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

namespace {

// The set-up through out, in the order serve_bakes reads it.
void put_setup(setup_writer& out, const scene& s, const bake_request& request, unsigned rasteriser_threads,
               const std::vector<bool>& per_vertex)
{
    out.put(request);
    out.put(std::uint32_t(rasteriser_threads));
    std::unordered_map<unsigned, std::int32_t> file_of_array;
    out.put(std::uint32_t(s.files.size()));
    for (std::size_t f = 0; f < s.files.size(); ++f) {
        const scene_file& file = s.files[f];
        if (file.vertex_array.name) {
            file_of_array[file.vertex_array.name] = static_cast<std::int32_t>(f);
            out.put_buffer(file.vertex_buffer, GL_ARRAY_BUFFER);
            out.put_buffer(file.index_buffer, GL_ELEMENT_ARRAY_BUFFER);
        } else {
            out.put_array(nullptr, 0);
            out.put_array(nullptr, 0);
        }
    }
    out.put(std::uint32_t(s.objects.size()));
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
        const scene_object& object = s.objects[i];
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
        const bool input = part.generator_input && i < per_vertex.size() && per_vertex[i];
        out.put_array(part.generator_input.get(), input ? std::size_t(part.vertex_count) * sizeof(vmath::t_vec4) : 0);
    }
}

} // namespace

utils::shared_memory encode_setup(const scene& s, const bake_request& request, unsigned rasteriser_threads,
                                  const std::vector<bool>& per_vertex)
{
    setup_writer count;
    put_setup(count, s, request, rasteriser_threads, per_vertex);
    utils::shared_memory block = utils::shared_memory::create(count.at);
    setup_writer out{block.data(), block.size()};
    put_setup(out, s, request, rasteriser_threads, per_vertex);
    return block;
}

std::vector<float> answer_values(const std::string& bytes)
{
    std::vector<float> values(bytes.size() / sizeof(float));
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

namespace {

// What a worker draws with: its own headless context and its generator programs, made with
// `threads` rasteriser threads.
struct worker_gl {
    std::unique_ptr<wnd_system::headless_gl_context> context;
    std::unique_ptr<shader::program_cache> cache;
    std::unique_ptr<ostrel::shader_set> shaders;
    unsigned threads = 0;
};

// Drops what gl holds, the programs before their context.
void release_gl(worker_gl& gl)
{
    gl.shaders.reset();
    gl.cache.reset();
    gl.context.reset();
    gl.threads = 0;
}

// Makes gl anew (dropping what it held) with `threads` rasteriser threads. Mesa's software
// renderer starts one per processor in every process; workers baking side by side each take
// their part of the processors instead, unless the user chose a count (user_count). Other
// drivers ignore the setting.
void make_gl(worker_gl& gl, const std::string& cache_path, unsigned threads, bool user_count)
{
    release_gl(gl);
    if (threads > 0 && !user_count)
        ::setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    gl.context = std::make_unique<wnd_system::headless_gl_context>();
    gl::glDepthFunc(GL_LESS);
    gl::glEnable(GL_DEPTH_TEST);
    gl::glEnable(GL_CULL_FACE);
    gl.cache = std::make_unique<shader::program_cache>(cache_path);
    gl.cache->leave_file();
    gl.shaders = std::make_unique<ostrel::shader_set>(*gl.cache);
    gl.threads = threads;
}

}  // namespace

int serve_bakes(int fd, const std::string& cache_path, unsigned expected_threads)
{
    // The log file belongs to the parent.
    logging::mask = 0;
    const bool user_count = std::getenv("LP_NUM_THREADS") != nullptr;

    // The context and the programs are made as soon as the parent says to prepare (while it
    // loads the scene). When that fails, they are tried once more once the set-up has come, and
    // that failure is reported.
    worker_gl gl;
    message_kind kind{};
    int setup_fd = -1;
    bool received = receive_descriptor(fd, kind, setup_fd);
    if (received && kind == message_kind::prepare) {
        try {
            make_gl(gl, cache_path, expected_threads, user_count);
        } catch (...) {
            release_gl(gl);
        }
        received = receive_descriptor(fd, kind, setup_fd);
    }
    if (!received || kind != message_kind::setup) {
        if (setup_fd >= 0)
            ::close(setup_fd);
        return 0;  // not needed
    }

    std::unique_ptr<scene> baked;
    bake_request request;
    try {
        if (setup_fd < 0)
            throw std::runtime_error("the worker set-up came without its shared memory");
        // Read where it lies; unmapped as soon as the scene is made.
        const utils::shared_memory setup = utils::shared_memory::map_read_only(setup_fd);
        reader in{setup.view()};
        request = in.get<bake_request>();
        const auto threads = in.get<std::uint32_t>();
        if (in.broken)
            throw std::runtime_error("broken worker set-up");
        scene_layout layout = read_layout(in);
        if (!gl.shaders || (gl.threads != threads && !user_count))
            make_gl(gl, cache_path, threads, user_count);
        baked = std::make_unique<scene>("");
        build_scene(layout, *baked);
    } catch (...) {
        send_text(fd, message_kind::failure, boost::current_exception_diagnostic_information());
        return 1;
    }
    if (!send_message(fd, message_kind::ready, nullptr, 0))
        return 0;

    std::string bytes;
    while (receive_message(fd, kind, bytes)) {
        bake_task task;
        if (kind != message_kind::task || !decode_task(bytes, task))
            return 1;
        std::vector<float> values;
        try {
            values = run_task(*gl.shaders, *baked, request, task);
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
