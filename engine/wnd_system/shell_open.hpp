#pragma once
// Opening a document or address with the desktop's registered program.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace wnd_system {

// Starts `xdg-open target` (found through PATH, run directly, never through a shell) and returns
// without waiting for it; the child is reaped in the background. False when it cannot be started.
bool shell_open(const std::string& target);

// What became of a document handed to xdg-open by shell_open_watched.
enum class open_outcome { pending, opened, failed };

// The outcome of one shell_open_watched, shared with the thread that watches xdg-open.
struct open_watch {
    std::atomic<open_outcome> outcome{open_outcome::pending};
    // Why it failed ("xdg-open cannot be started: ...", "xdg-open ended with status 3", "xdg-open
    // was ended by signal 9"); written before the outcome turns failed and never after.
    std::string reason;
};

// Starts `xdg-open target` as shell_open does and watches it in the background. The outcome is
// failed when xdg-open cannot be started (so already on return) or ends with a non-zero status
// within `handoff` of its start; opened when it ends with status 0 or still runs by then (it runs
// a viewer in the foreground). Once the outcome is known, `on_known` (when set) is called from the
// watching thread, except when xdg-open could not be started. The child is always reaped.
std::shared_ptr<const open_watch> shell_open_watched(const std::string& target, std::chrono::milliseconds handoff,
                                                     std::function<void()> on_known);

}  // namespace wnd_system
