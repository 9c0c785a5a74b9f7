#pragma once
// kelvor's application object hosted in a real window of the display the test runs on, driven
// by the test itself: frames with update(), input with the handlers. No automatic update check.

#include <boost/property_tree/ptree.hpp>

#include <optional>
#include <string>
#include <utility>

#include "kelvor3/app/logic.hpp"
#include "support/temp_dir.hpp"
#include "wnd_system/app.hpp"

namespace test_support {

struct logic_host {
    // `config` may be filled before start; Y-up loading is off.
    logic_host()
    {
        config.put("scene.y_up", false);
        config.put("other.auto_update", false);
    }

    // Opens the window of width x height with the application object; null when it failed.
    kelvor3::logic* start(unsigned width, unsigned height)
    {
        wnd_system::view_parameters view{};
        view.width = width;
        view.height = height;
        host.emplace(std::pair<boost::property_tree::ptree&, const std::string&>(config, dir.path()), view, nullptr);
        return host->get();
    }

    temp_dir dir;
    boost::property_tree::ptree config;
    std::optional<wnd_system::application<kelvor3::logic>> host;
};

}  // namespace test_support
