#include "kelvor3/formats/obj_text.hpp"

#include "kelvor3/formats/exchange_check.hpp"
#include "kelvor3/formats/number_text.hpp"

#include "utils/blocks_in_order.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace kelvor3 {

namespace {

// Every line ends in CR LF.
constexpr std::string_view eol = "\r\n";

// Lines per block of OBJ text; the blocks are made side by side and written in order.
constexpr std::size_t block_lines = std::size_t(1) << 15;

// Appends to a block's text through a small buffer: room(n) makes n (at most the buffer's size)
// more bytes writable, done() takes what was written; full buffers go to the text in one piece.
struct text_appender {
    std::string& text;
    char buffer[1024];
    std::size_t used = 0;

    // size_hint: the expected length of the text, reserved up front.
    text_appender(std::string& t, std::size_t size_hint) : text(t) { text.reserve(size_hint); }
    ~text_appender() { flush(); }
    text_appender(const text_appender&) = delete;
    text_appender& operator=(const text_appender&) = delete;

    char* room(std::size_t n)
    {
        if (used + n > sizeof buffer)
            flush();
        return buffer + used;
    }
    void done(char* end) { used = static_cast<std::size_t>(end - buffer); }
    void flush()
    {
        text.append(buffer, used);
        used = 0;
    }
    void add(std::string_view piece)
    {
        flush();
        text.append(piece);
    }
};

char* put(char* p, std::string_view s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// The line end and then "keyword x y ..." for each of the values, as "{:g}" writes them.
template <std::size_t n>
void add_number_lines(text_appender& out, std::string_view keyword, const float (*values)[n],
                      std::size_t numbers, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        char* p = put(put(out.room(eol.size() + keyword.size() + n * (1 + general_text_max)), eol), keyword);
        for (std::size_t k = 0; k < numbers; ++k) {
            *p++ = ' ';
            p = write_general(p, values[i][k]);
        }
        out.done(p);
    }
}

// Where a run of a part's faces starts: its first polygon, that polygon's first corner, and the
// smoothing group of the last face before it (-1 at the start of the part).
struct face_run_start {
    std::size_t polygon;
    std::size_t corner;
    std::int32_t smoothing;
};

// Appends the face lines of polygons [start.polygon, end) of part.
void add_face_lines(text_appender& out, const obj_part& part, face_run_start start, std::size_t end)
{
    const bool tex = !part.texcoord_indices.empty();
    const bool nrm = !part.normal_indices.empty();
    std::int32_t smoothing = start.smoothing;
    std::size_t corner = start.corner;
    for (std::size_t i = start.polygon; i < end; ++i) {
        const exchange_polygon& poly = part.polygons[i];
        if (!is_face(poly)) {
            corner += poly.vertex_count; // points and lines are no faces: not written
            continue;
        }
        char* p = out.room(2 * eol.size() + 16);
        if (poly.smoothing_group != smoothing) {
            smoothing = poly.smoothing_group;
            p = put(put(p, eol), "s ");
            p = smoothing == 0 ? put(p, "off") : fmt::format_to(p, "{}", smoothing);
        }
        out.done(put(put(p, eol), "f"));
        for (std::uint32_t k = 0; k < poly.vertex_count; ++k, ++corner) {
            p = out.room(3 * 11 + 3);
            *p++ = ' ';
            p = write_decimal(p, part.position_indices[corner] + 1);
            if (tex || nrm)
                *p++ = '/';
            if (tex)
                p = write_decimal(p, part.texcoord_indices[corner] + 1);
            if (nrm) {
                *p++ = '/';
                p = write_decimal(p, part.normal_indices[corner] + 1);
            }
            out.done(p);
        }
    }
}

// One block of the text: what it appends, and about how long it gets (reserved up front).
struct text_block {
    std::size_t size_hint;
    std::function<void(text_appender&)> make;
};

// Blocks of at most block_lines lines of the "keyword x y ..." lines of values.
template <std::size_t n>
void add_number_blocks(std::vector<text_block>& blocks, std::string_view keyword, const float (*values)[n],
                       std::size_t count, std::size_t numbers)
{
    for (std::size_t begin = 0; begin < count; begin += block_lines) {
        const std::size_t end = std::min(count, begin + block_lines);
        blocks.push_back({(end - begin) * (eol.size() + keyword.size() + numbers * 10),
                          [=](text_appender& out) { add_number_lines(out, keyword, values, numbers, begin, end); }});
    }
}

// The name on each part's "g" line, in table order: the part's own name the first time it comes,
// then that name with ".001", ".002", ... (the first that no part is called and no "g" line took
// yet). So every "g" line names a group of its own, and readers that split a file at "g" lines,
// or gather the faces of one group name, keep objects of one name apart.
std::vector<std::string> group_line_names(const obj_model& model)
{
    std::unordered_set<std::string_view> names;
    for (const obj_part& part : model.parts)
        names.insert(part.group);
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string_view, unsigned> last_suffix;
    std::vector<std::string> out;
    out.reserve(model.parts.size());
    for (const obj_part& part : model.parts) {
        if (taken.insert(part.group).second) {
            out.push_back(part.group);
            continue;
        }
        unsigned& suffix = last_suffix[part.group];
        std::string name;
        do
            name = fmt::format("{}.{:03}", part.group, ++suffix);
        while (names.count(name) || !taken.insert(name).second);
        out.push_back(std::move(name));
    }
    return out;
}

// The OBJ text of model cut into blocks, in file order.
std::vector<text_block> obj_text_blocks(const obj_model& model, unsigned texcoord_numbers)
{
    static_assert(sizeof(vmath::t_vec3) == 3 * sizeof(float) && sizeof(model.texcoords[0]) == 3 * sizeof(float));
    std::vector<text_block> blocks;
    blocks.push_back({0, [&model](text_appender& out) {
                          out.add("# tarvane obj exporter");
                          if (!model.material_library.empty())
                              out.add(fmt::format("{}mtllib {}", eol, model.material_library));
                      }});
    add_number_blocks(blocks, "v", reinterpret_cast<const float(*)[3]>(model.positions.data()),
                      model.positions.size(), 3);
    add_number_blocks(blocks, "vt", reinterpret_cast<const float(*)[3]>(model.texcoords.data()),
                      model.texcoords.size(), texcoord_numbers == 3 ? 3 : 2);
    add_number_blocks(blocks, "vn", reinterpret_cast<const float(*)[3]>(model.normals.data()),
                      model.normals.size(), 3);

    // Face blocks gather runs of a part's polygons (and the group, object and material lines
    // before them) up to block_lines lines, so that small parts share a block and large ones are
    // cut.
    struct face_run {
        std::string head;
        const obj_part* part;
        face_run_start start;
        std::size_t end;
    };
    std::vector<face_run> runs;
    std::size_t run_lines = 0, run_bytes = 0;
    auto end_block = [&] {
        if (runs.empty())
            return;
        blocks.push_back({run_bytes, [runs = std::move(runs)](text_appender& out) {
                              for (const face_run& run : runs) {
                                  out.add(run.head);
                                  add_face_lines(out, *run.part, run.start, run.end);
                              }
                          }});
        runs.clear();
        run_lines = run_bytes = 0;
    };
    // Every part under an "o" line and a "g" line of its own: the "o" line gives its name, for the
    // readers that take objects from "o" lines only. The "g" line comes second, for the readers that
    // start an object at either line and hang the faces on the later one: Assimp takes an "o" name
    // only up to its first blank, a "g" name whole.
    const std::vector<std::string> group_names = group_line_names(model);
    std::size_t part_number = 0;
    for (const obj_part& part : model.parts) {
        std::string head = fmt::format("{0}o {1}{0}g {2}", eol, part.group, group_names[part_number++]);
        if (!part.material.empty())
            head += fmt::format("{}usemtl {}", eol, part.material);
        // Each run starts where the one before it stopped, in the smoothing group it left.
        face_run_start start{0, 0, -1};
        const std::size_t count = part.polygons.size();
        do {
            const std::size_t end = std::min(count, start.polygon + (block_lines - run_lines));
            runs.push_back({std::move(head), &part, start, end});
            head.clear();
            run_lines += end - start.polygon + 1;
            run_bytes += runs.back().head.size() + (end - start.polygon) * 8;
            for (; start.polygon < end; ++start.polygon) {
                const exchange_polygon& poly = part.polygons[start.polygon];
                start.corner += poly.vertex_count;
                run_bytes += poly.vertex_count * 24;
                if (is_face(poly))
                    start.smoothing = poly.smoothing_group;
            }
            if (run_lines >= block_lines)
                end_block();
        } while (start.polygon < count);
    }
    end_block();
    blocks.push_back({0, [](text_appender& out) { out.add(eol); }});
    return blocks;
}

} // namespace

bool write_obj_text(const obj_model& model, unsigned texcoord_numbers, unsigned threads,
                    const std::function<bool(std::string_view)>& sink)
{
    const std::vector<text_block> blocks = obj_text_blocks(model, texcoord_numbers);
    return utils::write_blocks_in_order(
        blocks.size(), threads,
        [&](std::size_t i, std::string& text) {
            text_appender out(text, blocks[i].size_hint);
            blocks[i].make(out);
        },
        sink);
}

} // namespace kelvor3
