#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_dir.hpp"

namespace test_support {

void apply_env_changes(const std::vector<env_change>& env) {
  for (const env_change& change : env) {
    if (change.second)
      setenv(change.first.c_str(), change.second->c_str(), 1);
    else
      unsetenv(change.first.c_str());
  }
}

bool limit_file_size(unsigned long max_file_bytes) {
  if (max_file_bytes == 0) return true;
  signal(SIGXFSZ, SIG_DFL);
  const rlimit limit{max_file_bytes, max_file_bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

process_result run_process(const std::vector<std::string>& args, const std::vector<env_change>& env,
                           const std::string& stdin_path, int timeout_seconds, const std::string& cwd,
                           unsigned long max_file_bytes) {
  process_result result;
  if (args.empty()) return result;
  temp_dir capture;
  const std::string out_path = capture.file("stdout"), err_path = capture.file("stderr");

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    apply_env_changes(env);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    const int in = ::open(stdin_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!limit_file_size(max_file_bytes)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }

  int status = 0;
  const timespec pause{0, 10 * 1000 * 1000};
  for (long waited_ms = 0;; waited_ms += 10) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return result;
    if (waited_ms >= timeout_seconds * 1000L) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.out = read_file(out_path);
      result.err = read_file(err_path);
      return result;
    }
    nanosleep(&pause, nullptr);
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace test_support
