#include <sys/utsname.h>

#include <cctype>
#include <fstream>
#include <string>

#include "wnd_system/appdata.hpp"

namespace wnd_system {

namespace {

// "6.1.0-18-amd64" -> "6.1.0": the leading dotted numbers of the kernel release, three of them.
std::string release_numbers(const char* release) {
  std::string out;
  const char* p = release;
  for (int part = 0; part < 3; ++part) {
    if (part) out += '.';
    std::string digits;
    while (std::isdigit(static_cast<unsigned char>(*p))) digits += *p++;
    out += digits.empty() ? "0" : digits;
    if (*p == '.') ++p;
  }
  return out;
}

// PRETTY_NAME of an os-release file, unquoted; empty when the file or the key is missing.
std::string pretty_name(const char* path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = line.substr(12);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      text += value[i];
    }
    return text;
  }
  return {};
}

}  // namespace

std::string get_os_version() {
  utsname names;
  if (uname(&names) != 0) return {};
  std::string name = pretty_name("/etc/os-release");
  if (name.empty()) name = pretty_name("/usr/lib/os-release");
  return release_numbers(names.release) + " " + name;
}

}  // namespace wnd_system
