// kelvor: the interactive AO baker. Logs the start, reads config.info, runs the window with the
// application object and writes the settings back; any failure ends here with a message.

#include <boost/exception/diagnostic_information.hpp>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "kelvor3/app/app_config.hpp"
#include "kelvor3/app/logic.hpp"
#include "kelvor3/app/window_icon.hpp"
#include "kelvor3/scene/user_config.hpp"
#include "logging/log.hpp"
#include "utils/build_info.hpp"
#include "utils/reason_text.hpp"
#include "wnd_system/app.hpp"
#include "wnd_system/appdata.hpp"
#include "wnd_system/message_box.hpp"
#include "wnd_system/shell_open.hpp"
#include "wnd_system/window_settings.hpp"

// Hybrid-graphics drivers that look for these words among a program's exported symbols run it on
// the discrete GPU when they hold 1. Nothing here reads them; the link (CMakeLists.txt) exports
// them by name.
extern "C" {
__attribute__((visibility("default"), used)) std::uint32_t NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) std::uint32_t AmdPowerXpressRequestHighPerformance = 1;
}

namespace {

// Logs the failure, shows it, and opens the log for the user.
void report_fatal(const std::string& text)
{
    if (logging::mask & logging::level::error)
        logging::error() << text << logging::endl;
    wnd_system::show_error_message(text);
    logging::close();
    if (!logging::file_path.empty())
        wnd_system::shell_open(logging::file_path);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        if (std::exception_ptr failure = logging::init_failure())
            std::rethrow_exception(failure);
        if (logging::mask & logging::level::info) {
            logging::info() << "kelvor 3.0.54 " << utils::build_architecture() << logging::endl;
            logging::info() << "OS: " << wnd_system::get_os_version() << logging::endl;
        }

        // Arguments come split by the platform; a path with blanks is one argument already.
        std::vector<std::string> models;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--log_info_off")
                logging::mask &= ~logging::level::info;
            else if (arg == "--log_info_on")
                logging::mask |= logging::level::info;
            else
                models.emplace_back(arg);
            if (logging::mask & logging::level::info)
                logging::info() << "arg: " << utils::visible_text(arg) << logging::endl;
        }

        const std::string folder = wnd_system::get_appdata_folder("kelvor3");
        const std::string config_path = folder + "/config.info";
        std::string config_warning;
        boost::property_tree::ptree config = kelvor3::read_config(config_path, config_warning);
        if (!config_warning.empty() && (logging::mask & logging::level::warn))
            logging::warn() << config_warning << logging::endl;

        const wnd_system::view_parameters view = wnd_system::read_view_parameters(config);
        wnd_system::window_placement placement = wnd_system::read_window_placement(config, view);

        int result = 0;
        {
            const wnd_system::window_icon icon{kelvor3::window_icon_size, kelvor3::window_icon_size,
                                               kelvor3::window_icon_image};
            wnd_system::application<kelvor3::logic> host(
                std::pair<boost::property_tree::ptree&, const std::string&>(config, folder), view, &placement, icon);
            if (!models.empty())
                host.get()->open_files(models);
            result = host.run();

            wnd_system::write_view_parameters(view, config);
            wnd_system::write_window_placement(placement, config);
            kelvor3::write_config_file(config_path, config);
        }
        return result;
    } catch (...) {
        report_fatal(boost::current_exception_diagnostic_information());
        // A failed run is reported as one to whatever started the program.
        return 1;
    }
}
