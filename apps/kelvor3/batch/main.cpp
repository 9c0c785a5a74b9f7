// kelvorbatch: bakes ambient occlusion for the models named on the command line.

#include <boost/exception/diagnostic_information.hpp>

#include <exception>
#include <iostream>
#include <string>

#include "kelvor3/batch/batch_options.hpp"
#include "kelvor3/batch/run_batch.hpp"
#include "logging/log.hpp"
#include "utils/build_info.hpp"
#include "utils/reason_text.hpp"
#include "wnd_system/appdata.hpp"

int main(int argc, char** argv) {
  try {
    // The log could not find the per-user folder before main: report that as the run's failure.
    if (std::exception_ptr failure = logging::init_failure()) std::rethrow_exception(failure);

    if (logging::mask & logging::level::info) {
      logging::info() << "kelvorbatch 3.0.54 " << utils::build_architecture() << logging::endl;
      logging::info() << "OS: " << wnd_system::get_os_version() << logging::endl;
      for (int i = 0; i < argc; ++i) logging::info() << "arg: " << utils::visible_text(argv[i]) << logging::endl;
    }

    const std::string folder = wnd_system::get_appdata_folder("kelvor3");
    const kelvor3::batch_options o = kelvor3::collect_options(folder, argc, argv);

    // A configuration that could not be used is named in the log at once; a preset that could not
    // be used only when a run follows. The run names both on the console before it goes on
    // without them.
    if (!o.config_warning.empty() && (logging::mask & logging::level::warn))
      logging::warn() << o.config_warning << logging::endl;
    if (o.inputs.empty()) {
      kelvor3::print_usage(std::cout, std::cin);
      return 0;
    }
    // A number no setting can take ends the run before anything is baked or written.
    if (!o.refusals.empty()) {
      for (const std::string& refusal : o.refusals) {
        std::cout << refusal << '\n';
        if (logging::mask & logging::level::error) logging::error() << refusal << logging::endl;
      }
      std::cout.flush();
      return 1;
    }
    if (!o.preset_warning.empty() && (logging::mask & logging::level::warn))
      logging::warn() << o.preset_warning << logging::endl;
    for (const std::string* w : {&o.config_warning, &o.preset_warning})
      if (!w->empty()) std::cout << "WARNING: " << *w << '\n' << std::flush;
    const bool all_written = kelvor3::run_batch(folder, o.inputs, o.output, o.only, o.skip, o.overbright, o.gamma, o.y_up, o.hemisphere,
                       o.quality, o.width, o.height, o.msaa, o.vert, o.unwrap, o.eflood, o.config);
    return all_written ? 0 : 1;
  } catch (...) {
    std::cout << boost::current_exception_diagnostic_information();
    std::cout.flush();
    return 1;
  }
}
