#include "kelvor3/formats/x3d_image_urls.hpp"

#include "kelvor3/formats/text_encoding.hpp"
#include "kelvor3/formats/texture_uri.hpp"

#include <algorithm>

namespace kelvor3 {

namespace {

bool xml_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The values of an X3D string list (see x3d_url_file_names).
std::vector<std::string> x3d_string_values(std::string_view text)
{
    while (!text.empty() && xml_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && xml_blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return {};
    if (text.front() != '"')
        return {std::string(text)};
    std::vector<std::string> values;
    std::size_t i = 0;
    while (i < text.size()) {
        if (xml_blank(text[i]) || text[i] == ',') {
            ++i;
            continue;
        }
        if (text[i] != '"')
            break;
        std::string value;
        bool closed = false;
        for (++i; i < text.size() && !closed; ++i) {
            if (text[i] == '"')
                closed = true;
            else if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
                value += text[++i];
            else
                value += text[i];
        }
        if (!closed)
            break;
        values.push_back(std::move(value));
    }
    return values;
}

// The code point of the character reference body ("#228", "#xE4"); 0 when it is none.
unsigned character_reference(std::string_view body)
{
    if (body.size() < 2 || body[0] != '#')
        return 0;
    const bool hex = body[1] == 'x';
    body.remove_prefix(hex ? 2 : 1);
    if (body.empty() || body.size() > 8)
        return 0;
    unsigned code = 0;
    for (char c : body) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return 0;
        code = code * (hex ? 16 : 10) + unsigned(digit);
    }
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) ? code : 0;
}

// An attribute value as the XML reader gives it: references decoded, blanks read as spaces. A
// reference that is none of XML's stays as written.
std::string attribute_value(std::string_view raw)
{
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '&') {
            const std::size_t end = raw.find(';', i + 1);
            const std::string_view body = end == std::string_view::npos ? std::string_view() : raw.substr(i + 1, end - i - 1);
            char named = 0;
            if (body == "lt")
                named = '<';
            else if (body == "gt")
                named = '>';
            else if (body == "amp")
                named = '&';
            else if (body == "quot")
                named = '"';
            else if (body == "apos")
                named = '\'';
            if (named) {
                value += named;
                i = end;
                continue;
            }
            if (const unsigned code = character_reference(body)) {
                append_utf8(value, code);
                i = end;
                continue;
            }
        }
        value += xml_blank(c) ? ' ' : c;
    }
    return value;
}

// Reads the text one markup node at a time.
struct url_scan
{
    std::string_view text;
    std::size_t at = 0;
    std::vector<std::string> urls;

    bool ahead_is(std::string_view word) const { return text.substr(at, word.size()) == word; }

    // Moves past the first end at or after the cursor, or to the end of the text.
    void skip_past(std::string_view end)
    {
        const std::size_t found = text.find(end, at);
        at = found == std::string_view::npos ? text.size() : found + end.size();
    }

    void skip_blanks()
    {
        while (at < text.size() && xml_blank(text[at]))
            ++at;
    }

    // A document type after "<!DOCTYPE": up to its '>', its bracketed declarations whole.
    void skip_document_type()
    {
        int brackets = 0;
        for (; at < text.size(); ++at) {
            if (text[at] == '[')
                ++brackets;
            else if (text[at] == ']' && brackets > 0)
                --brackets;
            else if (text[at] == '>' && brackets == 0)
                break;
        }
        ++at;
    }

    // The name at the cursor: up to a blank, '=', '/', '>' or '<'.
    std::string_view name()
    {
        const std::size_t start = at;
        while (at < text.size() && !xml_blank(text[at]) && text[at] != '=' && text[at] != '/' && text[at] != '>' &&
               text[at] != '<')
            ++at;
        return text.substr(start, at - start);
    }

    // A start tag after its '<': its attributes, the url of an ImageTexture kept. A tag broken
    // off before its end keeps nothing; the scan goes on after what was read of it.
    void start_tag()
    {
        const bool image = name() == "ImageTexture";
        std::vector<std::string> found;
        for (;;) {
            skip_blanks();
            if (at >= text.size() || text[at] == '<')
                return;
            if (text[at] == '>' || ahead_is("/>")) {
                urls.insert(urls.end(), found.begin(), found.end());
                return;
            }
            const std::string_view attribute = name();
            skip_blanks();
            if (at >= text.size() || text[at] != '=') {
                if (attribute.empty())
                    ++at; // a stray byte
                continue;
            }
            ++at;
            skip_blanks();
            if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
                continue;
            const std::size_t end = text.find(text[at], at + 1);
            if (end == std::string_view::npos)
                return;
            if (image && attribute == "url")
                found.push_back(attribute_value(text.substr(at + 1, end - at - 1)));
            at = end + 1;
        }
    }

    void run()
    {
        while ((at = text.find('<', at)) != std::string_view::npos) {
            ++at;
            if (ahead_is("!--"))
                skip_past("-->");
            else if (ahead_is("![CDATA["))
                skip_past("]]>");
            else if (ahead_is("?"))
                skip_past("?>");
            else if (ahead_is("!DOCTYPE"))
                skip_document_type();
            else if (ahead_is("!") || ahead_is("/"))
                skip_past(">");
            else
                start_tag();
        }
    }
};

} // namespace

std::vector<std::string> x3d_image_texture_urls(std::string_view document)
{
    url_scan scan;
    scan.text = document;
    scan.run();
    return std::move(scan.urls);
}

std::vector<std::string> x3d_url_file_names(std::string_view url)
{
    std::vector<std::string> names;
    for (const std::string& value : x3d_string_values(url))
        for (std::string& name : uri_file_names(value))
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
    return names;
}

} // namespace kelvor3
