#pragma once
// The update check: one HTTP GET of the version text ("a,b,c,d", four unsigned numbers) from the
// product's site, compared with the program's own version. The automatic check runs on a
// detached thread and hands its answer over through a block it owns jointly with the application;
// the manual one runs on the caller's thread. Both are bounded in time and in body size.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvor3 {

// Results of check_for_update.
namespace update_result {
inline constexpr unsigned up_to_date = 0;
inline constexpr unsigned newer = 1;
inline constexpr unsigned failed = 2;
} // namespace update_result

using version_number = std::array<std::uint32_t, 4>;

// The program's own version.
inline constexpr version_number own_version{3, 0, 54, 0};

// The product's home page and its version text. The environment variable KELVOR_UPDATE_URL, when
// set and not empty, replaces the version text's address (tests point it at a local server).
inline constexpr const char* home_page_url = "http://kelvor.example/";
inline constexpr const char* default_version_url = "http://kelvor.example/version.txt";
std::string version_url();

// Bounds of one request: connecting, the whole transfer, and the body (the text is tiny).
struct update_limits {
    std::chrono::milliseconds connect_timeout{4000};
    std::chrono::milliseconds total_timeout{8000};
    std::size_t max_body = 64;
};

// The four numbers of a version text: exactly "a,b,c,d" in unsigned decimal, each within 32 bits,
// nothing before, between or after (no sign, space or line break). Empty when it does not match.
std::optional<version_number> parse_version_text(std::string_view body);

// Newer when the four numbers, compared in order, exceed own_version.
bool is_newer(const version_number& version);

// Fetches `url` (plain HTTP only, no redirects, no signals) and compares its body: up_to_date,
// newer or failed (no answer within the limits, a transfer error, a body longer than max_body or
// not a version text). The HTTP status is not looked at; the body decides. Blocks until done.
unsigned check_for_update(const std::string& url, const update_limits& limits = {});

// What the automatic check hands over: `available` is set (once, at the end) when a newer version
// was found, `finished` when the check has ended either way.
struct update_flag {
    std::atomic<bool> available{false};
    std::atomic<bool> finished{false};
};

// Starts the automatic check of `url` on a detached thread that shares `flag` with the caller;
// the caller may drop its share at any time.
void start_update_thread(std::shared_ptr<update_flag> flag, std::string url, update_limits limits = {});

} // namespace kelvor3
