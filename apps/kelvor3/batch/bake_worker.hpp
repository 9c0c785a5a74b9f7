#pragma once
// What a batch worker process does: it takes the set-up once (the bake settings and the scene's
// geometry), then the tasks (one object's whole bake, or one share of its directions), and
// answers each with its AO values; the messages are in worker_messages.hpp.

#include <string>

namespace kelvor3 {

// A worker process's work: makes its own headless GL context and its generator programs
// (through the program cache at cache_path, which it reads and never writes), with
// expected_threads rasteriser threads as soon as `prepare` comes through fd (while the parent
// still loads the scene), else once the set-up has come (and again when the set-up asks for
// another count); maps the set-up whose descriptor comes through fd and builds its scene from
// it; says it is ready, then answers each task with the task's values (answer_values) or the
// failure's diagnostic text, until fd closes. Logs nothing. Returns the exit code.
int serve_bakes(int fd, const std::string& cache_path, unsigned expected_threads);

} // namespace kelvor3
