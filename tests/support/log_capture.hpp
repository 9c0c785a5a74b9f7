#pragma once
// Sends this process's log lines into a string while it lives, with every level switched on.
// Tests that look at the log use it instead of reading log.txt, which every test process
// started beside them rewrites.

#include <sstream>
#include <string>

#include "logging/log.hpp"

namespace test_support {

class log_capture {
public:
  log_capture()
      : old(static_cast<std::ostream&>(logging::stream).rdbuf(captured.rdbuf())), old_mask(logging::mask) {
    logging::mask = logging::level::info | logging::level::warn | logging::level::error;
  }
  ~log_capture() {
    static_cast<std::ostream&>(logging::stream).rdbuf(old);
    logging::mask = old_mask;
  }
  log_capture(const log_capture&) = delete;
  log_capture& operator=(const log_capture&) = delete;

  // The lines written since the capture began.
  std::string text() const { return captured.str(); }

private:
  std::ostringstream captured;
  std::streambuf* old;
  int old_mask;
};

}  // namespace test_support
