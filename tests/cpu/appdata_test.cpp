#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "wnd_system/appdata.hpp"

namespace {

// Sets (or unsets, for null) an environment variable for one scope.
struct env_guard {
  std::string name;
  std::optional<std::string> saved;
  env_guard(const char* variable, const char* value) : name(variable) {
    if (const char* old = std::getenv(variable)) saved = old;
    if (value)
      setenv(variable, value, 1);
    else
      unsetenv(variable);
  }
  ~env_guard() {
    if (saved)
      setenv(name.c_str(), saved->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(appdata, folder_cases) {
  struct folder_case {
    const char* xdg;
    const char* home;
    const char* want;
  };
  const folder_case cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg/kelvor3"},
      {"/x/cfg/", "/home/u", "/x/cfg/kelvor3"},
      {nullptr, "/home/u", "/home/u/.config/kelvor3"},
      {"", "/home/u", "/home/u/.config/kelvor3"},
      {"relative/cfg", "/home/u", "/home/u/.config/kelvor3"},
      {"/x/cfg", nullptr, "/x/cfg/kelvor3"},
  };
  for (const folder_case& c : cases) {
    env_guard xdg("XDG_CONFIG_HOME", c.xdg);
    env_guard home("HOME", c.home);
    EXPECT_EQ(wnd_system::get_appdata_folder("kelvor3"), c.want);
  }
}

TEST(appdata, no_home_folder_throws) {
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    env_guard xdg("XDG_CONFIG_HOME", nullptr);
    env_guard h("HOME", home);
    try {
      wnd_system::get_appdata_folder("kelvor3");
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("HOME"), std::string::npos) << e.what();
    }
  }
}

TEST(appdata, os_version_has_three_numbers_and_a_blank) {
  const std::string v = wnd_system::get_os_version();
  int dots = 0;
  std::size_t i = 0;
  for (; i < v.size() && v[i] != ' '; ++i) {
    if (v[i] == '.')
      ++dots;
    else
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(v[i]))) << v;
  }
  EXPECT_EQ(dots, 2) << v;
  EXPECT_LT(i, v.size()) << "no blank after the numbers: " << v;
}

}  // namespace
