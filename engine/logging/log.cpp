#include "logging/log.hpp"

#include <boost/filesystem.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <iomanip>
#include <iostream>

#include "utils/file_size_limit.hpp"
#include "utils/regular_file.hpp"
#include "utils/replace_file.hpp"
#include "wnd_system/appdata.hpp"

namespace logging {

std::string file_path;
std::ofstream stream;
int mask = 0;

namespace {

std::exception_ptr failure;

std::ostream& begin_line(const char* prefix) {
  try {
    timestamp();
    stream << prefix;
  } catch (...) {
    endl(stream);
    throw;
  }
  return stream;
}

// Copies the previous run's log over log_prev.txt. The log may be rewritten by another run starting
// at the same moment, so it is read once, as far as it goes, and the copy replaces log_prev.txt by a
// rename: an error leaves log_prev.txt as it was, and a shrinking log cannot stall the copy. Only a
// regular file is copied; anything else in its place is read without blocking and left alone.
void keep_previous_log(const std::string& log_path, const std::string& prev_path) {
  std::string bytes;
  if (utils::read_regular_file(log_path, bytes) == utils::regular_file_status::read)
    utils::replace_file(prev_path, bytes);
}

// Opens the stream on log_path when that is (or can be created as) a regular file. The path is
// opened without blocking first; the stream then opens that very file through its descriptor, so
// a FIFO or device put in its place meanwhile is never written to.
void open_stream(const std::string& log_path) {
  const int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat info;
  const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!regular) {
    if (fd >= 0) ::close(fd);
    stream.setstate(std::ios::failbit);
    // A FIFO without a reader refuses a non-blocking writer (ENXIO); other failures stay silent.
    if (fd >= 0 || errno == ENXIO || utils::names_non_regular_file(log_path))
      std::cerr << "\"" << log_path << "\" is not a regular file: this run keeps no log\n";
    return;
  }
  stream.open("/proc/self/fd/" + std::to_string(fd), std::ios::out | std::ios::trunc);
  if (!stream.is_open()) {
    stream.clear();
    stream.open(log_path, std::ios::out | std::ios::trunc);
  }
  ::close(fd);
}

}  // namespace

int open(const std::string& folder) {
  namespace fs = boost::filesystem;
  boost::system::error_code ec;
  // A fresh account may not even have the parent (~/.config) yet.
  fs::create_directories(fs::path(folder), ec);

  file_path = folder + "/log.txt";
  keep_previous_log(file_path, folder + "/log_prev.txt");

  if (stream.is_open())
    stream.setstate(std::ios::failbit);
  else
    open_stream(file_path);

  stream << "This log file belongs to kelvor. In case of a crash please send it to support@kelvor.dev.\n\n";
  return level::info | level::warn | level::error;
}

void init() {
  // Both programs start here, before main, and the log's first write may already meet a
  // file-size limit: from here on such a write fails and is reported rather than ending the run.
  utils::fail_writes_past_file_size_limit();
  try {
    mask = open(wnd_system::get_appdata_folder("kelvor3"));
  } catch (...) {
    // Thrown here it would end the process before main could say why.
    failure = std::current_exception();
  }
}

std::exception_ptr init_failure() { return failure; }

void timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  stream << std::put_time(&local, "%Y-%m-%d %H:%M:%S");
}

std::ostream& info() { return begin_line(" INFO: "); }
std::ostream& warn() { return begin_line(" WARN: "); }
std::ostream& error() { return begin_line(" !ERR: "); }

std::ostream& endl(std::ostream& out) {
  out.put('\n');
  out.flush();
  return out;
}

namespace {
// Runs after file_path, stream and mask above are constructed (same translation unit, later).
const bool log_opened = (init(), true);
}  // namespace

}  // namespace logging
