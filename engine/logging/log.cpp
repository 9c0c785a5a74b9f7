#include "logging/log.hpp"

#include <boost/filesystem.hpp>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <ctime>
#include <iomanip>
#include <iostream>

#include "utils/file_size_limit.hpp"
#include "utils/regular_file.hpp"
#include "utils/replace_file.hpp"
#include "wnd_system/appdata.hpp"

namespace logging {

namespace {

const char header[] = "This log file belongs to kelvor. In case of a crash please send it to support@kelvor.dev.\n\n";

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file behind `stream`. It keeps what is streamed until a flush and then writes it with one
// write: the file is open for appending, so the lines of programs sharing it never overwrite or
// split each other.
class line_file : public std::streambuf {
 public:
  ~line_file() override { close(); }
  bool is_open() const { return fd >= 0; }
  void attach(int descriptor) { fd = descriptor; }
  void close() {
    sync();
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) pending.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    const bool written = pending.empty() || (fd >= 0 && write_all(fd, pending));
    pending.clear();
    return written ? 0 : -1;
  }

 private:
  int fd = -1;
  std::string pending;
};

}  // namespace

std::string file_path;
namespace {
line_file file;  // constructed before stream and destroyed after it
}  // namespace
std::ostream stream(&file);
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

// Whether something other than a regular file stands at `path`: a folder, FIFO, device or socket,
// or a symbolic link that leads to no file (dangling or looping).
bool something_else_at(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return false;
  return ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode);
}

// Opens the log at `path` for appending (and reading, for the copy a new log keeps) when it is,
// or can be created as, a regular file; -1 after a line on standard error when not. The path is
// opened without blocking, and whatever else stands there (a FIFO, a device) is never written to.
int open_log_file(const std::string& path) {
  constexpr int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(path.c_str(), O_RDWR | flags, 0666);
  if (fd < 0 && errno == EACCES)  // a log that may be written but not read: it is kept without its copy
    fd = ::open(path.c_str(), O_WRONLY | flags, 0666);
  const int error = errno;
  if (fd >= 0 && utils::is_regular_file(fd)) return fd;
  if (fd >= 0) ::close(fd);
  // A socket refuses to be opened (ENXIO).
  if (fd >= 0 || error == ENXIO || something_else_at(path))
    std::cerr << "\"" << path << "\" is not a regular file: this run keeps no log\n";
  else
    std::cerr << "\"" << path << "\" cannot be written (" << std::strerror(error) << "): this run keeps no log\n";
  return -1;
}

// Takes the flock `operation` (LOCK_SH or LOCK_EX) on fd, waiting while another process holds a
// lock in the way. Programs hold the exclusive locks only while they start; a lock that something
// else holds on and on is given up after ten seconds, and the start goes on without it.
bool take_lock(int fd, int operation) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (::flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The end of the log open as fd: all of it when it holds at most max_previous_log_bytes, else the
// lines that begin in its last max_previous_log_bytes. False when it cannot be read.
bool read_log_end(int fd, std::string& bytes) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // One byte more than kept when cut: whether it is a line break tells whether the cut is at a
  // line start.
  const bool cut = size > max_previous_log_bytes;
  const std::uint64_t start = cut ? size - max_previous_log_bytes - 1 : 0;
  bytes.resize(static_cast<std::size_t>(size - start));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  if (cut) {
    const std::size_t line_end = bytes.find('\n');
    bytes.erase(0, line_end == std::string::npos ? bytes.size() : line_end + 1);
  }
  return true;
}

// Starts a new log in the file open as fd, which no other program holds: the end of the log it
// holds replaces log_prev.txt (a log still empty leaves log_prev.txt alone), then it is emptied and
// given the header. A log whose end cannot be kept (a full disk, a file-size limit) is not
// emptied: this run's lines follow it.
void start_new_log(int fd, const std::string& previous_path) {
  std::string previous;
  struct stat info;
  if (::fstat(fd, &info) != 0) return;
  if (info.st_size > 0 && !(read_log_end(fd, previous) && utils::replace_file(previous_path, previous))) return;
  if (::ftruncate(fd, 0) == 0) write_all(fd, header);
}

}  // namespace

int open(const std::string& folder) {
  namespace fs = boost::filesystem;
  boost::system::error_code ec;
  // A fresh account may not even have the parent (~/.config) yet.
  fs::create_directories(fs::path(folder), ec);

  file_path = folder + "/log.txt";
  constexpr int all_levels = level::info | level::warn | level::error;
  if (file.is_open()) {
    stream.setstate(std::ios::failbit);
    return all_levels;
  }
  const int fd = open_log_file(file_path);
  if (fd < 0) {
    stream.setstate(std::ios::failbit);
    return all_levels;
  }
  // Starting programs take turns on the folder's lock: the one that finds log.txt held by no
  // other program starts it anew before any other joins it. The shared lock on log.txt, kept
  // while the log is open (by the workers a program forks too), tells later starts that it is in
  // use, so a new log never cuts off a running program's lines.
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) take_lock(folder_fd, LOCK_EX);
  // Where the file system keeps no locks, every start begins a new log.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
    start_new_log(fd, folder + "/log_prev.txt");
  take_lock(fd, LOCK_SH);
  if (folder_fd >= 0) ::close(folder_fd);

  file.attach(fd);
  stream.clear();
  return all_levels;
}

void close() {
  file.close();
  stream.setstate(std::ios::failbit);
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
