// The update check against a local HTTP server: version texts, bounded bodies and time-outs, the
// hand-over of the automatic check.

#include "kelvor3/update/update_check.hpp"
#include "support/http_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using kelvor3::check_for_update;
using test_support::http_server;
namespace result = kelvor3::update_result;

// Short bounds so that the failing cases end quickly.
const kelvor3::update_limits quick{std::chrono::milliseconds(1000), std::chrono::milliseconds(1500), 64};

TEST(update_check, version_texts_against_the_own_version)
{
    struct body_case { const char* body; unsigned expected; };
    const body_case cases[] = {
        {"3,0,54,0", result::up_to_date},
        {"3,0,55,0", result::newer},
        {"4,0,0,0", result::newer},
        {"3,0,54,1", result::newer},
        {"3,1,0,0", result::newer},
        {"2,9,0,0", result::up_to_date},   // older, though its second part is larger
        {"3,0,53,1", result::up_to_date},  // older, though its last part is larger
        {"0,0,0,0", result::up_to_date},
        {"3,0,54,0\n", result::failed},
        {"3,0,54,0\r\n", result::failed},
        {"3, 0,54,0", result::failed},
        {" 3,0,54,0", result::failed},
        {"+3,0,54,0", result::failed},
        {"-3,0,54,0", result::failed},
        {"3,0,54", result::failed},
        {"3,0,54,0,0", result::failed},
        {"3,,54,0", result::failed},
        {"3.0.54.0", result::failed},
        {"4294967295,0,0,0", result::newer},
        {"4294967296,0,0,0", result::failed},
        {"<html>not found</html>", result::failed},
        {"", result::failed},
    };
    for (const body_case& c : cases) {
        http_server server(http_server::mode::body, c.body);
        EXPECT_EQ(check_for_update(server.url(), quick), c.expected) << '"' << c.body << '"';
        EXPECT_EQ(server.requests(), 1) << '"' << c.body << '"';
    }
}

TEST(update_check, an_endless_body_is_cut_off)
{
    http_server server(http_server::mode::endless);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(check_for_update(server.url(), kelvor3::update_limits{}), result::failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "stopped at the body limit, not the time-out";
}

TEST(update_check, a_silent_server_fails_within_the_time_out)
{
    http_server server(http_server::mode::silent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(check_for_update(server.url(), quick), result::failed);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::milliseconds(4000));
}

TEST(update_check, the_default_limits_are_a_few_seconds)
{
    const kelvor3::update_limits limits;
    EXPECT_LE(limits.connect_timeout, std::chrono::seconds(5));
    EXPECT_LE(limits.total_timeout, std::chrono::seconds(10));
    EXPECT_LE(limits.max_body, 256u);
}

TEST(update_check, refused_connections_and_other_schemes_fail)
{
    int port;
    {
        http_server gone(http_server::mode::body, "4,0,0,0");
        port = std::stoi(gone.url("").substr(17));
    }
    EXPECT_EQ(check_for_update("http://127.0.0.1:" + std::to_string(port) + "/version.txt", quick), result::failed);
    EXPECT_EQ(check_for_update("file:///etc/hostname", quick), result::failed);
    EXPECT_EQ(check_for_update("not a url", quick), result::failed);
}

TEST(update_check, the_address_comes_from_the_environment_when_set)
{
    ::unsetenv("KELVOR_UPDATE_URL");
    EXPECT_EQ(kelvor3::version_url(), kelvor3::default_version_url);
    ::setenv("KELVOR_UPDATE_URL", "", 1);
    EXPECT_EQ(kelvor3::version_url(), kelvor3::default_version_url);
    ::setenv("KELVOR_UPDATE_URL", "http://127.0.0.1:9/version.txt", 1);
    EXPECT_EQ(kelvor3::version_url(), "http://127.0.0.1:9/version.txt");
    ::unsetenv("KELVOR_UPDATE_URL");
}

bool wait_finished(const kelvor3::update_flag& flag)
{
    for (int i = 0; i < 500 && !flag.finished.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag.finished.load();
}

TEST(update_check, the_automatic_check_hands_its_answer_over)
{
    for (const auto& [body, available] : {std::pair{"3,0,55,0", true}, {"3,0,54,0", false}, {"junk", false}}) {
        http_server server(http_server::mode::body, body);
        auto flag = std::make_shared<kelvor3::update_flag>();
        kelvor3::start_update_thread(flag, server.url(), quick);
        ASSERT_TRUE(wait_finished(*flag)) << body;
        EXPECT_EQ(flag->available.load(), available) << body;
    }
}

TEST(update_check, the_automatic_check_outlives_its_application)
{
    // The application drops its share while the thread still waits on a silent server; a manual
    // check runs meanwhile. The thread's last write lands in the block it still shares.
    http_server silent(http_server::mode::silent);
    std::weak_ptr<kelvor3::update_flag> watch;
    {
        auto flag = std::make_shared<kelvor3::update_flag>();
        watch = flag;
        kelvor3::start_update_thread(flag, silent.url(), quick);
    }
    http_server newer(http_server::mode::body, "9,0,0,0");
    EXPECT_EQ(check_for_update(newer.url(), quick), result::newer);
    for (int i = 0; i < 500 && !watch.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(watch.expired()) << "the thread ended and released its share";
}

} // namespace
