#include "support/batch_env.hpp"

#include <sys/stat.h>

namespace test_support {

batch_env::batch_env() { ::mkdir(config_folder().c_str(), 0755); }

std::string batch_env::config_folder() const { return home.file("kelvor3"); }

void batch_env::write_config(const std::string& info) const {
  write_file(config_folder() + "/config.info", info);
}

process_result batch_env::run(std::vector<std::string> args) const {
  args.insert(args.begin(), KELVORBATCH_PATH);
  return run_process(args, {{"XDG_CONFIG_HOME", home.path()}, {"HOME", home.path()}}, "/dev/null", 300,
                     work.path());
}

}  // namespace test_support
