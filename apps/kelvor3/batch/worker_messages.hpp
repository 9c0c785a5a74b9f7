#pragma once
// The messages between the batch run and its worker processes, and the bytes they carry. Each
// worker talks to the parent over a socket pair of its own: the parent may tell it to prepare
// while it loads, then sends one set-up message (the descriptor of a shared memory block every
// worker maps), the worker says when it is ready, then takes one task at a time and answers each.
// A message is its kind, its length and its bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvor3/batch/object_bake.hpp"
#include "kelvor3/scene/scene.hpp"
#include "utils/shared_memory.hpp"

namespace kelvor3 {

enum class message_kind : std::uint32_t {
    setup = 1,    // parent to worker, once, first
    ready = 2,    // worker to parent, after the set-up
    task = 3,     // parent to worker
    answer = 4,   // worker to parent: the task's result
    failure = 5,  // worker to parent: why the set-up or the task failed (text)
    prepare = 6,  // parent to worker, at most once, before the set-up: make your GL now
};

// Writes one message (kind, length, bytes). False when the other end is gone; never raises SIGPIPE.
bool send_message(int fd, message_kind kind, const void* data, std::size_t size);

// Reads one whole message. False at the end of the stream, on an error or a malformed header.
bool receive_message(int fd, message_kind& kind, std::string& data);

// Writes a message of no bytes that carries a duplicate of the descriptor `passed`. False when
// the other end is gone or passed is no open descriptor; never raises SIGPIPE.
bool send_descriptor(int fd, message_kind kind, int passed);

// Reads one message of no bytes and the descriptor it carries (close-on-exec; -1 when it carries
// none). False at the end of the stream, on an error, a malformed header or a message with bytes.
bool receive_descriptor(int fd, message_kind& kind, int& passed);

// One task: an object of the scene, per vertex or into a texture, and the share of its drawn
// directions (share 0 of 1: all of them, finished as the one-process run finishes it).
struct bake_task {
    unsigned object = 0;
    bool vertex = false;
    unsigned share = 0;
    unsigned shares = 1;
};

std::string encode_task(const bake_task& task);

// False when bytes are no task.
bool decode_task(const std::string& bytes, bake_task& task);

// The set-up of every worker: request, and the scene as the generators see it: each buffer
// set's vertices and indices (read back from the current context, so the worker draws the very
// same bytes), and each object's buffer set, draw range, bounds, sphere, UV bounds and, for the
// objects per_vertex (by object index) marks, its per-vertex input, in scene order; and how many
// rasteriser threads a worker's software renderer may start (the workers share the processors,
// so each takes its part of them). Written once into a block of shared memory that every worker
// maps, the buffers read back straight into it. Throws std::system_error when the block cannot
// be made.
utils::shared_memory encode_setup(const scene& s, const bake_request& request, unsigned rasteriser_threads,
                                  const std::vector<bool>& per_vertex);

// The worker's scene as the set-up gives it, read and checked before any GL: the arrays where
// they lie in the set-up, and the objects by buffer set.
struct scene_layout {
    std::vector<std::span<const scene_file::vertex>> vertices;  // by buffer set
    std::vector<std::span<const std::uint32_t>> indices;       // by buffer set
    std::vector<std::vector<scene_part>> parts;                // by buffer set
    std::vector<scene_part> loose;                             // objects drawn from no buffer set
    std::vector<std::int32_t> file_of;                         // per object, -1 when loose
};

// A set-up as encode_setup wrote it.
struct worker_setup {
    bake_request request;
    unsigned rasteriser_threads = 0;
    scene_layout layout;
};

// Reads the set-up in bytes (the whole mapped block, which starts aligned and must outlive the
// result's arrays). Throws std::runtime_error for a broken set-up.
worker_setup decode_setup(std::string_view bytes);

// Writes a task's answer: its values. False when the other end is gone.
bool send_answer(int fd, const std::vector<float>& values);

// The floats of an answer.
std::vector<float> answer_values(const std::string& bytes);

} // namespace kelvor3
