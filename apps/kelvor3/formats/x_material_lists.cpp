#include "kelvor3/formats/x_material_lists.hpp"

#include <charconv>
#include <cstddef>
#include <string_view>

namespace kelvor3 {
namespace {

// Reads text line by line; a line is a view without its line feed.
struct line_reader {
    std::string_view text;
    std::size_t at = 0; // start of the next line

    bool next(std::string_view& line)
    {
        if (at >= text.size())
            return false;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        line = text.substr(at, end - at);
        at = end < text.size() ? end + 1 : end;
        return true;
    }
};

std::string_view without_indent(std::string_view line)
{
    const std::size_t start = line.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

// The count a line of a number and ';' holds ("        384;").
bool count_line(std::string_view line, std::size_t& count)
{
    const std::string_view text = without_indent(line);
    if (text.size() < 2 || text.back() != ';')
        return false;
    const char* end = text.data() + text.size() - 1;
    const auto [past, error] = std::from_chars(text.data(), end, count);
    return error == std::errc() && past == end;
}

// Skips count lines; false when the text ends first.
bool skip_lines(line_reader& lines, std::size_t count)
{
    std::string_view line;
    for (std::size_t i = 0; i < count; ++i)
        if (!lines.next(line))
            return false;
    return true;
}

// The material list the exporter writes for a textured mesh of face_count faces, indented by
// indent, with a material of no texture.
std::string plain_material_list(std::string_view indent, std::size_t face_count)
{
    const std::string pad(indent), inner = pad + "  ", material = inner + "  ";
    std::string out = pad + "MeshMaterialList {\n" + inner + "1;\n" + inner + std::to_string(face_count) + ";\n" + inner;
    for (std::size_t f = 0; f < face_count; ++f)
        out += f + 1 < face_count ? "0, " : "0;\n";
    out += inner + "Material {\n";
    out += material + "1.0; 1.0; 1.0; 1.000000;;\n";
    out += material + "1.000000;\n";
    out += material + "0.000000; 0.000000; 0.000000;;\n";
    out += material + "0.000000; 0.000000; 0.000000;;\n";
    out += inner + "}\n";
    out += pad + "}\n";
    return out;
}

} // namespace

void add_plain_x_materials(std::string& text)
{
    std::string out;
    std::size_t copied = 0; // text before this is in out
    line_reader lines{text};
    std::string_view line;
    while (lines.next(line)) {
        // A mesh: "Mesh NAME_mShape {" (the exporter writes names of letters, digits and '_'), its
        // vertex count and vertex lines, its face count and face lines, and an empty line; then its
        // material list, when it has one.
        const std::string_view head = without_indent(line);
        if (!head.starts_with("Mesh ") || !head.ends_with(" {"))
            continue;
        std::size_t vertex_count = 0, face_count = 0;
        std::string_view count_text, empty;
        if (!lines.next(count_text) || !count_line(count_text, vertex_count) || !skip_lines(lines, vertex_count) ||
            !lines.next(line) || !count_line(line, face_count) || !skip_lines(lines, face_count) ||
            !lines.next(empty) || !empty.empty())
            continue;
        const std::size_t list_at = lines.at;
        std::string_view after;
        const bool has_list = lines.next(after) && without_indent(after) == "MeshMaterialList {";
        lines.at = list_at;
        if (has_list || face_count == 0)
            continue;
        const std::string_view indent = count_text.substr(0, count_text.size() - without_indent(count_text).size());
        out.append(text, copied, list_at - copied);
        out += plain_material_list(indent, face_count);
        copied = list_at;
    }
    if (copied == 0)
        return;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
}

} // namespace kelvor3
