#pragma once
// The one log of a run: log.txt in the per-user folder, the previous run's kept as log_prev.txt.
// It is opened during static initialisation, before main. Each line is the local time, a level word
// and the message, written to the file in one piece when it ends. Programs running at the same time
// share log.txt: each appends its lines, and only a program that starts while no other one writes
// the log begins a new one. Callers test the level bit in `mask` before building a line:
//
//   if (logging::mask & logging::level::info)
//     logging::info() << "arg: " << argv[i] << logging::endl;

#include <cstddef>
#include <exception>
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
// The log file; failed (lines silently dropped) when it could not be opened. A line is kept whole
// until logging::endl (or a flush) writes it to the file with one write.
extern std::ostream stream;
// Level bits that are on: 7 once the log is open, 0 before.
extern int mask;

// The end of log.txt that a new log keeps as log_prev.txt: at most this many bytes, from a line start.
inline constexpr std::size_t max_previous_log_bytes = std::size_t(16) << 20;

// Creates the per-user folder `folder` (and missing parents; errors ignored) and opens its log.txt
// for appending, holding a shared lock on it until the log is closed. When no other program holds
// log.txt open, the log starts anew: its end (max_previous_log_bytes at most, cut at a line start)
// replaces log_prev.txt (errors ignored), and log.txt is emptied and given the header. Otherwise
// this program's lines follow the others' in log.txt as it stands. Programs starting together take
// turns. An already open log is left as it is and the stream marked failed. A log.txt that is a
// link is followed, its target made when missing. A log.txt that cannot be written (not a regular
// file, a link that loops or whose target cannot be made, a folder that cannot hold it) is neither
// read nor written, never blocking: the stream stays failed and standard error says so. Returns
// the initial mask, 7.
int open(const std::string& folder);

// Writes what is pending and closes the log file; later lines are dropped.
void close();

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
