#include "kelvor3/formats/texture_uri.hpp"

#include <boost/algorithm/string/predicate.hpp>

namespace kelvor3 {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<std::string> uri_file_names(std::string_view uri)
{
    if (boost::algorithm::istarts_with(uri, "data:"))
        return {};
    std::vector<std::string> names{std::string(uri)};
    std::string decoded;
    decoded.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        const int high = uri[i] == '%' && i + 2 < uri.size() ? hex_value(uri[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(uri[i + 2]) : -1;
        if (low < 0) {
            decoded += uri[i];
            continue;
        }
        decoded += char(high * 16 + low);
        i += 2;
    }
    if (decoded != names.front() && decoded.find('\0') == std::string::npos)
        names.push_back(std::move(decoded));
    return names;
}

} // namespace kelvor3
