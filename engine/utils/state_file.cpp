#include "utils/state_file.hpp"

#include "utils/reason_text.hpp"
#include "utils/regular_file.hpp"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <cctype>
#include <sstream>

namespace utils {

namespace {

// What the INFO reader takes for a blank: ASCII white space only.
bool info_space(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 128 && std::isspace(u) != 0;
}

// What the XML parser takes for a blank.
bool xml_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The position of the '>' that ends a DOCTYPE whose body starts at `from`, as the XML parser finds
// it: brackets nest, and a '>' inside them is text; npos when the text ends first.
std::size_t doctype_end(std::string_view text, std::size_t from)
{
    int brackets = 0;
    for (std::size_t j = from; j < text.size(); ++j) {
        if (text[j] == '[')
            ++brackets;
        else if (text[j] == ']' && brackets > 0)
            --brackets;
        else if (text[j] == '>' && brackets == 0)
            return j;
    }
    return std::string_view::npos;
}

}  // namespace

bool xml_nesting_within(std::string_view text, int limit)
{
    int depth = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        // A DOCTYPE ends at its first '>' outside brackets: the parser skips a bracketed
        // internal subset whole, whatever tags it holds.
        if (rest.starts_with("<!DOCTYPE") && rest.size() > 9 && xml_space(rest[9])) {
            const std::size_t close = doctype_end(text, i + 9);
            if (close == std::string_view::npos)
                return true;
            i = close + 1;
            continue;
        }
        // Comments, CDATA, other declarations and processing instructions open no element.
        std::string_view end = ">";
        if (rest.starts_with("<!--"))
            end = "-->";
        else if (rest.starts_with("<![CDATA["))
            end = "]]>";
        else if (rest.starts_with("<?"))
            end = "?>";
        if (end != ">" || rest.starts_with("<!")) {
            const std::size_t close = text.find(end, i + 2);
            if (close == std::string_view::npos)
                return true;
            i = close + end.size();
            continue;
        }
        // A tag: find its end outside quoted attribute values.
        char quote = 0;
        std::size_t j = i + 1;
        for (; j < text.size(); ++j) {
            const char c = text[j];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (j >= text.size())
            return true;
        if (text[i + 1] == '/')
            --depth;
        else if (text[j - 1] != '/' && ++depth > limit)
            return false;
        i = j + 1;
    }
    return true;
}

bool info_nesting_within(std::string_view text, int limit)
{
    // The INFO reader's own walk: line by line (each line ends at its first NUL), a key, then
    // data, then possibly a quoted continuation on the next line. A brace counts only where the
    // reader takes one, at the start of a token; inside a word or a quoted string it is text.
    enum class expect { key, data, continuation } state = expect::key;
    int depth = 0;
    std::size_t next = 0;
    while (next <= text.size()) {
        const std::size_t newline = text.find('\n', next);
        std::string_view line = text.substr(next, newline == std::string_view::npos ? text.size() - next : newline - next);
        next = newline == std::string_view::npos ? text.size() + 1 : newline + 1;
        line = line.substr(0, line.find('\0'));

        std::size_t i = 0;
        const auto at = [&](std::size_t k) { return k < line.size() ? line[k] : '\0'; };
        const auto skip_blanks = [&] {
            while (info_space(at(i)))
                ++i;
        };
        // Moves past a quoted string starting at i; false when it is not closed on the line.
        const auto skip_string = [&] {
            bool escaped = false;
            for (++i; at(i) != '\0' && (escaped || at(i) != '"'); ++i)
                escaped = !escaped && at(i) == '\\';
            if (at(i) != '"')
                return false;
            ++i;
            return true;
        };
        // After a quoted data string: a backslash asks for a continuation line.
        const auto continues = [&] {
            skip_blanks();
            if (at(i) != '\\')
                return false;
            ++i;
            return true;
        };

        skip_blanks();
        if (at(i) == '#')
            return false;
        for (;;) {
            skip_blanks();
            const char c = at(i);
            if (c == '\0' || c == ';') {
                if (state == expect::data)
                    state = expect::key;
                break;
            }
            if (state == expect::continuation) {
                if (c != '"' || !skip_string())
                    return true;  // the reader refuses the text
                state = continues() ? expect::continuation : expect::key;
            } else if (c == '{') {
                if (++depth > limit)
                    return false;
                ++i;
                state = expect::key;
            } else if (c == '}') {
                if (--depth < 0)
                    return true;
                ++i;
                state = expect::key;
            } else if (c == '"') {
                if (!skip_string())
                    return true;
                const bool more = continues();
                if (state == expect::key && more)
                    return true;
                state = state == expect::key ? expect::data : more ? expect::continuation : expect::key;
            } else {
                while (at(i) != '\0' && !info_space(at(i)) && at(i) != ';')
                    ++i;
                state = state == expect::key ? expect::data : expect::key;
            }
        }
    }
    return true;
}

std::string read_state_file(const std::string& path, state_format format, std::size_t limit,
                            boost::property_tree::ptree& tree)
{
    tree.clear();
    std::string bytes;
    switch (read_regular_file(path, bytes, limit)) {
    case regular_file_status::read: break;
    case regular_file_status::missing: return std::string(state_file_missing);
    case regular_file_status::not_regular: return "not a regular file";
    case regular_file_status::too_large: return "larger than " + std::to_string(limit >> 20) + " MiB";
    case regular_file_status::unreadable: return "cannot be read";
    }
    // The tree's destructor and the XML parser descend once per level: a deep file would overflow
    // the stack.
    if (format == state_format::info && !info_nesting_within(bytes, max_state_nesting))
        return "damaged (nested too deeply, or holding a directive)";
    if (format == state_format::xml && !xml_nesting_within(bytes, max_state_nesting))
        return "damaged (nested too deeply)";
    try {
        std::istringstream in(bytes);
        if (format == state_format::info)
            boost::property_tree::read_info(in, tree);
        else
            boost::property_tree::read_xml(in, tree);
    } catch (const boost::property_tree::file_parser_error& e) {
        tree.clear();
        return "damaged (line " + std::to_string(e.line()) + ": " + cut_reason(e.message()) + ")";
    } catch (...) {
        tree.clear();
        return "damaged";
    }
    return {};
}

bool read_info_state_file(const std::string& path, std::size_t limit, boost::property_tree::ptree& tree,
                          std::string& warning)
{
    warning.clear();
    const std::string why = read_state_file(path, state_format::info, limit, tree);
    if (!why.empty() && why != state_file_missing)
        warning = "ignored " + quoted_text(path) + ": " + visible_text(why) + "; defaults are used";
    return why.empty();
}

}  // namespace utils
