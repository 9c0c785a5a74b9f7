#include "kelvor3/formats/x3d_image_urls.hpp"

#include <algorithm>
#include <sstream>
#include <utility>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

namespace kelvor3 {

namespace {

namespace pt = boost::property_tree;

// Bytes reading a document takes per node the reader makes (element, attribute or run of text:
// its own node and the property tree's), and per byte of the text (the copies the reader holds).
constexpr std::uint64_t bytes_per_node = 1024;
constexpr std::uint64_t bytes_per_text_byte = 4;

// What reading a document would take: its deepest element nesting and the nodes the reader
// makes. Not readable when the reader stops at a fault.
struct xml_extent
{
    bool readable = true;
    std::size_t deepest = 0;
    std::uint64_t nodes = 0;
};

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool element_name_char(char c)
{
    return c != '\0' && !blank(c) && c != '/' && c != '>' && c != '?';
}

bool attribute_name_char(char c)
{
    return element_name_char(c) && c != '<' && c != '=' && c != '!';
}

// Follows the text through the grammar of the XML reader under boost's property_tree (a NUL
// byte ends the text for it, as does the end), one step at a time and without recursion, to
// learn what reading it would take before the reader, which recurses into every element, runs.
// The reader's checks of character references are left out: they stop a reading no deeper.
class extent_scan
{
public:
    explicit extent_scan(std::string_view document) : text(document) {}

    xml_extent run()
    {
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            at = 3;
        while (extent.readable) {
            if (depth == 0) {
                skip_blanks();
                if (here() == '\0')
                    break;
                if (here() != '<')
                    return fault();
                ++at;
                node();
            } else if (here() == '<' && ahead(1) == '/') {
                at += 2;
                skip_while(element_name_char);
                skip_blanks();
                if (!take('>'))
                    return fault();
                --depth;
            } else if (here() == '<') {
                ++at;
                node();
            } else if (here() == '\0') {
                return fault();
            } else {
                ++extent.nodes; // a run of text
                while (here() != '<' && here() != '\0')
                    ++at;
            }
        }
        return extent;
    }

private:
    char ahead(std::size_t n) const { return at + n < text.size() ? text[at + n] : '\0'; }
    char here() const { return ahead(0); }

    bool take(char c)
    {
        if (here() != c)
            return false;
        ++at;
        return true;
    }

    void skip_blanks() { skip_while(blank); }

    void skip_while(bool (*pred)(char))
    {
        while (pred(here()))
            ++at;
    }

    xml_extent fault()
    {
        extent.readable = false;
        return extent;
    }

    // Moves past the first end at or after the cursor; a fault when the text ends before it.
    void skip_past(std::string_view end)
    {
        const std::size_t found = text.find(end, at), nul = text.find('\0', at);
        if (found == std::string_view::npos || (nul != std::string_view::npos && nul < found)) {
            fault();
            return;
        }
        at = found + end.size();
    }

    bool ahead_is(std::string_view word) const { return text.substr(at, word.size()) == word; }

    // One node after its '<': a declaration or processing instruction, a comment, CDATA, a
    // document type, another "<!" node, or an element.
    void node()
    {
        if (take('?')) {
            skip_past("?>");
        } else if (ahead_is("!--")) {
            at += 3;
            skip_past("-->");
        } else if (ahead_is("![CDATA[")) {
            at += 8;
            ++extent.nodes;
            skip_past("]]>");
        } else if (ahead_is("!DOCTYPE") && blank(ahead(8))) {
            at += 9;
            document_type();
        } else if (take('!')) {
            skip_past(">");
        } else {
            element();
        }
    }

    // A document type after "<!DOCTYPE ": up to its '>', a bracketed part (brackets nest) whole.
    void document_type()
    {
        while (here() != '>') {
            if (here() == '\0') {
                fault();
                return;
            }
            if (here() != '[') {
                ++at;
                continue;
            }
            ++at;
            for (int brackets = 1; brackets > 0; ++at) {
                if (here() == '\0') {
                    fault();
                    return;
                }
                brackets += here() == '[' ? 1 : here() == ']' ? -1 : 0;
            }
        }
        ++at;
    }

    // An element's start tag after its '<'; one that is not empty opens a level.
    void element()
    {
        ++extent.nodes;
        const std::size_t name = at;
        skip_while(element_name_char);
        if (at == name) {
            fault();
            return;
        }
        skip_blanks();
        while (attribute_name_char(here())) {
            ++extent.nodes;
            skip_while(attribute_name_char);
            skip_blanks();
            if (!take('=')) {
                fault();
                return;
            }
            skip_blanks();
            const char quote = here();
            if (quote != '\'' && quote != '"') {
                fault();
                return;
            }
            ++at;
            while (here() != quote && here() != '\0')
                ++at;
            if (!take(quote)) {
                fault();
                return;
            }
            skip_blanks();
        }
        if (take('>')) {
            ++depth;
            extent.deepest = std::max(extent.deepest, depth);
        } else if (!take('/') || !take('>')) {
            fault();
        }
    }

    std::string_view text;
    std::size_t at = 0;
    std::size_t depth = 0;
    xml_extent extent;
};

// Appends the url attributes of the ImageTexture elements in tree and below it, in document
// order.
void collect_urls(const pt::ptree& tree, std::vector<std::string>& urls)
{
    std::vector<std::pair<pt::ptree::const_iterator, pt::ptree::const_iterator>> open{{tree.begin(), tree.end()}};
    while (!open.empty()) {
        auto& [next, end] = open.back();
        if (next == end) {
            open.pop_back();
            continue;
        }
        const auto& [key, element] = *next++;
        if (key == "<xmlattr>" || key == "<xmltext>" || key == "<xmlcomment>")
            continue;
        if (key == "ImageTexture")
            if (const auto attributes = element.get_child_optional("<xmlattr>")) {
                const auto [from, to] = attributes->equal_range("url");
                for (auto url = from; url != to; ++url)
                    urls.push_back(url->second.data());
            }
        open.emplace_back(element.begin(), element.end());
    }
}

} // namespace

std::vector<std::string> x3d_image_texture_urls(std::string_view document, std::uint64_t memory_budget)
{
    const xml_extent extent = extent_scan(document).run();
    if (!extent.readable || extent.deepest > x3d_deepest_nesting)
        return {};
    const std::uint64_t nodes = extent.nodes, size = document.size();
    if (nodes > memory_budget / bytes_per_node || size > memory_budget / bytes_per_text_byte ||
        nodes * bytes_per_node + size * bytes_per_text_byte > memory_budget)
        return {};
    std::vector<std::string> urls;
    try {
        std::istringstream in{std::string(document)};
        pt::ptree tree;
        pt::read_xml(in, tree, pt::xml_parser::no_comments);
        collect_urls(tree, urls);
    } catch (const pt::ptree_error&) {
        return {};
    }
    return urls;
}

} // namespace kelvor3
