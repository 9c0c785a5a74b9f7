#include "kelvor3/formats/obj_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "utils/mapped_file.hpp"
#include "utils/substring.hpp"

namespace kelvor3 {
namespace {

// Index stored for a face field that does not parse: past every list, so the record takes the
// list's last element for it, like any other index out of range.
constexpr std::uint32_t unreadable_index = UINT32_MAX;

// ---- Numbers ----------------------------------------------------------------------------------
// Locale-independent. Each reader skips ASCII white space first (bytes above 127 never are),
// stops at the first byte that does not fit, and on success moves p past the number.

bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skip_space(const char* p, const char* end)
{
    while (p < end && is_ascii_space(*p))
        ++p;
    return p;
}

// Optional sign, digits with an optional fraction (".5" and "5." count, "." alone does not),
// an optional exponent left unread when no digits follow it, or nan / inf / infinity.
bool read_float(const char*& p, const char* end, float& value)
{
    const char* start = skip_space(p, end);
    const char* q = start;
    if (q < end && *q == '+') {
        ++q;
        if (q < end && (*q == '-' || *q == '+'))
            return false;
    }
    auto [next, error] = std::from_chars(q, end, value, std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return false;
    if (error == std::errc::result_out_of_range) {
        // Beyond float range: the double value rounds to infinity or to zero.
        double wide = 0.0;
        auto [wide_next, wide_error] = std::from_chars(q, end, wide, std::chars_format::general);
        if (wide_error == std::errc{}) {
            if (std::fabs(wide) > FLT_MAX)
                value = wide < 0 ? -HUGE_VALF : HUGE_VALF;
            else
                value = static_cast<float>(wide);
        } else {
            bool negative = *q == '-';
            bool tiny = false;
            for (const char* e = q; e < wide_next; ++e)
                if ((*e == 'e' || *e == 'E') && e + 1 < wide_next && e[1] == '-')
                    tiny = true;
            value = tiny ? 0.0f : HUGE_VALF;
            if (negative)
                value = -value;
        }
        next = wide_next;
    }
    p = next;
    return true;
}

// Optional sign and decimal digits into a 32-bit signed value; a value that overflows does not parse.
bool read_int(const char*& p, const char* end, std::int32_t& value)
{
    const char* q = skip_space(p, end);
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    if (q == end || static_cast<unsigned char>(*q - '0') > 9)
        return false;
    const std::int64_t limit = negative ? std::int64_t(INT32_MAX) + 1 : INT32_MAX;
    std::int64_t magnitude = 0;
    for (; q < end && static_cast<unsigned char>(*q - '0') <= 9; ++q) {
        magnitude = magnitude * 10 + (*q - '0');
        if (magnitude > limit)
            return false;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    p = q;
    return true;
}

// Decimal digits without sign into a 32-bit unsigned value; a value that overflows does not parse.
bool read_uint(const char*& p, const char* end, std::uint32_t& value)
{
    const char* q = skip_space(p, end);
    if (q == end || static_cast<unsigned char>(*q - '0') > 9)
        return false;
    std::uint64_t v = 0;
    for (; q < end && static_cast<unsigned char>(*q - '0') <= 9; ++q) {
        v = v * 10 + static_cast<unsigned>(*q - '0');
        if (v > UINT32_MAX)
            return false;
    }
    value = static_cast<std::uint32_t>(v);
    p = q;
    return true;
}

// A face index against a list of count elements: n >= 1 gives n - 1, n <= 0 gives n + count
// (so -1 is the last element so far). Worked in 64 bits; a result outside the list's possible
// range becomes unreadable_index, which the record maps to the last element.
std::uint32_t resolve_index(std::int32_t n, std::size_t count)
{
    std::int64_t index = n >= 1 ? std::int64_t(n) - 1 : std::int64_t(n) + std::int64_t(count);
    if (index < 0 || index >= std::int64_t(UINT32_MAX))
        return unreadable_index;
    return static_cast<std::uint32_t>(index);
}

std::uint32_t read_index(const char* p, const char* end, std::size_t count)
{
    std::int32_t n = 0;
    return read_int(p, end, n) ? resolve_index(n, count) : unreadable_index;
}

// The next line of text, cut as utils::next_line cuts it (up to the first CR or LF; the rest
// starts one byte after it), found with memchr because it runs once per line of large files.
// may_hold_cr false: the text has no CR at all, so only LF needs looking for.
utils::substring cut_line(utils::substring& text, bool may_hold_cr)
{
    const char* begin = text.begin;
    const char* end = text.end();
    const char* stop = static_cast<const char*>(std::memchr(begin, '\n', text.size));
    if (!stop)
        stop = end;
    if (may_hold_cr)
        if (const char* cr = static_cast<const char*>(std::memchr(begin, '\r', stop - begin)))
            stop = cr;
    utils::substring line{begin, static_cast<unsigned>(stop - begin)};
    text = stop < end ? utils::substring{stop + 1, static_cast<unsigned>(end - stop - 1)}
                      : utils::substring{end, 0};
    return line;
}

const char* find_slash(const char* p, const char* end)
{
    for (; p < end; ++p)
        if (*p == '/')
            return p;
    return nullptr;
}

// ---- Parsing ----------------------------------------------------------------------------------

struct obj_parser
{
    obj_model model;
    const obj_part* part = nullptr;
    std::int32_t smoothing_group = -1;
    bool missing_normals = false;
    // Parts at least one of whose corners named a texture coordinate; the others have none.
    std::unordered_set<const obj_part*> textured_parts;

    void parse(utils::substring text);
    void parse_line(utils::substring line);
    void read_vec3(utils::substring rest, vmath::t_vec3& v);
    void read_face(utils::substring rest);
    void switch_part(utils::substring group);
    void finish_part();
};

void obj_parser::read_vec3(utils::substring rest, vmath::t_vec3& v)
{
    const char* p = rest.begin;
    const char* end = rest.end();
    v = {0.0f, 0.0f, 0.0f};
    read_float(p, end, v.x) && read_float(p, end, v.y) && read_float(p, end, v.z);
}

void obj_parser::read_face(utils::substring rest)
{
    const std::size_t position_count = model.positions.size();
    const std::size_t texcoord_count = model.texcoords.size();
    const std::size_t normal_count = model.normals.size();

    // Corners go straight onto the part's lists; a face that turns out too short is cut off again.
    auto& positions = part->position_indices;
    auto& texcoords = part->texcoord_indices;
    auto& normals = part->normal_indices;
    const std::size_t first_position = positions.size();
    const std::size_t first_texcoord = texcoords.size();
    const std::size_t first_normal = normals.size();
    bool any_texcoord = false;

    while (rest.size != 0) {
        utils::substring word = utils::next_token(rest);
        if (word.size == 0)
            break;
        const char* end = word.end();
        const char* slash1 = find_slash(word.begin, end);
        const char* position_end = slash1 ? slash1 : end;
        positions.push_back(read_index(word.begin, position_end, position_count));

        const char* texture_begin = slash1 ? slash1 + 1 : end;
        const char* slash2 = slash1 ? find_slash(texture_begin, end) : nullptr;
        const char* texture_end = slash2 ? slash2 : end;
        const bool texcoord_given = texture_begin != texture_end;
        any_texcoord = any_texcoord || texcoord_given;
        texcoords.push_back(texcoord_given ? read_index(texture_begin, texture_end, texcoord_count) : 0);

        if (!missing_normals) {
            if (!slash2 || slash2 + 1 == end)
                missing_normals = true;
            else
                normals.push_back(read_index(slash2 + 1, end, normal_count));
        }
    }

    const std::size_t corners = positions.size() - first_position;
    if (corners >= 3 && corners <= UINT32_MAX) {
        part->polygons.push_back({static_cast<std::uint32_t>(corners), smoothing_group});
        if (any_texcoord)
            textured_parts.insert(part);
    } else {
        positions.resize(first_position);
        texcoords.resize(first_texcoord);
        normals.resize(first_normal);
    }
}

// Leaves the current part's optional lists either one entry per corner or empty.
void obj_parser::finish_part()
{
    if (model.texcoords.empty()) {
        part->texcoord_indices.clear();
    } else if (part->texcoord_indices.size() < part->position_indices.size()) {
        // Faces given to this part before any "vt" line lost their texture indices when the part
        // was left; like any corner without one, they take the first texture coordinate.
        part->texcoord_indices.insert(part->texcoord_indices.begin(),
                                      part->position_indices.size() - part->texcoord_indices.size(), 0u);
    }
    if (missing_normals)
        part->normal_indices.clear();
}

void obj_parser::switch_part(utils::substring group)
{
    finish_part();
    part = &find_or_add_part(model, std::string_view(group.begin, group.size), {});
    // A part left earlier without normals stays without them.
    missing_normals = part->normal_indices.size() != part->position_indices.size();
}

void obj_parser::parse_line(utils::substring line)
{
    utils::substring rest = utils::trim_left(line);
    utils::substring keyword = utils::next_token(rest);
    if (keyword.size == 1) {
        switch (keyword.begin[0]) {
        case 'v':
            read_vec3(rest, model.positions.emplace_back());
            return;
        case 'f':
            read_face(rest);
            return;
        case 'g':
            switch_part(rest);
            return;
        case 's': {
            std::uint32_t group = 0;
            const char* p = rest.begin;
            smoothing_group = read_uint(p, rest.end(), group) ? static_cast<std::int32_t>(group) : 0;
            return;
        }
        default:
            return;
        }
    }
    if (keyword.size == 2 && keyword.begin[0] == 'v') {
        if (keyword.begin[1] == 'n') {
            read_vec3(rest, model.normals.emplace_back());
        } else if (keyword.begin[1] == 't') {
            auto& uvw = model.texcoords.emplace_back();
            uvw = {0.0f, 0.0f, 0.0f};
            const char* p = rest.begin;
            const char* end = rest.end();
            read_float(p, end, uvw[0]) && read_float(p, end, uvw[1]) && read_float(p, end, uvw[2]);
        }
    }
}

void obj_parser::parse(utils::substring text)
{
    part = &find_or_add_part(model, "default", {});
    smoothing_group = -1;
    missing_normals = false;
    const bool may_hold_cr = text.size != 0 && std::memchr(text.begin, '\r', text.size) != nullptr;
    while (text.size != 0)
        parse_line(cut_line(text, may_hold_cr));
    finish_part();
    part = nullptr;

    // An object none of whose corners names a texture coordinate has none, even in a file
    // with "vt" lines; one where only some corners name one keeps 0 for the others.
    for (const obj_part& p : model.parts)
        if (!textured_parts.count(&p))
            p.texcoord_indices.clear();

    // Faces in a file without a single "v" line have nothing to refer to.
    if (model.positions.empty())
        model.parts.clear();
    for (auto it = model.parts.begin(); it != model.parts.end();)
        it = it->polygons.empty() ? model.parts.erase(it) : std::next(it);
}

// ---- Module state -----------------------------------------------------------------------------

// Maps source indices to output indices for one part at a time: an entry counts only when its
// stamp is the current pass, so starting a new pass clears the whole map at once.
struct index_map
{
    std::vector<std::uint32_t> slot;
    std::vector<std::uint32_t> stamp;
    std::uint32_t pass = 0;

    void start(std::size_t element_count)
    {
        if (stamp.size() < element_count) {
            slot.resize(element_count);
            stamp.resize(element_count, 0);
        }
        if (++pass == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            pass = 1;
        }
    }
};

struct obj_reader_state
{
    obj_model model;
    obj_part_table::iterator cursor;

    std::vector<vmath::t_vec3> positions;
    std::vector<std::uint32_t> position_indices;
    std::vector<vmath::t_vec3> normals;
    std::vector<std::uint32_t> normal_indices;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint32_t> uv_indices;
    index_map map;
    exchange_mesh mesh{};
};

std::unique_ptr<obj_reader_state> state;

// Cuts one attribute down to the elements the part uses, in first-use order. An index at or past
// the element count takes the last element. Returns false (leaving both outputs empty) when the
// part has no index list or the model has no elements to refer to.
template <class Element, class Source, class Convert>
bool compact_attribute(const std::vector<std::uint32_t>& source_indices, const std::vector<Source>& source,
                       index_map& map, std::vector<Element>& elements, std::vector<std::uint32_t>& indices,
                       Convert convert)
{
    elements.clear();
    indices.clear();
    if (source_indices.empty() || source.empty())
        return false;
    elements.reserve(source_indices.size() / 3);
    indices.resize(source_indices.size());
    map.start(source.size());
    const std::uint32_t last = static_cast<std::uint32_t>(source.size() - 1);
    for (std::size_t k = 0; k < source_indices.size(); ++k) {
        std::uint32_t index = source_indices[k];
        if (index > last)
            index = last;
        if (map.stamp[index] != map.pass) {
            map.stamp[index] = map.pass;
            map.slot[index] = static_cast<std::uint32_t>(elements.size());
            elements.push_back(convert(source[index]));
        }
        indices[k] = map.slot[index];
    }
    return true;
}

vmath::t_vec3 same(const vmath::t_vec3& v) { return v; }
std::array<float, 2> drop_w(const std::array<float, 3>& uvw) { return {uvw[0], uvw[1]}; }

} // namespace

obj_model parse_obj(const char* text, std::size_t size)
{
    obj_parser parser;
    // Mapped files report 32-bit sizes; longer texts are read up to that limit.
    utils::substring whole{text, static_cast<unsigned>(std::min<std::size_t>(size, UINT_MAX))};
    if (!text)
        whole.size = 0;
    parser.parse(whole);
    return std::move(parser.model);
}

void obj_reader_open(const char* path)
{
    state.reset();
    state = std::make_unique<obj_reader_state>();
    {
        utils::mapped_file file(path);
        if (file.data && file.size != 0)
            state->model = parse_obj(static_cast<const char*>(file.data), file.size);
    }
    state->cursor = state->model.parts.begin();
}

const exchange_mesh* obj_reader_next()
{
    if (!state || state->cursor == state->model.parts.end())
        return nullptr;
    obj_reader_state& s = *state;
    const obj_part& part = *s.cursor++;
    const std::uint32_t corners = static_cast<std::uint32_t>(part.position_indices.size());

    exchange_mesh& mesh = s.mesh;
    mesh = exchange_mesh{};
    mesh.name = part.group.c_str();
    mesh.texture = "";

    compact_attribute(part.position_indices, s.model.positions, s.map, s.positions, s.position_indices, same);
    mesh.positions = s.positions.data();
    mesh.position_count = static_cast<std::uint32_t>(s.positions.size());
    mesh.position_indices = s.position_indices.data();

    // Optional lists that do not cover every corner are left out rather than handed on short.
    if (part.normal_indices.size() == corners &&
        compact_attribute(part.normal_indices, s.model.normals, s.map, s.normals, s.normal_indices, same)) {
        mesh.normals = s.normals.data();
        mesh.normal_count = static_cast<std::uint32_t>(s.normals.size());
        mesh.normal_indices = s.normal_indices.data();
    }
    if (part.texcoord_indices.size() == corners &&
        compact_attribute(part.texcoord_indices, s.model.texcoords, s.map, s.uvs, s.uv_indices, drop_w)) {
        mesh.uvs = reinterpret_cast<const float(*)[2]>(s.uvs.data());
        mesh.uv_count = static_cast<std::uint32_t>(s.uvs.size());
        mesh.uv_indices = s.uv_indices.data();
    }

    mesh.corner_count = corners;
    mesh.polygons = part.polygons.data();
    mesh.polygon_count = static_cast<std::uint32_t>(part.polygons.size());
    mesh.transform = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    return &mesh;
}

void obj_reader_close()
{
    state.reset();
}

} // namespace kelvor3
