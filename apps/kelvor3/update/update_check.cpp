/*
 * Fetches a four-number version text over plain HTTP with libcurl, parses it with Boost.Spirit and
 * compares it with own_version. check_for_update runs the whole path on the caller's thread: it
 * does the one-time libcurl set-up, then fetches the body into a body_sink bounded by max_body,
 * then parses and compares it. start_update_thread runs the same check on a detached thread and
 * hands over the result through the shared update_flag.
 */
#include "kelvor3/update/update_check.hpp"

#include <boost/spirit/include/qi.hpp>
#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <tuple>

namespace kelvor3 {

namespace {

// libcurl's global set-up, once per process, before the first handle of any thread.
bool curl_ready()
{
    static std::once_flag once;
    static bool ok = false;
    // call_once makes concurrent first callers wait for a single curl_global_init, and its result
    // is kept, so a failed set-up fails every later check as well.
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

struct body_sink {
    std::string text;
    std::size_t limit;
};

// Appends the bytes; stops the transfer (returns less than given) once the body would pass its limit.
std::size_t version_write_callback(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<body_sink*>(user);
    const std::size_t bytes = size * count;
    // A chunk that would pass the limit returns 0, which libcurl treats as a write error, so
    // curl_easy_perform fails; with limit 64, a 60-byte body followed by 10 more bytes stops
    // there.
    if (sink->text.size() + bytes > sink->limit)
        return 0;
    sink->text.append(data, bytes);
    return bytes;
}

// Frees the handle on every early return of check_for_update; a null handle is rejected by the
// caller.
struct easy_handle {
    CURL* handle = curl_easy_init();
    ~easy_handle()
    {
        if (handle)
            curl_easy_cleanup(handle);
    }
};

} // namespace

std::string version_url()
{
    const char* overridden = std::getenv("KELVOR_UPDATE_URL");
    return overridden && *overridden ? std::string(overridden) : std::string(default_version_url);
}

std::optional<version_number> parse_version_text(std::string_view body)
{
    namespace qi = boost::spirit::qi;
    version_number v{};
    auto first = body.begin();
    const bool matched = qi::parse(first, body.end(),
                                   qi::uint_ >> ',' >> qi::uint_ >> ',' >> qi::uint_ >> ',' >> qi::uint_,
                                   v[0], v[1], v[2], v[3]);
    // A partial match fails: for "3,0,55,0\n" parsing stops at the line break, first is not at the
    // end, and the result is empty.
    if (!matched || first != body.end())
        return std::nullopt;
    return v;
}

bool is_newer(const version_number& version)
{
    // The comparison is lexicographic: 3,0,54,1 and 3,1,0,0 are newer than 3,0,54,0, and equal
    // numbers are not.
    return std::tie(version[0], version[1], version[2], version[3]) >
           std::tie(own_version[0], own_version[1], own_version[2], own_version[3]);
}

unsigned check_for_update(const std::string& url, const update_limits& limits)
{
    if (!curl_ready())
        return update_result::failed;
    easy_handle easy;
    if (!easy.handle)
        return update_result::failed;
    body_sink body{{}, limits.max_body};
    CURL* h = easy.handle;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(limits.total_timeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE, long(limits.max_body));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, version_write_callback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(h) != CURLE_OK)
        return update_result::failed;
    const std::optional<version_number> version = parse_version_text(body.text);
    if (!version)
        return update_result::failed;
    return is_newer(*version) ? update_result::newer : update_result::up_to_date;
}

void start_update_thread(std::shared_ptr<update_flag> flag, std::string url, update_limits limits)
{
    curl_ready();  // before the thread, so that a manual check never races the set-up
    // The lambda holds its own share of flag, so the block outlives a caller that drops its share.
    // available is stored before finished, so a reader that sees finished also sees the final
    // available.
    std::thread([flag = std::move(flag), url = std::move(url), limits] {
        const bool newer = check_for_update(url, limits) == update_result::newer;
        flag->available.store(newer);
        flag->finished.store(true);
    }).detach();
}

} // namespace kelvor3
