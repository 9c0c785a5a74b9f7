#include "kelvor3/formats/obj_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kelvor3/formats/obj_side_files.hpp"
#include "kelvor3/formats/text_encoding.hpp"
#include "utils/large_buffer.hpp"
#include "utils/machine.hpp"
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
// Large texts are parsed in pieces side by side, each cut at a line end. A first pass counts each
// piece's "v", "vt" and "vn" lines, so that every piece knows how many elements of each list come
// before it: its elements go straight to their places in the model's lists and its face indices
// resolve as they would reading the whole text in order. A piece records its faces in runs split
// at "g" and "o" lines; joining the runs in file order then does what reading line by line does.

enum class line_kind { other, position, texcoord, normal, face, group, object, smoothing, library };

// The kind of a line by its keyword; rest is what follows the keyword and its blanks.
line_kind classify(utils::substring line, utils::substring& rest)
{
    rest = utils::trim_left(line);
    utils::substring keyword = utils::next_token(rest);
    if (keyword.size == 1) {
        switch (keyword.begin[0]) {
        case 'v': return line_kind::position;
        case 'f': return line_kind::face;
        case 'g': return line_kind::group;
        case 'o': return line_kind::object;
        case 's': return line_kind::smoothing;
        default: return line_kind::other;
        }
    }
    if (keyword.size == 2 && keyword.begin[0] == 'v') {
        if (keyword.begin[1] == 'n')
            return line_kind::normal;
        if (keyword.begin[1] == 't')
            return line_kind::texcoord;
    }
    // Libraries are looked for in any case ("MTLLIB"): outputs are kept off the files they name.
    if (keyword.size == 6 && ::strncasecmp(keyword.begin, "mtllib", 6) == 0)
        return line_kind::library;
    return line_kind::other;
}

void read_vec3(utils::substring rest, vmath::t_vec3& v)
{
    const char* p = rest.begin;
    const char* end = rest.end();
    v = {0.0f, 0.0f, 0.0f};
    read_float(p, end, v.x) && read_float(p, end, v.y) && read_float(p, end, v.z);
}

void read_uvw(utils::substring rest, std::array<float, 3>& uvw)
{
    const char* p = rest.begin;
    const char* end = rest.end();
    uvw = {0.0f, 0.0f, 0.0f};
    read_float(p, end, uvw[0]) && read_float(p, end, uvw[1]) && read_float(p, end, uvw[2]);
}

struct element_counts
{
    std::size_t positions = 0;
    std::size_t texcoords = 0;
    std::size_t normals = 0;
};

// Corner lists of a piece are sized for this many corners per "f" line before they are filled.
constexpr std::size_t expected_corners_per_face = 4;

// Faces of one piece between two "g" or "o" lines (or the piece's ends), all going to one part.
struct face_run
{
    bool starts_group = false;        // the run follows a "g" or an "o" line of this piece
    bool starts_object = false;       // that line is an "o" line
    utils::substring group;           // that line's name
    std::size_t texcoords_before = 0; // "vt" lines of the whole text before that "g" line
    std::size_t polygon_end = 0;      // the run's kept polygons end here in the piece's list
    std::size_t corner_end = 0;       // and its kept corners here
    bool any_texcoord = false;        // a corner of a kept face names a texture coordinate
    bool lacks_normal = false;        // a corner of some face, kept or not, names no normal
};

// What one piece of text holds besides its elements: kept faces as per-corner lists (a corner
// without a normal or texture field holds 0 there) and polygons, split into runs.
struct text_piece
{
    utils::substring text;
    bool may_hold_cr = false;
    element_counts counts; // the piece's own "v", "vt" and "vn" lines
    element_counts before; // those of the pieces before it
    std::size_t faces = 0; // the piece's "f" lines

    std::vector<std::uint32_t> position_indices;
    std::vector<std::uint32_t> texcoord_indices;
    std::vector<std::uint32_t> normal_indices;
    std::vector<exchange_polygon> polygons;
    std::vector<face_run> runs;
    std::vector<utils::substring> libraries; // the rest of each "mtllib" line
    // Polygons read before the piece's first "s" line take the smoothing group left by the pieces
    // before; sets_smoothing says whether the piece has an "s" line, and smoothing is its last value.
    std::size_t inherited_polygons = 0;
    bool sets_smoothing = false;
    std::int32_t smoothing = -1;
    std::exception_ptr failure;

    void count();
    void parse(obj_model& model);
    void read_face(utils::substring rest, const element_counts& seen);
};

void text_piece::count()
{
    utils::substring left = text;
    utils::substring rest;
    while (left.size != 0) {
        switch (classify(cut_line(left, may_hold_cr), rest)) {
        case line_kind::position: ++counts.positions; break;
        case line_kind::texcoord: ++counts.texcoords; break;
        case line_kind::normal: ++counts.normals; break;
        case line_kind::face: ++faces; break;
        default: break;
        }
    }
}

void text_piece::read_face(utils::substring rest, const element_counts& seen)
{
    const std::size_t first_corner = position_indices.size();
    face_run& run = runs.back();
    bool any_texcoord = false;
    while (rest.size != 0) {
        utils::substring word = utils::next_token(rest);
        if (word.size == 0)
            break;
        const char* end = word.end();
        const char* slash1 = find_slash(word.begin, end);
        const char* position_end = slash1 ? slash1 : end;
        position_indices.push_back(read_index(word.begin, position_end, seen.positions));

        const char* texture_begin = slash1 ? slash1 + 1 : end;
        const char* slash2 = slash1 ? find_slash(texture_begin, end) : nullptr;
        const char* texture_end = slash2 ? slash2 : end;
        const bool texcoord_given = texture_begin != texture_end;
        any_texcoord = any_texcoord || texcoord_given;
        texcoord_indices.push_back(texcoord_given ? read_index(texture_begin, texture_end, seen.texcoords) : 0);

        if (!slash2 || slash2 + 1 == end) {
            run.lacks_normal = true;
            normal_indices.push_back(0);
        } else {
            normal_indices.push_back(read_index(slash2 + 1, end, seen.normals));
        }
    }

    const std::size_t corners = position_indices.size() - first_corner;
    if (corners >= 3 && corners <= UINT32_MAX) {
        polygons.push_back({static_cast<std::uint32_t>(corners), smoothing});
        if (!sets_smoothing)
            inherited_polygons = polygons.size();
        run.any_texcoord = run.any_texcoord || any_texcoord;
    } else {
        position_indices.resize(first_corner);
        texcoord_indices.resize(first_corner);
        normal_indices.resize(first_corner);
    }
}

void text_piece::parse(obj_model& model)
{
    element_counts seen = before;
    runs.emplace_back();
    utils::reserve_large(position_indices, faces * expected_corners_per_face);
    utils::reserve_large(texcoord_indices, faces * expected_corners_per_face);
    utils::reserve_large(normal_indices, faces * expected_corners_per_face);
    utils::reserve_large(polygons, faces);
    utils::substring left = text;
    utils::substring rest;
    while (left.size != 0) {
        const line_kind kind = classify(cut_line(left, may_hold_cr), rest);
        switch (kind) {
        case line_kind::position:
            read_vec3(rest, model.positions[seen.positions++]);
            break;
        case line_kind::texcoord:
            read_uvw(rest, model.texcoords[seen.texcoords++]);
            break;
        case line_kind::normal:
            read_vec3(rest, model.normals[seen.normals++]);
            break;
        case line_kind::face:
            read_face(rest, seen);
            break;
        case line_kind::group:
        case line_kind::object: {
            face_run& last = runs.back();
            last.polygon_end = polygons.size();
            last.corner_end = position_indices.size();
            face_run& run = runs.emplace_back();
            run.starts_group = true;
            run.starts_object = kind == line_kind::object;
            run.group = rest;
            run.texcoords_before = seen.texcoords;
            break;
        }
        case line_kind::smoothing: {
            std::uint32_t group = 0;
            const char* p = rest.begin;
            smoothing = read_uint(p, rest.end(), group) ? static_cast<std::int32_t>(group) : 0;
            sets_smoothing = true;
            break;
        }
        case line_kind::library:
            libraries.push_back(rest);
            break;
        case line_kind::other:
            break;
        }
    }
    runs.back().polygon_end = polygons.size();
    runs.back().corner_end = position_indices.size();
}

// Runs work on every piece, side by side when there is more than one, and rethrows the first
// failure once all have finished.
template <class Work>
void for_each_piece(std::vector<text_piece>& pieces, Work work)
{
    auto guarded = [&work](text_piece& piece) {
        try {
            work(piece);
        } catch (...) {
            piece.failure = std::current_exception();
        }
    };
    if (pieces.size() <= 1) {
        for (text_piece& piece : pieces)
            guarded(piece);
    } else {
        // Pieces no thread could be started for are read here, after the first.
        std::vector<std::thread> threads;
        threads.reserve(pieces.size() - 1);
        std::size_t started = 1;
        for (; started < pieces.size(); ++started) {
            try {
                threads.emplace_back(guarded, std::ref(pieces[started]));
            } catch (const std::system_error&) {
                break;
            }
        }
        guarded(pieces[0]);
        for (std::size_t i = started; i < pieces.size(); ++i)
            guarded(pieces[i]);
        for (std::thread& t : threads)
            t.join();
    }
    for (text_piece& piece : pieces)
        if (piece.failure)
            std::rethrow_exception(piece.failure);
}

// Joins the pieces' runs into the model's parts in file order.
struct part_joiner
{
    explicit part_joiner(obj_model& m) : model(m) {}

    obj_model& model;
    obj_part* part = nullptr;
    bool missing_normals = false;
    // Parts at least one of whose corners named a texture coordinate; the others have none.
    std::unordered_set<const obj_part*> textured_parts;

    std::vector<obj_part*> assign_parts(const std::vector<text_piece>& pieces);
    void switch_part(obj_part* next, std::size_t texcoords_before);
    void finish_part(std::size_t texcoords_before);
    void add_run(const text_piece& piece, const face_run& run, std::size_t polygon_begin, std::size_t corner_begin,
                 std::int32_t inherited_smoothing);
    void join(std::vector<text_piece>& pieces);
};

// Leaves the current part's optional lists either one entry per corner or empty; texcoords_before
// is the count of "vt" lines read so far.
void part_joiner::finish_part(std::size_t texcoords_before)
{
    if (texcoords_before == 0) {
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

void part_joiner::switch_part(obj_part* next, std::size_t texcoords_before)
{
    finish_part(texcoords_before);
    part = next;
    // A part left earlier without normals stays without them.
    missing_normals = part->normal_indices.size() != part->position_indices.size();
}

template <class T>
void append_range(std::vector<T>& to, const std::vector<T>& from, std::size_t begin, std::size_t end)
{
    to.insert(to.end(), from.begin() + std::ptrdiff_t(begin), from.begin() + std::ptrdiff_t(end));
}

void part_joiner::add_run(const text_piece& piece, const face_run& run, std::size_t polygon_begin,
                          std::size_t corner_begin, std::int32_t inherited_smoothing)
{
    append_range(part->position_indices, piece.position_indices, corner_begin, run.corner_end);
    append_range(part->texcoord_indices, piece.texcoord_indices, corner_begin, run.corner_end);
    // Once a corner names no normal, the part keeps none; what it holds until left does not matter.
    if (run.lacks_normal)
        missing_normals = true;
    if (!missing_normals)
        append_range(part->normal_indices, piece.normal_indices, corner_begin, run.corner_end);
    const std::size_t first = part->polygons.size();
    append_range(part->polygons, piece.polygons, polygon_begin, run.polygon_end);
    for (std::size_t i = polygon_begin; i < std::min(run.polygon_end, piece.inherited_polygons); ++i)
        part->polygons[first + (i - polygon_begin)].smoothing_group = inherited_smoothing;
    if (run.any_texcoord)
        textured_parts.insert(part);
}

// The part of every run, parts made in order of first use, each part's lists sized for all the
// runs it takes. The faces before any "g" or "o" line go to the part "default". A "g" or "o" line
// goes on with the part its name leads to, made when the name is new, so a group left and named
// again collects the faces of all its runs. An "o" line whose name an earlier "o" line gave
// starts an object of its own: a new part, after which no name leads back to a part made before.
std::vector<obj_part*> part_joiner::assign_parts(const std::vector<text_piece>& pieces)
{
    std::vector<obj_part*> run_parts;
    struct sizes
    {
        std::size_t corners = 0;
        std::size_t polygons = 0;
    };
    std::unordered_map<obj_part*, sizes> totals;
    std::unordered_map<std::string_view, obj_part*> named; // keys view the parts' names
    std::unordered_set<std::string_view> object_names;     // views into the text
    auto make_part = [&](std::string_view name) {
        obj_part* made = &add_part(model, name, {});
        named.emplace(made->group, made);
        return made;
    };
    obj_part* current = make_part("default");
    for (const text_piece& piece : pieces) {
        sizes before;
        for (const face_run& run : piece.runs) {
            if (run.starts_group) {
                const std::string_view name(run.group.begin, run.group.size);
                if (run.starts_object && !object_names.insert(name).second) {
                    named.clear();
                    current = make_part(name);
                } else {
                    const auto found = named.find(name);
                    current = found != named.end() ? found->second : make_part(name);
                }
            }
            run_parts.push_back(current);
            sizes& total = totals[current];
            total.corners += run.corner_end - before.corners;
            total.polygons += run.polygon_end - before.polygons;
            before = {run.corner_end, run.polygon_end};
        }
    }
    for (const auto& [p, total] : totals) {
        utils::reserve_large(p->position_indices, total.corners);
        utils::reserve_large(p->texcoord_indices, total.corners);
        utils::reserve_large(p->normal_indices, total.corners);
        utils::reserve_large(p->polygons, total.polygons);
    }
    return run_parts;
}

void part_joiner::join(std::vector<text_piece>& pieces)
{
    const std::vector<obj_part*> run_parts = assign_parts(pieces);
    part = &model.parts.front(); // "default", made first
    missing_normals = false;
    std::int32_t smoothing = -1;
    std::size_t run_index = 0;
    for (const text_piece& piece : pieces) {
        std::size_t polygon_begin = 0;
        std::size_t corner_begin = 0;
        for (const face_run& run : piece.runs) {
            obj_part* next = run_parts[run_index++];
            if (run.starts_group)
                switch_part(next, run.texcoords_before);
            add_run(piece, run, polygon_begin, corner_begin, smoothing);
            polygon_begin = run.polygon_end;
            corner_begin = run.corner_end;
        }
        if (piece.sets_smoothing)
            smoothing = piece.smoothing;
    }
    finish_part(model.texcoords.size());
    part = nullptr;

    // An object none of whose corners names a texture coordinate has none, even in a file
    // with "vt" lines; one where only some corners name one keeps 0 for the others.
    for (obj_part& p : model.parts)
        if (!textured_parts.count(&p))
            p.texcoord_indices.clear();

    // Faces in a file without a single "v" line have nothing to refer to.
    if (model.positions.empty())
        model.parts.clear();
    for (auto it = model.parts.begin(); it != model.parts.end();)
        it = it->polygons.empty() ? model.parts.erase(it) : std::next(it);
}

// Cuts text into at most count pieces of about equal size, each ending just after a line feed
// (the last at the end of the text).
std::vector<text_piece> cut_pieces(utils::substring text, unsigned count)
{
    std::vector<text_piece> pieces;
    const char* begin = text.begin;
    const char* const end = text.end();
    for (unsigned i = 1; i <= count && begin < end; ++i) {
        const char* stop = end;
        if (i < count) {
            const char* target = text.begin + std::size_t(text.size) * i / count;
            if (target < begin)
                target = begin;
            const char* feed = static_cast<const char*>(std::memchr(target, '\n', std::size_t(end - target)));
            stop = feed ? feed + 1 : end;
        }
        text_piece& piece = pieces.emplace_back();
        piece.text = {begin, static_cast<unsigned>(stop - begin)};
        begin = stop;
    }
    return pieces;
}

// Pieces for a text of size bytes: one per few megabytes, at most one per processor this
// process may run on.
unsigned automatic_piece_count(std::size_t size)
{
    constexpr std::size_t bytes_per_piece = std::size_t(4) << 20;
    const std::size_t processors = utils::usable_processors();
    return static_cast<unsigned>(std::clamp<std::size_t>(size / bytes_per_piece, 1, std::min<std::size_t>(processors, 64)));
}

obj_model parse_pieces(utils::substring text, unsigned piece_count)
{
    obj_model model;
    std::vector<text_piece> pieces = cut_pieces(text, std::max(1u, piece_count));
    for_each_piece(pieces, [](text_piece& piece) {
        piece.may_hold_cr = std::memchr(piece.text.begin, '\r', piece.text.size) != nullptr;
        piece.count();
    });
    element_counts total;
    for (text_piece& piece : pieces) {
        piece.before = total;
        total.positions += piece.counts.positions;
        total.texcoords += piece.counts.texcoords;
        total.normals += piece.counts.normals;
    }
    utils::reserve_large(model.positions, total.positions);
    model.positions.resize(total.positions);
    utils::reserve_large(model.texcoords, total.texcoords);
    model.texcoords.resize(total.texcoords);
    utils::reserve_large(model.normals, total.normals);
    model.normals.resize(total.normals);
    for_each_piece(pieces, [&model](text_piece& piece) { piece.parse(model); });

    part_joiner joiner{model};
    joiner.join(pieces);
    for (const text_piece& piece : pieces)
        for (const utils::substring& library : piece.libraries)
            model.material_libraries.push_back(library.str());
    return model;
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
            utils::reserve_large(slot, element_count);
            utils::reserve_large(stamp, element_count);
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
    std::vector<std::string> side_files;
    std::vector<std::string> warnings;
};

std::unique_ptr<obj_reader_state> state;

// Whether indices name every one of count elements, each first named after all elements before
// it and none past the end: cutting the attribute down to what the part uses then changes nothing.
bool uses_all_in_order(const std::vector<std::uint32_t>& indices, std::size_t count)
{
    std::size_t next = 0;
    for (std::uint32_t index : indices) {
        if (index == next)
            ++next;
        else if (index > next)
            return false;
    }
    return next == count;
}

// One attribute of a record: its elements, their count and one index per corner.
template <class Element>
struct record_attribute
{
    const Element* elements = nullptr;
    std::uint32_t count = 0;
    const std::uint32_t* indices = nullptr;
};

// Cuts one attribute down to the elements the part uses, in first-use order. An index at or past
// the element count takes the last element. Returns false (leaving out empty) when the part has no
// index list or the model has no elements to refer to. A part that uses every element in order
// gets the model's own lists where the element type allows, and no copy.
template <class Element, class Source, class Convert>
bool compact_attribute(const std::vector<std::uint32_t>& source_indices, const std::vector<Source>& source,
                       index_map& map, std::vector<Element>& elements, std::vector<std::uint32_t>& indices,
                       Convert convert, record_attribute<Element>& out)
{
    elements.clear();
    indices.clear();
    out = {};
    if (source_indices.empty() || source.empty())
        return false;
    if (uses_all_in_order(source_indices, source.size())) {
        if constexpr (std::is_same_v<Element, Source>) {
            out.elements = source.data();
        } else {
            utils::reserve_large(elements, source.size());
            for (const Source& element : source)
                elements.push_back(convert(element));
            out.elements = elements.data();
        }
        out.count = static_cast<std::uint32_t>(source.size());
        out.indices = source_indices.data();
        return true;
    }
    // No more elements than either list holds.
    utils::reserve_large(elements, std::min(source.size(), source_indices.size()));
    utils::reserve_large(indices, source_indices.size());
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
    out = {elements.data(), static_cast<std::uint32_t>(elements.size()), indices.data()};
    return true;
}

vmath::t_vec3 same(const vmath::t_vec3& v) { return v; }
std::array<float, 2> drop_w(const std::array<float, 3>& uvw) { return {uvw[0], uvw[1]}; }

} // namespace

obj_model parse_obj(const char* text, std::size_t size, unsigned pieces)
{
    std::string converted;
    const std::string_view utf8 = text ? utf8_text({text, size}, converted) : std::string_view();
    // Mapped files report 32-bit sizes; longer texts are read up to that limit.
    utils::substring whole{utf8.data(), static_cast<unsigned>(std::min<std::size_t>(utf8.size(), UINT_MAX))};
    return parse_pieces(whole, pieces != 0 ? pieces : automatic_piece_count(whole.size));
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
    obj_side_files(path, state->model.material_libraries, state->side_files, state->warnings);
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

    record_attribute<vmath::t_vec3> positions;
    compact_attribute(part.position_indices, s.model.positions, s.map, s.positions, s.position_indices, same,
                      positions);
    mesh.positions = positions.elements;
    mesh.position_count = positions.count;
    mesh.position_indices = positions.indices;

    // Optional lists that do not cover every corner are left out rather than handed on short.
    record_attribute<vmath::t_vec3> normals;
    if (part.normal_indices.size() == corners &&
        compact_attribute(part.normal_indices, s.model.normals, s.map, s.normals, s.normal_indices, same, normals)) {
        mesh.normals = normals.elements;
        mesh.normal_count = normals.count;
        mesh.normal_indices = normals.indices;
    }
    record_attribute<std::array<float, 2>> uvs;
    if (part.texcoord_indices.size() == corners &&
        compact_attribute(part.texcoord_indices, s.model.texcoords, s.map, s.uvs, s.uv_indices, drop_w, uvs)) {
        mesh.uvs = reinterpret_cast<const float(*)[2]>(uvs.elements);
        mesh.uv_count = uvs.count;
        mesh.uv_indices = uvs.indices;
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

void obj_reader_side_files(std::vector<std::string>& out)
{
    if (state)
        out.insert(out.end(), state->side_files.begin(), state->side_files.end());
}

void obj_reader_warnings(std::vector<std::string>& out)
{
    if (state)
        out.insert(out.end(), state->warnings.begin(), state->warnings.end());
}

} // namespace kelvor3
