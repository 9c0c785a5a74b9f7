#pragma once
// The one log of a run: log.txt in the per-user folder, the previous run's kept as log_prev.txt.
// It is opened during static initialisation, before main. Each line is the local time, a level word
// and the message, flushed when it ends. Callers test the level bit in `mask` before building a line:
//
//   if (logging::mask & logging::level::info)
//     logging::info() << "arg: " << argv[i] << logging::endl;

#include <exception>
#include <fstream>
#include <ostream>
#include <string>

namespace logging {

namespace level {
inline constexpr int info = 1;
inline constexpr int warn = 2;
inline constexpr int error = 4;
}  // namespace level

// Full path of log.txt (empty until the log is opened).
extern std::string file_path;
// The log file; failed (lines silently dropped) when it could not be opened.
extern std::ofstream stream;
// Level bits that are on: 7 once the log is open, 0 before.
extern int mask;

// Creates the per-user folder `folder` (and missing parents; errors ignored), copies log.txt over
// log_prev.txt (errors ignored), opens a truncated log.txt and writes the header. An already open
// stream is left as it is and marked failed. A log.txt that is not a regular file (a FIFO, a
// device) is neither read nor written, never blocking: the stream stays failed and standard error
// says so. Returns the initial mask, 7.
int open(const std::string& folder);

// The static initialiser: opens the log in the per-user folder "kelvor3" and sets mask. A per-user
// folder that cannot be found is not thrown here; it is kept for init_failure and the log stays closed.
void init();

// The failure of init to find the per-user folder, or null. Entry points rethrow it to report it.
std::exception_ptr init_failure();

// Writes the local time "%Y-%m-%d %H:%M:%S" to stream.
void timestamp();

// Each writes the time stamp and its level word and returns stream; the caller streams the
// message and ends the line with logging::endl.
std::ostream& info();
std::ostream& warn();
std::ostream& error();

// Ends a log line: newline and flush.
std::ostream& endl(std::ostream& out);

}  // namespace logging
