#pragma once
// Runs a program as a child process for end-to-end tests.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct process_result {
  int exit_code = -1;   // -1 when the program could not be started, was killed or timed out
  std::string out;      // everything it wrote to standard output
  std::string err;      // everything it wrote to standard error
};

// One environment change for the child: a value sets the variable, none removes it.
using env_change = std::pair<std::string, std::optional<std::string>>;

// Applies `env` to this process's environment (children started afterwards inherit it).
void apply_env_changes(const std::vector<env_change>& env);

// For a forked child about to exec a program: a non-zero max_file_bytes becomes its file-size
// limit (RLIMIT_FSIZE, as "ulimit -f" sets it), with SIGXFSZ at its default action as a shell
// leaves it. Returns false when the limit cannot be set.
bool limit_file_size(unsigned long max_file_bytes);

// Runs `args` (args[0] is the program path) with the parent's environment plus `env`, standard
// input read from `stdin_path`, and waits for it (killing it after `timeout_seconds`).
// A non-empty `cwd` is the child's working folder. A non-zero `max_file_bytes` is the child's
// file-size limit (RLIMIT_FSIZE, as "ulimit -f" sets it), with SIGXFSZ at its default action as
// a shell leaves it.
process_result run_process(const std::vector<std::string>& args, const std::vector<env_change>& env = {},
                           const std::string& stdin_path = "/dev/null", int timeout_seconds = 300,
                           const std::string& cwd = "", unsigned long max_file_bytes = 0);

}  // namespace test_support
