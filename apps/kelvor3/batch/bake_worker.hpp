#pragma once
// What a batch worker process bakes: the set-up it gets once (the bake settings and the scene's
// geometry), the tasks (one object's whole bake, or one share of its directions) and the answers
// (the AO values as floats).

#include <string>
#include <vector>

#include "kelvor3/batch/object_bake.hpp"
#include "kelvor3/scene/scene.hpp"
#include "utils/shared_memory.hpp"

namespace kelvor3 {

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

// A worker process's work: makes its own headless GL context and its generator programs
// (through the program cache at cache_path, which it reads and never writes), with
// expected_threads rasteriser threads as soon as `prepare` comes through fd (while the parent
// still loads the scene), else once the set-up has come (and again when the set-up asks for
// another count); maps the set-up whose descriptor comes through fd and builds its scene from
// it; says it is ready, then answers each task with the task's values (answer_values) or the
// failure's diagnostic text, until fd closes. Logs nothing. Returns the exit code.
int serve_bakes(int fd, const std::string& cache_path, unsigned expected_threads);

// The floats of an answer.
std::vector<float> answer_values(const std::string& bytes);

} // namespace kelvor3
