#include "utils/child_limits.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <new>

namespace utils {

namespace {

// Bytes of address space this process holds now: the first field of /proc/self/statm, in pages.
std::uint64_t address_space_bytes() {
  unsigned long long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Out of memory: end here rather than let the failure unwind through code that may not survive it.
void out_of_memory() { ::_exit(child_out_of_memory_exit); }

}  // namespace

void apply_child_limits(pid_t parent, std::uint64_t memory_bytes, unsigned seconds) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);

  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const rlimit processor{seconds + 1u, seconds + 2u};
  ::setrlimit(RLIMIT_CPU, &processor);
  const rlim_t space = address_space_bytes() + memory_bytes;
  const rlimit memory{space, space};
  ::setrlimit(RLIMIT_AS, &memory);
  std::set_new_handler(out_of_memory);
}

std::uint64_t physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
}

}  // namespace utils
