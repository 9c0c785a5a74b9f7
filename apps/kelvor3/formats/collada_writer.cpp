#include "kelvor3/formats/collada_writer.hpp"

#include "kelvor3/formats/exchange_check.hpp"
#include "kelvor3/formats/number_text.hpp"
#include "kelvor3/formats/xml_text.hpp"

#include "utils/replace_file.hpp"
#include "utils/utf8_sequence.hpp"
#include "vmath/vmath.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace kelvor3 {

namespace {

struct dae_node {
    std::string name; // already escaped for XML
    std::string id;   // the object's id, from which its geometry's ids are made
    vmath::transform transform;
};

// The id of the visual scene, which no object id may take.
constexpr const char* scene_id = "Kelvor_scene";

// What an object's id is followed by in the ids of its geometry, its sources and their arrays.
constexpr const char* id_suffixes[] = {"",
                                       "-lib",
                                       "-POSITION",
                                       "-POSITION-array",
                                       "-NORMAL",
                                       "-NORMAL-array",
                                       "-UV0",
                                       "-UV0-array",
                                       "-VERTEX_COLOR0",
                                       "-VERTEX_COLOR0-array",
                                       "-VERTEX"};

// The ids a document has handed out, and for each stem the next "_N" to try after it.
struct dae_ids {
    std::unordered_set<std::string> taken{scene_id};
    std::unordered_map<std::string, unsigned> next_number;
};

struct dae_writer_state {
    std::string text;
    std::string path;
    int ao_format = 0;
    std::vector<dae_node> nodes;
    dae_ids ids;
};

std::unique_ptr<dae_writer_state> g_state;
std::string g_error; // why the last close wrote nothing

// Whether code point c may start an XML name without a colon (an NCName), and whether it may
// follow in one.
bool starts_name(unsigned c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool continues_name(unsigned c)
{
    return starts_name(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The stem of an object's id: its name with every character an XML id cannot hold (blanks,
// quotes, '<', '&', ':', control characters, bytes that are not UTF-8) replaced by '_', and '_'
// put before a first character that cannot start one (a digit, '-', '.'); "object" for an
// empty name.
std::string id_stem(const std::string& name)
{
    if (name.empty())
        return "object";
    std::string out;
    out.reserve(name.size() + 1);
    for (std::size_t i = 0; i < name.size();) {
        unsigned code = 0;
        const std::size_t len = utils::utf8_sequence(name, i, code);
        const bool kept = len > 0 && continues_name(code);
        if (out.empty() && kept && !starts_name(code))
            out += '_';
        if (kept)
            out.append(name, i, len);
        else
            out += '_';
        i += len > 0 ? len : 1;
    }
    return out;
}

bool id_free(const dae_ids& ids, const std::string& id)
{
    for (const char* suffix : id_suffixes)
        if (ids.taken.count(id + suffix))
            return false;
    return true;
}

// Hands out the id of an object named name, unique in the document together with every id made
// from it: its stem, or on a clash the stem followed by "_2", "_3", ... (the first that is free).
std::string take_id(dae_ids& ids, const std::string& name)
{
    const std::string stem = id_stem(name);
    std::string id = stem;
    // Ids are never given back, so a number once found taken stays taken: each stem goes on
    // from where it stopped, and many objects of one name cost no more than as many names.
    auto [next, first] = ids.next_number.try_emplace(stem, 2u);
    if (!first || !id_free(ids, id)) {
        do
            id = stem + "_" + std::to_string(next->second++);
        while (!id_free(ids, id));
    }
    for (const char* suffix : id_suffixes)
        ids.taken.insert(id + suffix);
    return id;
}

using out_it = std::back_insert_iterator<std::string>;

// Appends the values as "{:g}" writes them, a blank between two.
void add_numbers(std::string& t, std::initializer_list<float> values)
{
    char text[general_text_max];
    for (const float* v = values.begin(); v != values.end(); ++v) {
        if (v != values.begin())
            t += ' ';
        t.append(text, write_general(text, *v));
    }
}

// Appends value in decimal and a blank.
void add_index(std::string& t, std::uint32_t value)
{
    char text[11];
    char* end = write_decimal(text, value);
    *end++ = ' ';
    t.append(text, end);
}

void write_source(std::string& t, const std::string& id, const char* suffix, unsigned elements,
                  unsigned stride, const char* params, auto&& element_line)
{
    out_it o(t);
    fmt::format_to(o, "<source id=\"{}{}\">\n", id, suffix);
    fmt::format_to(o, "<float_array id=\"{}{}-array\" count=\"{}\">\n", id, suffix,
                   static_cast<unsigned long long>(elements) * stride);
    for (unsigned i = 0; i < elements; ++i) {
        element_line(i);
        t += '\n';
    }
    t += "</float_array>\n<technique_common>\n";
    fmt::format_to(o, "<accessor source=\"#{}{}-array\" count=\"{}\" stride=\"{}\">\n", id, suffix,
                   elements, stride);
    for (const char* p = params; *p; ++p)
        fmt::format_to(o, "<param name=\"{}\" type=\"float\"/>\n", *p);
    t += "</accessor>\n</technique_common>\n</source>\n";
}

} // namespace

void dae_writer_open(const char* path, int ao_format)
{
    g_state.reset();
    auto s = std::make_unique<dae_writer_state>();
    s->path = path ? path : "";
    s->ao_format = ao_format;

    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

    std::string& t = s->text;
    t += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    t += "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n";
    fmt::format_to(out_it(t),
                   "<asset><contributor><author></author>"
                   "<authoring_tool>Kelvor COLLADA exporter</authoring_tool>"
                   "<comments></comments></contributor><created>{0}</created>"
                   "<keywords></keywords><modified>{0}</modified><revision></revision>"
                   "<subject></subject><title></title>"
                   "<unit meter=\"1.000000\" name=\"meter\"></unit>"
                   "<up_axis>Z_UP</up_axis></asset>\n",
                   stamp);
    t += "<library_geometries>\n";
    g_state = std::move(s);
}

void dae_writer_write(const exchange_mesh* mesh)
{
    if (!g_state || !mesh)
        return;
    dae_writer_state& s = *g_state;
    const exchange_mesh& m = *mesh;
    std::string& t = s.text;
    out_it o(t);
    const std::string name = m.name ? m.name : "";
    const std::string n = xml_attribute_text(name);
    // Ids are made from the name but stand for this object alone, whatever the name holds.
    const std::string id = take_id(s.ids, name);

    const bool has_ao = m.ao_count > 0 && m.ao && m.ao_indices;
    const bool ao_as_uv = has_ao && s.ao_format == 1;
    const bool ao_as_color = has_ao && s.ao_format == 0;
    const bool has_normals = m.normal_count > 0 && m.normals && m.normal_indices;
    const bool has_uvs = m.uv_count > 0 && m.uvs && m.uv_indices;
    const bool write_uv0 = ao_as_uv || has_uvs;

    fmt::format_to(o, "<geometry id=\"{}-lib\" name=\"{}Mesh\">\n<mesh>\n", id, n);

    write_source(t, id, "-POSITION", m.position_count, 3, "XYZ", [&](unsigned i) {
        const vmath::t_vec3& p = m.positions[i];
        add_numbers(t, {p.x, p.y, p.z});
    });
    if (has_normals)
        write_source(t, id, "-NORMAL", m.normal_count, 3, "XYZ", [&](unsigned i) {
            const vmath::t_vec3& p = m.normals[i];
            add_numbers(t, {p.x, p.y, p.z});
        });
    if (ao_as_uv)
        write_source(t, id, "-UV0", m.ao_count, 2, "ST", [&](unsigned i) {
            add_numbers(t, {m.ao[i]});
            t += " 0";
        });
    else if (has_uvs)
        write_source(t, id, "-UV0", m.uv_count, 2, "ST",
                     [&](unsigned i) { add_numbers(t, {m.uvs[i][0], m.uvs[i][1]}); });
    if (ao_as_color)
        write_source(t, id, "-VERTEX_COLOR0", m.ao_count, 4, "RGBA", [&](unsigned i) {
            add_numbers(t, {m.ao[i], m.ao[i], m.ao[i]});
            t += " 1";
        });

    fmt::format_to(o, "<vertices id=\"{0}-VERTEX\">\n<input semantic=\"POSITION\" source=\"#{0}-POSITION\"/>\n</vertices>\n", id);
    // Points and lines are no faces: the polygon list holds the faces only.
    unsigned face_count = 0;
    for (unsigned i = 0; i < m.polygon_count; ++i)
        face_count += is_face(m.polygons[i]) ? 1 : 0;
    fmt::format_to(o, "<polylist count=\"{}\">\n", face_count);
    fmt::format_to(o, "<input semantic=\"VERTEX\" offset=\"0\" source=\"#{}-VERTEX\"/>\n", id);
    unsigned offset = 1;
    if (has_normals)
        fmt::format_to(o, "<input semantic=\"NORMAL\" offset=\"{}\" source=\"#{}-NORMAL\"/>\n",
                       offset++, id);
    if (write_uv0)
        fmt::format_to(o, "<input semantic=\"TEXCOORD\" offset=\"{}\" source=\"#{}-UV0\"/>\n",
                       offset++, id);
    if (ao_as_color)
        fmt::format_to(o,
                       "<input semantic=\"COLOR\" offset=\"{}\" source=\"#{}-VERTEX_COLOR0\"/>\n",
                       offset++, id);

    t += "<vcount>";
    for (unsigned i = 0; i < m.polygon_count; ++i)
        if (is_face(m.polygons[i]))
            add_index(t, m.polygons[i].vertex_count);
    t += "</vcount>\n<p>";
    const unsigned* uv0 = ao_as_uv ? m.ao_indices : m.uv_indices;
    std::uint64_t corner = 0;
    for (unsigned i = 0; i < m.polygon_count; ++i) {
        const std::uint64_t end = corner + m.polygons[i].vertex_count;
        if (!is_face(m.polygons[i])) {
            corner = end;
            continue;
        }
        for (; corner < end && corner < m.corner_count; ++corner) {
            const auto c = static_cast<unsigned>(corner);
            add_index(t, m.position_indices[c]);
            if (has_normals)
                add_index(t, m.normal_indices[c]);
            if (write_uv0)
                add_index(t, uv0[c]);
            if (ao_as_color)
                add_index(t, m.ao_indices[c]);
        }
    }
    t += "</p>\n</polylist>\n</mesh>\n</geometry>\n";

    s.nodes.push_back({n, id, m.transform});
}

bool dae_writer_close()
{
    g_error.clear();
    if (!g_state)
        return false;
    std::unique_ptr<dae_writer_state> s = std::move(g_state);
    std::string& t = s->text;
    out_it o(t);

    t += "</library_geometries>\n<library_visual_scenes>\n";
    fmt::format_to(o, "<visual_scene id=\"{}\" name=\"Kelvor scene\">\n", scene_id);
    for (const dae_node& node : s->nodes) {
        fmt::format_to(o, "<node name=\"{0}\" id=\"{1}\" sid=\"{1}\">\n<matrix sid=\"matrix\">",
                       node.name, node.id);
        // COLLADA lists matrix values row by row; ours are stored column by column.
        const vmath::t_mat4 m = vmath::to_mat4(node.transform);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                fmt::format_to(o, "{:g} ", m.m[4 * col + row]);
        fmt::format_to(o, "</matrix>\n<instance_geometry url=\"#{}-lib\"/>\n", node.id);
        t += "<extra><technique profile=\"FCOLLADA\"><visibility>1</visibility></technique>"
             "</extra></node>";
    }
    t += "<extra><technique profile=\"FCOLLADA\"><start_time>0.000000</start_time>"
         "<end_time>1.000000</end_time></technique></extra>\n";
    fmt::format_to(o,
                   "</visual_scene>\n</library_visual_scenes>\n<scene>\n"
                   "<instance_visual_scene url=\"#{}\"></instance_visual_scene>\n"
                   "</scene>\n</COLLADA>\n",
                   scene_id);

    utils::file_replacement file(s->path);
    if (!file.ok()) {
        g_error = std::string("cannot create the file: ") + std::strerror(errno);
        return false;
    }
    if (!file.append(t)) {
        g_error = std::string("cannot write the file: ") + std::strerror(errno);
        return false;
    }
    if (!file.commit()) {
        g_error = std::string("cannot put the file in place: ") + std::strerror(errno);
        return false;
    }
    return true;
}

const char* dae_writer_error() { return g_error.c_str(); }

} // namespace kelvor3
