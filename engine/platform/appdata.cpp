#include <boost/throw_exception.hpp>

#include <cstdlib>
#include <stdexcept>

#include "wnd_system/appdata.hpp"

namespace wnd_system {

namespace {
// Relative values are ignored, as the XDG base-directory rules ask.
const char* absolute_env(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0] == '/' ? value : nullptr;
}
}  // namespace

std::string get_appdata_folder(const char* name) {
  std::string base;
  if (const char* config = absolute_env("XDG_CONFIG_HOME"))
    base = config;
  else if (const char* home = absolute_env("HOME"))
    base = std::string(home) + "/.config";
  else
    BOOST_THROW_EXCEPTION(std::runtime_error("no per-user folder: neither XDG_CONFIG_HOME nor HOME is set"));
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + name;
}

}  // namespace wnd_system
