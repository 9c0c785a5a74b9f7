#include "support/batch_env.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace test_support {

batch_env::batch_env() { ::mkdir(config_folder().c_str(), 0755); }

std::string batch_env::config_folder() const { return home.file("kelvor3"); }

std::string batch_env::config_file(const std::string& name) const { return config_folder() + "/" + name; }

std::string batch_env::log() const { return read_file(config_file("log.txt")); }

void batch_env::write_config(const std::string& info) const { write_file(config_file("config.info"), info); }

process_result batch_env::run(std::vector<std::string> args, int seconds) const {
  args.insert(args.begin(), KELVORBATCH_PATH);
  return run_process(args, {{"XDG_CONFIG_HOME", home.path()}, {"HOME", home.path()}}, "/dev/null", seconds,
                     work.path());
}

process_result batch_env::run_without_root(std::vector<std::string> args, const std::string& in, int seconds) const {
  const std::vector<env_change> env = {{"XDG_CONFIG_HOME", home.path()}, {"HOME", home.path()}};
  const std::string cwd = in.empty() ? work.path() : work.file(in);
  if (::geteuid() != 0) {
    args.insert(args.begin(), KELVORBATCH_PATH);
    return run_process(args, env, "/dev/null", seconds, cwd);
  }
  // The user nobody may not reach the build folder: it runs a copy in a folder of its reach.
  constexpr unsigned nobody = 65534;
  const temp_dir bin;
  const std::string program = bin.file("kelvorbatch");
  std::error_code ec;
  std::filesystem::copy_file(KELVORBATCH_PATH, program, ec);
  if (ec || ::chmod(bin.path().c_str(), 0755) != 0 || ::chmod(program.c_str(), 0755) != 0 ||
      ::chmod(work.path().c_str(), 0755) != 0 || ::chown(home.path().c_str(), nobody, nobody) != 0)
    return {};
  for (std::filesystem::recursive_directory_iterator it(home.path(), ec), end; !ec && it != end; it.increment(ec))
    if (::lchown(it->path().c_str(), nobody, nobody) != 0) return {};
  if (ec) return {};
  args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program});
  return run_process(args, env, "/dev/null", seconds, cwd);
}

}  // namespace test_support
