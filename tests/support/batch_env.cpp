#include "support/batch_env.hpp"

#include <sys/stat.h>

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

}  // namespace test_support
