#include "kelvor3/formats/number_text.hpp"

#include <array>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

namespace kelvor3 {

namespace {

using u128 = unsigned __int128;

// 10^0 .. 10^38, all below 2^128.
constexpr auto powers_of_ten = [] {
    std::array<u128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// value's six significant digits (100000..999999) and the decimal exponent of the first, from
// the float's exact binary value m * 2^e, rounded to nearest with exact ties to even as "%g"
// rounds. Holds for 2^-86 <= value < 2^128, where every product below fits in 128 bits.
struct six_digits {
    std::uint32_t digits;
    int exponent;
};

// value * 10^(5 - k) split into its integer part and whether the rest rounds that part up.
struct scaled {
    u128 whole;
    bool round_up;
};

scaled scale(std::uint32_t m, int e, int k)
{
    const int s = 5 - k;
    if (s >= 0) {
        // value < 10^6 here, so e < 0: the divisor is a power of two.
        const u128 numerator = m * powers_of_ten[std::size_t(s)];
        const u128 whole = numerator >> -e, rest = numerator & ((u128(1) << -e) - 1);
        const u128 half = u128(1) << (-e - 1);
        return {whole, rest > half || (rest == half && (whole & 1) != 0)};
    }
    u128 numerator = m, denominator = powers_of_ten[std::size_t(-s)];
    if (e >= 0)
        numerator <<= e;
    else
        denominator <<= -e;
    const u128 whole = numerator / denominator, rest = numerator % denominator;
    const u128 twice = rest * 2;
    return {whole, twice > denominator || (twice == denominator && (whole & 1) != 0)};
}

six_digits round_to_six(std::uint32_t m, int e)
{
    // floor(log10(value)) is k or k + 1, value being in [2^b, 2^(b+1)) with b = e + 23.
    const int b = e + 23;
    int k = (b * 78913) >> 18; // floor(b * log10(2)) for the exponents of a float
    scaled v = scale(m, e, k);
    if (v.whole >= 1000000) {
        ++k;
        v = scale(m, e, k);
    }
    auto digits = static_cast<std::uint32_t>(v.whole) + (v.round_up ? 1 : 0);
    if (digits == 1000000) {
        digits = 100000;
        ++k;
    }
    return {digits, k};
}

} // namespace

char* write_general(char* out, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t biased = (bits >> 23) & 0xff;
    // NaN, infinities and the tiniest values (below 2^-86) take fmt's own path.
    if (biased == 0xff || (biased < 41 && (bits & 0x7fffffff) != 0))
        return fmt::format_to(out, "{:g}", value);
    if (bits >> 31)
        *out++ = '-';
    if ((bits & 0x7fffffff) == 0) {
        *out++ = '0';
        return out;
    }

    const six_digits v = round_to_six((bits & 0x7fffff) | 0x800000, int(biased) - 150);
    char d[6];
    std::uint32_t q = v.digits;
    for (int i = 5; i >= 0; --i, q /= 10)
        d[i] = char('0' + q % 10);
    int used = 6; // digits left once trailing zeros are dropped
    while (used > 1 && d[used - 1] == '0')
        --used;

    const int x = v.exponent;
    if (x < -4 || x >= 6) {
        *out++ = d[0];
        if (used > 1) {
            *out++ = '.';
            std::memcpy(out, d + 1, std::size_t(used - 1));
            out += used - 1;
        }
        *out++ = 'e';
        *out++ = x < 0 ? '-' : '+';
        const int a = x < 0 ? -x : x; // below 100 for every float
        *out++ = char('0' + a / 10);
        *out++ = char('0' + a % 10);
        return out;
    }
    if (x < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > x; --i)
            *out++ = '0';
        std::memcpy(out, d, std::size_t(used));
        return out + used;
    }
    std::memcpy(out, d, std::size_t(x + 1));
    out += x + 1;
    if (used > x + 1) {
        *out++ = '.';
        std::memcpy(out, d + x + 1, std::size_t(used - x - 1));
        out += used - x - 1;
    }
    return out;
}

char* write_decimal(char* out, std::uint32_t value)
{
    return std::to_chars(out, out + 10, value).ptr;
}

} // namespace kelvor3
