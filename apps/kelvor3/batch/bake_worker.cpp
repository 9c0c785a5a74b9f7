#include "kelvor3/batch/bake_worker.hpp"

#include <GL/glcorearb.h>
#include <unistd.h>

#include <boost/exception/diagnostic_information.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "gl/gl_api.hpp"
#include "kelvor3/batch/worker_messages.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/scene/vertex_grid.hpp"
#include "logging/log.hpp"
#include "shader/program_cache.hpp"
#include "utils/shared_memory.hpp"
#include "wnd_system/gl_context.hpp"

namespace kelvor3 {

namespace {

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
        const vertex_grid grid = vertex_grid_size(object.second.vertex_count);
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
        worker_setup given = decode_setup(setup.view());
        request = given.request;
        if (!gl.shaders || (gl.threads != given.rasteriser_threads && !user_count))
            make_gl(gl, cache_path, given.rasteriser_threads, user_count);
        baked = std::make_unique<scene>("");
        build_scene(given.layout, *baked);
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
        if (!send_answer(fd, values))
            return 0;
    }
    return 0;
}

} // namespace kelvor3
