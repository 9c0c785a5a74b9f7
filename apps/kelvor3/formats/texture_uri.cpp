#include "kelvor3/formats/texture_uri.hpp"

#include <algorithm>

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

// Appends to names, each once, the name as it stands and its percent-decoded spelling unless that
// holds a NUL. An empty name adds nothing.
void add_spellings(std::string_view name, std::vector<std::string>& names)
{
    if (name.empty())
        return;
    for (std::string spelling : {std::string(name), percent_decoded(name)})
        if (spelling.find('\0') == std::string::npos &&
            std::find(names.begin(), names.end(), spelling) == names.end())
            names.push_back(std::move(spelling));
}

// The path of a "file:" URI, still encoded: "file:name" gives "name", "file:/abs",
// "file:///abs" and "file://localhost/abs" give "/abs". Empty when the URI names a file of
// another host or no path.
std::string_view file_uri_path(std::string_view uri)
{
    const std::string_view rest = uri.substr(5);
    if (!rest.starts_with("//"))
        return rest;
    const std::size_t path = rest.find('/', 2);
    if (path == std::string_view::npos)
        return {};
    const std::string_view host = rest.substr(2, path - 2);
    return host.empty() || boost::algorithm::iequals(host, "localhost") ? rest.substr(path) : std::string_view();
}

} // namespace

std::string percent_decoded(std::string_view uri)
{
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
    return decoded;
}

std::vector<std::string> uri_file_names(std::string_view uri)
{
    if (boost::algorithm::istarts_with(uri, "data:"))
        return {};
    std::vector<std::string> names;
    add_spellings(uri, names);
    if (boost::algorithm::istarts_with(uri, "file:"))
        add_spellings(file_uri_path(uri), names);
    return names;
}

} // namespace kelvor3
