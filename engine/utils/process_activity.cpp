#include "utils/process_activity.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace utils {

namespace {

// At most this many processes are looked at, the child first.
constexpr std::size_t max_processes = 64;

// The start of a small file of procfs as text; empty when it cannot be read.
std::string read_start(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  if (got > 0) text.assign(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

// A thread's state letter from its stat line: the field after the name, which ends at the last ')'.
char thread_state(const std::string& stat) {
  const std::size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() ? stat[name_end + 2] : '\0';
}

// Time on a processor plus time queued for one, the first two fields of schedstat.
bool schedstat_work(const std::string& text, std::uint64_t& nanoseconds) {
  const char* at = text.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long long running = std::strtoull(at, &end, 10);
  if (end == at || errno) return false;
  at = end;
  const unsigned long long queued = std::strtoull(at, &end, 10);
  if (end == at || errno) return false;
  nanoseconds = running + queued;
  return true;
}

}  // namespace

process_look look_at_process(pid_t pid) {
  process_look look;
  std::vector<pid_t> waiting = {pid};
  for (std::size_t looked = 0; !waiting.empty() && looked < max_processes; ++looked) {
    const std::string folder = "/proc/" + std::to_string(waiting.back()) + "/task/";
    waiting.pop_back();
    DIR* tasks = ::opendir(folder.c_str());
    if (!tasks) continue;
    while (const dirent* entry = ::readdir(tasks)) {
      char* end = nullptr;
      const long id = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || id <= 0) continue;
      const std::string thread = folder + entry->d_name;
      if (thread_state(read_start(thread + "/stat")) == 'R') look.working = true;
      thread_work work{static_cast<pid_t>(id), 0};
      if (schedstat_work(read_start(thread + "/schedstat"), work.nanoseconds)) look.threads.push_back(work);
      // The processes this thread started: ids separated by spaces.
      const std::string children = read_start(thread + "/children");
      for (const char* at = children.c_str();;) {
        const long child = std::strtol(at, &end, 10);
        if (end == at || child <= 0) break;
        waiting.push_back(static_cast<pid_t>(child));
        at = end;
      }
    }
    ::closedir(tasks);
  }
  return look;
}

std::uint64_t work_since(const process_look& before, const process_look& now) {
  std::uint64_t sum = 0;
  for (const thread_work& t : now.threads) {
    const auto old = std::find_if(before.threads.begin(), before.threads.end(),
                                  [&](const thread_work& b) { return b.id == t.id; });
    sum += old != before.threads.end() && old->nanoseconds <= t.nanoseconds ? t.nanoseconds - old->nanoseconds
                                                                              : t.nanoseconds;
  }
  return sum;
}

}  // namespace utils
