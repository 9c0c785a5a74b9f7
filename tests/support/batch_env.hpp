#pragma once
// One run of the built kelvorbatch at a time, isolated: a per-user folder and a working folder
// of its own, standard input from /dev/null.

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <string>
#include <vector>

namespace test_support {

struct batch_env {
  temp_dir home;  // XDG_CONFIG_HOME and HOME of every run
  temp_dir work;  // the working folder of every run

  // Creates the per-user folder, home/kelvor3.
  batch_env();

  // The per-user folder (settings, log, program cache).
  std::string config_folder() const;

  // A file of the per-user folder: config_folder() + "/" + name.
  std::string config_file(const std::string& name) const;

  // The per-user log.txt as it stands.
  std::string log() const;

  // Writes the per-user config.info.
  void write_config(const std::string& info) const;

  // Runs kelvorbatch with `args` in the working folder and waits for it; a run that hangs is
  // killed after `seconds` (exit code -1).
  process_result run(std::vector<std::string> args, int seconds = 300) const;

  // Runs kelvorbatch as run() does, in the working folder's subfolder `in` (work itself when
  // empty), as a user without root rights, for whom permissions hold: this process's user when it
  // is not root; else the user nobody, through setpriv, on a copy of kelvorbatch it may run, with
  // home handed to it and work open to it (its own modes otherwise as they are).
  process_result run_without_root(std::vector<std::string> args, const std::string& in = "",
                                  int seconds = 300) const;
};

}  // namespace test_support
