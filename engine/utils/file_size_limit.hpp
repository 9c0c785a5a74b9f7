#pragma once
// Writes past the file-size limit (RLIMIT_FSIZE, "ulimit -f") as failures the writers report.

namespace utils {

// From now on a write that would grow a file past the process's file-size limit fails with EFBIG
// ("File too large"), as one to a full disk fails, instead of raising SIGXFSZ, whose default
// action ends the process with no word. A handler the program installed for SIGXFSZ is left as
// it is. Processes forked afterwards keep this; programs started through posix_spawn with their
// signals set to default (utils::run_child, shell_open) do not.
void fail_writes_past_file_size_limit();

}  // namespace utils
