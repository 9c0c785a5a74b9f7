#include "kelvor3/formats/dxf_writer.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "kelvor3/formats/exchange_check.hpp"
#include "kelvor3/mesh/polygon_split.hpp"
#include "utils/replace_file.hpp"

namespace kelvor3 {
namespace {

// Release 12 allows 31 bytes in a layer name.
constexpr std::size_t layer_name_max = 31;
// Text handed to the file at a time.
constexpr std::size_t chunk_bytes = 1 << 20;

// One 3DFACE: its layer and four world-space corners (a triangle repeats its third).
struct dxf_face
{
    std::uint32_t layer;
    std::array<vmath::t_vec3, 4> corners;
};

struct dxf_writer_state
{
    std::string path;
    std::vector<std::string> layers; // in write order
    dxf_layer_names taken;
    std::vector<dxf_face> faces;
};

std::unique_ptr<dxf_writer_state> g_state;

bool allowed_in_layer_name(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' || c == '-' ||
           c == '_';
}

std::string lower_copy(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// A group: its code right-aligned in three columns, then its value, each on a line of its own.
void group(std::string& out, int code, std::string_view value)
{
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
    out.append(std::size_t(3 - std::min<std::ptrdiff_t>(3, end - digits)), ' ');
    // By length rather than as a pair of pointers, on which GCC 12 warns falsely (-Wrestrict).
    out.append(digits, static_cast<std::size_t>(end - digits));
    out += "\r\n";
    out += value;
    out += "\r\n";
}

void group(std::string& out, int code, int value)
{
    char digits[16];
    group(out, code, std::string_view(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)));
}

// A real value in the fewest digits that read back as the same float, with a decimal point.
void real_group(std::string& out, int code, float value)
{
    char text[32];
    char* end = std::to_chars(text, text + sizeof text - 2, value).ptr;
    if (std::string_view(text, std::size_t(end - text)).find_first_of(".eEn") == std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
    }
    group(out, code, std::string_view(text, std::size_t(end - text)));
}

void write_tables(std::string& out, const std::vector<std::string>& layers)
{
    group(out, 0, "SECTION");
    group(out, 2, "TABLES");
    group(out, 0, "TABLE");
    group(out, 2, "LTYPE");
    group(out, 70, 1);
    group(out, 0, "LTYPE");
    group(out, 2, "CONTINUOUS");
    group(out, 70, 0);
    group(out, 3, "Solid line");
    group(out, 72, 65);
    group(out, 73, 0);
    group(out, 40, "0.0");
    group(out, 0, "ENDTAB");
    group(out, 0, "TABLE");
    group(out, 2, "LAYER");
    group(out, 70, int(layers.size()));
    for (const std::string& layer : layers) {
        group(out, 0, "LAYER");
        group(out, 2, layer);
        group(out, 70, 0);
        group(out, 62, 7);
        group(out, 6, "CONTINUOUS");
    }
    group(out, 0, "ENDTAB");
    group(out, 0, "ENDSEC");
}

void write_face(std::string& out, const dxf_face& face, const std::string& layer)
{
    group(out, 0, "3DFACE");
    group(out, 8, layer);
    for (int k = 0; k < 4; ++k) {
        real_group(out, 10 + k, face.corners[std::size_t(k)].x);
        real_group(out, 20 + k, face.corners[std::size_t(k)].y);
        real_group(out, 30 + k, face.corners[std::size_t(k)].z);
    }
}

} // namespace

std::string dxf_layer_name(dxf_layer_names& names, const char* name, std::size_t object_number)
{
    std::string stem = name ? name : "";
    for (char& c : stem)
        if (!allowed_in_layer_name(c))
            c = '_';
    if (stem.empty())
        stem = "object_" + std::to_string(object_number);
    stem.resize(std::min(stem.size(), layer_name_max));
    // Names are never given back, so a number once found taken stays taken: each stem goes on
    // from where it stopped, and many objects of one name cost no more than as many names.
    auto [next, first] = names.next_number.try_emplace(lower_copy(stem), 2u);
    std::string layer = stem;
    if (first && names.taken.insert(lower_copy(layer)).second)
        return layer;
    do {
        // '_' rather than "_": GCC 12 warns falsely (-Wrestrict) on the string literal's copy here.
        const std::string suffix = '_' + std::to_string(next->second++);
        layer = stem.substr(0, layer_name_max - suffix.size()) + suffix;
    } while (!names.taken.insert(lower_copy(layer)).second);
    return layer;
}

void dxf_writer_open(const char* path, int)
{
    g_state.reset();
    g_state = std::make_unique<dxf_writer_state>();
    g_state->path = path ? path : "";
}

void dxf_writer_write(const exchange_mesh* in)
{
    if (!g_state || !in)
        return;
    dxf_writer_state& st = *g_state;
    const exchange_mesh& m = *in;
    const auto layer = std::uint32_t(st.layers.size());
    st.layers.push_back(dxf_layer_name(st.taken, m.name, st.layers.size() + 1));
    if (!m.positions || !m.position_indices || !m.polygons)
        return;

    const auto place = [&](std::uint32_t p) {
        return vmath::quat_transform(m.transform.rotation, m.positions[p]) + m.transform.translation;
    };
    const auto add_face = [&](const std::uint32_t* p, int count) {
        dxf_face face{layer, {}};
        for (int k = 0; k < 4; ++k)
            face.corners[std::size_t(k)] = place(p[k < count ? k : count - 1]);
        st.faces.push_back(face);
    };
    // Polygons of five corners and more are clipped on the object's own positions, as the build does.
    std::vector<vmath::t_vec3> positions;
    std::vector<std::uint32_t> triangles;
    std::uint64_t corner = 0;
    for (std::uint32_t i = 0; i < m.polygon_count; ++i) {
        const std::uint32_t count = m.polygons[i].vertex_count;
        const std::uint32_t* p = m.position_indices + corner;
        corner += count;
        if (!is_face(m.polygons[i]) || corner > m.corner_count)
            continue;
        bool inside = true;
        for (std::uint32_t k = 0; k < count && inside; ++k)
            inside = p[k] < m.position_count;
        if (!inside)
            continue;
        if (count <= 4) {
            add_face(p, int(count));
            continue;
        }
        if (positions.empty())
            positions.assign(m.positions, m.positions + m.position_count);
        triangles.clear();
        ear_clip(positions, p, count, triangles);
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
            add_face(triangles.data() + t, 3);
    }
}

namespace {
std::string g_error; // why the last close wrote nothing, when the file could not be written

bool write_failed()
{
    g_error = std::string("cannot write the file: ") + std::strerror(errno);
    return false;
}
} // namespace

const char* dxf_writer_error()
{
    return g_error.c_str();
}

bool dxf_writer_close()
{
    g_error.clear();
    std::unique_ptr<dxf_writer_state> state = std::move(g_state);
    if (!state || state->path.empty())
        return false;
    utils::file_replacement file(state->path);
    if (!file.ok())
        return write_failed();
    std::string text;
    group(text, 0, "SECTION");
    group(text, 2, "HEADER");
    group(text, 9, "$ACADVER");
    group(text, 1, "AC1009");
    group(text, 0, "ENDSEC");
    write_tables(text, state->layers);
    group(text, 0, "SECTION");
    group(text, 2, "ENTITIES");
    for (const dxf_face& face : state->faces) {
        write_face(text, face, state->layers[face.layer]);
        if (text.size() >= chunk_bytes) {
            if (!file.append(text))
                return write_failed();
            text.clear();
        }
    }
    group(text, 0, "ENDSEC");
    group(text, 0, "EOF");
    return (file.append(text) && file.commit()) || write_failed();
}

} // namespace kelvor3
