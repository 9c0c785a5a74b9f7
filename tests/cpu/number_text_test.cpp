#include "kelvor3/formats/number_text.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

using namespace kelvor3;

namespace {

std::string general(float value)
{
    char text[general_text_max];
    return {text, write_general(text, value)};
}

float from_bits(std::uint32_t bits)
{
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

// The models' numbers read as they always did: what "{:g}" and printf's "%g" print.
TEST(number_text, general_matches_the_g_format)
{
    struct named {
        float value;
        const char* text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const named& c : {
             named{0.0f, "0"},
             named{-0.0f, "-0"},
             named{1.0f, "1"},
             named{-0.5f, "-0.5"},
             named{0.1f, "0.1"},
             named{1.0f / 3, "0.333333"},
             named{0.0001f, "0.0001"},
             named{0.00001f, "1e-05"},
             named{123456.0f, "123456"},
             named{1234567.0f, "1.23457e+06"},
             named{999999.5f, "1e+06"},   // rounds up into the next power of ten
             named{123456.5f, "123456"},  // an exact tie goes to the even digit
             named{123457.5f, "123458"},
             named{2.5e6f, "2.5e+06"},
             named{FLT_MAX, "3.40282e+38"},
             named{FLT_MIN, "1.17549e-38"},
             named{from_bits(1), "1.4013e-45"},
             named{-inf, "-inf"},
             named{std::numeric_limits<float>::quiet_NaN(), "nan"},
         })
        EXPECT_EQ(general(c.value), c.text) << c.text;

    // Every kind of float: random bit patterns (all exponents, NaNs, tiny values) and the
    // ranges model files hold, against the g format itself.
    std::mt19937 random(17);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f), unit(-1.0f, 1.0f);
    std::vector<float> values;
    for (int i = 0; i < 300000; ++i) {
        values.push_back(from_bits(bits(random)));
        values.push_back(coordinate(random));
        values.push_back(unit(random));
        values.push_back(std::nextafter(std::pow(10.0f, float(i % 77 - 38)), float(i % 2 ? 0 : INFINITY)));
    }
    for (float v : values) {
        const std::string want = fmt::format("{:g}", v);
        ASSERT_EQ(general(v), want) << std::hexfloat << v;
        char printed[32];
        std::snprintf(printed, sizeof printed, "%g", double(v));
        if (std::isfinite(v)) {
            ASSERT_EQ(want, printed);
        }
    }
}

TEST(number_text, decimal)
{
    for (std::uint32_t v : {0u, 7u, 10u, 99u, 65536u, 1000000000u, 4294967295u}) {
        char text[10];
        EXPECT_EQ(std::string(text, write_decimal(text, v)), std::to_string(v));
    }
}
