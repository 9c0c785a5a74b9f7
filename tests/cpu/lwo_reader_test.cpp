/*
 * Tests the LightWave object reader by building files from bytes, writing them to a temporary
 * folder and reading every record back. read_back drives the reader's module-level open, next and
 * close calls, runs the shared record check on each record, and copies it into a layer_copy so the
 * assertions can run after close. load adds the temporary file around read_back, and most tests
 * compare the copied layers with values traced from the input. The traces show that z is negated,
 * corners are reversed, and missing data gets defaults. The error test instead goes through
 * pick_mesh_reader and compares the reason text after open with the expected one.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/formats/lwo_reader.hpp"
#include "support/record_checks.hpp"
#include "support/lwo_builder.hpp"
#include "support/temp_dir.hpp"

using namespace lwo_builder;

namespace {

// An owned copy of one record, so that tests can look at every layer after the reader closed.
struct layer_copy
{
    std::string name;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint32_t> position_indices;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint32_t> uv_indices;
    // True when the record had no per-corner UV index array; uv_indices then stays empty rather
    // than holding zeros.
    bool uv_indices_null = true;
    // Set in read_back only when the normal pointer, normal count and normal index pointer are all
    // empty; a record with any one of them set counts as having normals.
    bool normals_null = true;
    bool ao_null = true;
    std::vector<std::uint32_t> corner_counts;
    // One entry per delivered polygon, copied from its smoothing_group; the tests expect 1 where
    // no SMGP tag names the polygon.
    std::vector<std::int32_t> smoothing;
    std::array<float, 3> translation{};
    // Copied in x, y, z, w order; a layer without a pivot is expected to carry {0, 0, 0, 1}.
    std::array<float, 4> rotation{};
    std::string texture;
};


// Runs on every record before it is copied, so a malformed record fails the test even in cases
// that check only the layer count.
void expect_sound(const kelvor3::exchange_mesh& m) { test_support::expect_reader_record(m); }

std::vector<layer_copy> read_back(const std::string& path)
{
    std::vector<layer_copy> out;
    // The result of open is not checked here: a file that cannot be read makes the first next
    // return null, and the caller gets an empty vector.
    kelvor3::lwo_reader_open(path.c_str());
    // Each record is copied field by field before next is called again, so nothing from it is used
    // after the reader moves on or closes.
    while (const kelvor3::exchange_mesh* m = kelvor3::lwo_reader_next()) {
        expect_sound(*m);
        layer_copy c;
        c.name = m->name;
        c.texture = m->texture;
        for (std::uint32_t i = 0; i < m->position_count; ++i)
            c.positions.push_back({m->positions[i].x, m->positions[i].y, m->positions[i].z});
        // position_indices holds corner_count entries, one per corner of every delivered polygon
        // taken in order; corner_counts says where each polygon's corners end.
        c.position_indices.assign(m->position_indices, m->position_indices + m->corner_count);
        for (std::uint32_t i = 0; i < m->uv_count; ++i)
            c.uvs.push_back({m->uvs[i][0], m->uvs[i][1]});
        c.uv_indices_null = m->uv_indices == nullptr;
        // When present, uv_indices has the same corner_count length as position_indices, so index
        // k of both describes the same corner.
        if (m->uv_indices)
            c.uv_indices.assign(m->uv_indices, m->uv_indices + m->corner_count);
        // normals_null and ao_null each require all three of count, values and indices to be
        // absent together.
        c.normals_null = m->normals == nullptr && m->normal_count == 0 && m->normal_indices == nullptr;
        c.ao_null = m->ao == nullptr && m->ao_count == 0 && m->ao_indices == nullptr;
        for (std::uint32_t i = 0; i < m->polygon_count; ++i) {
            c.corner_counts.push_back(m->polygons[i].vertex_count);
            c.smoothing.push_back(m->polygons[i].smoothing_group);
        }
        c.translation = {m->transform.translation.x, m->transform.translation.y, m->transform.translation.z};
        c.rotation = {m->transform.rotation.x, m->transform.rotation.y, m->transform.rotation.z,
                      m->transform.rotation.w};
        out.push_back(std::move(c));
    }
    // A second next after the last record must still return null instead of starting over or
    // reading past the end.
    EXPECT_EQ(kelvor3::lwo_reader_next(), nullptr); // stays exhausted
    kelvor3::lwo_reader_close();
    return out;
}

// The temporary folder lives only for this call, so writing, reading and closing all happen while
// model.lwo exists.
std::vector<layer_copy> load(const bytes& file)
{
    test_support::temp_dir dir;
    std::string path = dir.file("model.lwo");
    write_file(path, file);
    return read_back(path);
}

// Shared by most tests; the reader turns them into {1,2,-3}, {4,5,-6}, {7,8,-9} because it negates
// z.
const std::vector<vec3> tri_points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

} // namespace

TEST(lwo_reader, triangle_negates_z_and_reverses_corners)
{
    // Polygon {0,1,2} reversed gives 2,1,0; in {0,1,5} point 5 clamps to 2, giving corners 0,1,2
    // and, reversed, 2,1,0 again.
    auto layers = load(form("LWO2", {pnts(tri_points), pols({{0, 1, 2}, {0, 1, 5}})}));
    ASSERT_EQ(layers.size(), 1u);
    const layer_copy& l = layers[0];
    // A file with no LAYR chunk still yields exactly one layer, with the name Unnamed and no
    // texture.
    EXPECT_EQ(l.name, "Unnamed");
    EXPECT_EQ(l.texture, "");
    EXPECT_EQ(l.positions, (std::vector<std::array<float, 3>>{{1, 2, -3}, {4, 5, -6}, {7, 8, -9}}));
    // The second polygon's corner at point 5 of a 3-point layer clamps to the last point.
    EXPECT_EQ(l.position_indices, (std::vector<std::uint32_t>{2, 1, 0, 2, 1, 0}));
    EXPECT_EQ(l.corner_counts, (std::vector<std::uint32_t>{3, 3}));
    // With no SMGP tag every polygon gets smoothing group 1.
    EXPECT_EQ(l.smoothing, (std::vector<std::int32_t>{1, 1}));
    EXPECT_TRUE(l.normals_null);
    EXPECT_TRUE(l.ao_null);
    EXPECT_TRUE(l.uvs.empty());
    EXPECT_TRUE(l.uv_indices_null);
    EXPECT_EQ(l.translation, (std::array<float, 3>{0, 0, 0}));
    // Without a pivot the translation is zero and the rotation is the identity with w = 1.
    EXPECT_EQ(l.rotation, (std::array<float, 4>{0, 0, 0, 1}));
}

TEST(lwo_reader, layers_come_in_file_order_with_pivot_and_name)
{
    auto layers = load(form("LWO2", {layr(0, {1, 2, 3}, "first"), pnts(tri_points), pols({{0, 1, 2}}),
                                     layr(1, {4, 5, 6}, ""), pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
                                     pols({{3, 2, 1, 0}})}));
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].name, "first");
    // The pivot's z is negated like point positions: layr pivot {1,2,3} becomes {1,2,-3}.
    EXPECT_EQ(layers[0].translation, (std::array<float, 3>{1, 2, -3}));
    EXPECT_EQ(layers[0].positions.size(), 3u);
    EXPECT_EQ(layers[1].name, "Unnamed"); // empty S0
    EXPECT_EQ(layers[1].translation, (std::array<float, 3>{4, 5, -6}));
    // The quad {3,2,1,0} reversed gives 0,1,2,3, so four-corner polygons pass through whole and
    // are not split.
    EXPECT_EQ(layers[1].position_indices, (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST(lwo_reader, odd_chunks_are_followed_by_their_pad_byte)
{
    bytes odd;
    // Three bytes make the unknown chunk odd-sized; unless the reader skips the pad byte after it,
    // the LAYR header is read one byte off and the name abc is lost.
    odd.u1(1).u1(2).u1(3);
    auto layers = load(form("LWO2", {chunk("ZZZZ", odd), layr(0, {0, 0, 0}, "abc"), pnts(tri_points),
                                     pols({{0, 1, 2}})}));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].name, "abc");
    EXPECT_EQ(layers[0].position_indices.size(), 3u);
}

// The form size only says where the chunks stop: after the first chunk that reaches it, which is
// read whole; what follows is never read. A surface ends at its first sub-chunk that reaches or
// passes its size, and the next chunk follows that sub-chunk.
TEST(lwo_reader, form_size_bounds_the_chunks)
{
    // Chunks that would fail the file if they were read: a tag for a surface that does not exist.
    const bytes failing_tag = ptag("SURF", {{0, 7}}), failing_tags = tags({"only"});
    // Reads the big-endian form size from bytes 4 to 7, adds delta, and writes it back, so the
    // declared size changes while the data stays the same.
    auto resized = [](bytes b, int delta) { // the form size changed by delta, the bytes kept
        std::uint32_t size = (std::uint32_t(b.data[4]) << 24) | (std::uint32_t(b.data[5]) << 16) |
                             (std::uint32_t(b.data[6]) << 8) | b.data[7];
        size = std::uint32_t(std::int64_t(size) + delta);
        for (int i = 0; i < 4; ++i)
            b.data[std::size_t(4 + i)] = std::uint8_t(size >> (24 - 8 * i));
        return b;
    };
    // Removes the last n bytes of data without touching the declared form size.
    auto cut = [](bytes b, std::size_t n) {
        b.data.resize(b.data.size() - n);
        return b;
    };
    const bytes triangle = form("LWO2", {pnts(tri_points), pols({{0, 1, 2}})});
    const bytes odd_last = form("LWO2", {pnts(tri_points), pols({{0, 1, 2}}), chunk("ZZZZ", bytes().u1(1).u1(2).u1(3))});
    bytes surface; // name, source, and a colour sub-chunk of 20 bytes from offset 10
    surface.s0("Default").s0("").raw(sub("COLR", bytes().f4(1).f4(1).f4(1).vx(0)));

    struct case_t
    {
        const char* what;
        bytes file;
        bool read;
    };
    // First case: the size claims 8 more bytes than the data holds, so the reader looks for
    // another chunk header at the end of the file and refuses it. In the fourth, the size is cut
    // by both failing chunks plus 2, so it ends 2 bytes inside POLS, which is still read whole,
    // and the failing chunks are never reached.
    const case_t cases[] = {
        {"larger than the data: the next chunk header is missing", resized(triangle, 8), false},
        {"ending where a chunk ends", bytes(triangle).raw(failing_tag).raw(failing_tags), true},
        {"ending inside the last chunk", resized(triangle, -4), true},
        {"ending inside a chunk that others follow",
         resized(form("LWO2", {pnts(tri_points), pols({{0, 1, 2}}), failing_tag, failing_tags}),
                 -int(failing_tag.size() + failing_tags.size()) - 2),
         true},
        {"odd last chunk whose pad byte the form size leaves out", resized(odd_last, -1), true},
        {"odd last chunk without its pad byte", cut(resized(odd_last, -1), 1), true},
        {"surface whose last sub-chunk passes its size",
         form("LWO2", {pnts(tri_points), chunk("SURF", surface, std::int64_t(surface.size()) - 4), pols({{0, 1, 2}})}),
         true},
    };
    for (const case_t& c : cases) {
        auto layers = load(c.file);
        EXPECT_EQ(layers.size(), c.read ? 1u : 0u) << c.what;
        if (c.read && layers.size() == 1) {
            // Every case that reads gives the one triangle {0,1,2} with its corners reversed.
            EXPECT_EQ(layers[0].position_indices, (std::vector<std::uint32_t>{2, 1, 0})) << c.what;
        }
    }
}

// A file that cannot be read says why through the reader's error channel; a damaged chunk is
// named with its offset. A file that reads has no reason.
TEST(lwo_reader, damaged_chunks_are_named_with_their_offset)
{
    bytes short_pols;
    short_pols.id4("FACE").u2(4).u2(0).u2(1).u2(2); // announces 4 corners, holds 3
    bytes not_form = form("LWO2", {pnts(tri_points)});
    // Changing the first byte of FORM makes the header check fail before any chunk is read.
    not_form.data[0] = 'X';
    const bytes points = pnts(tri_points); // 44 bytes from offset 12: the next chunk is at 56

    struct case_t
    {
        const char* what;
        bytes file;
        std::string reason;
    };
    // 0xFFFFFFF0 appears in the reason as 4294967280. Unprintable ID bytes and the quote character
    // are written as \x with two hex digits, as in the second case.
    const case_t cases[] = {
        {"size past the end of the file", form("LWO2", {points, chunk("ZZZZ", bytes().u4(0), 0xFFFFFFF0)}),
         "chunk \"ZZZZ\" at offset 56 declares 4294967280 bytes; the file holds 4 after its header"},
        {"unprintable ID", form("LWO2", {points, chunk("\x01Z\"Z", bytes().u4(0), 9)}),
         "chunk \"\\x01Z\\x22Z\" at offset 56 declares 9 bytes; the file holds 4 after its header"},
        {"polygon cut short", form("LWO2", {points, chunk("POLS", short_pols)}), "chunk \"POLS\" at offset 56 is damaged"},
        {"form size past the data", [&] { bytes b = form("LWO2", {points}); b.data[7] += 8; return b; }(),
         "the file ends inside the chunk header at offset 56"},
        {"not FORM", not_form, "not a LightWave object file (no \"FORM\" header)"},
        {"other form type", form("LWO3", {points}), "the form type \"LWO3\" is neither \"LWO2\" nor \"LWOB\""},
        {"unknown surface", form("LWO2", {tags({"only"}), points, pols({{0, 1, 2}}), ptag("SURF", {{0, 1}})}),
         "a polygon names a surface tag the file does not have"},
        {"sound file", form("LWO2", {points, pols({{0, 1, 2}})}), ""},
    };
    test_support::temp_dir dir;
    const std::string path = dir.file("model.lwo");
    const kelvor3::mesh_reader reader = kelvor3::pick_mesh_reader(path);
    // The error channel is optional in mesh_reader; this test needs it, so it stops here when the
    // reader for this path has none.
    ASSERT_NE(reader.error, nullptr);
    for (const case_t& c : cases) {
        write_file(path, c.file);
        reader.open(path.c_str());
        // The reason is read right after open, before any next call, so open itself has to find
        // these faults.
        EXPECT_EQ(reader.error(), c.reason) << c.what;
        // next gives a record exactly when there is no reason, which ties the error text to the
        // record stream.
        EXPECT_EQ(reader.next() != nullptr, c.reason.empty()) << c.what;
        reader.close();
        // After close the reason is empty again, so no reason carries over into the next open.
        EXPECT_STREQ(reader.error(), "") << c.what; // no state, no reason
    }
    reader.open(dir.file("missing.lwo").c_str());
    // The system's own text for the failed open follows the fixed prefix.
    EXPECT_EQ(std::string(reader.error()), "the file cannot be read: No such file or directory");
    reader.close();
}

TEST(lwo_reader, smoothing_groups_and_dropped_two_corner_polygons)
{
    // Polygons 0 and 1 have two corners: dropped, yet polygon 2 keeps its number for tags and
    // per-polygon maps.
    auto layers = load(form(
        "LWO2", {pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), pols({{0, 1}, {1, 2}, {0, 1, 2}, {1, 3, 2}}),
                 ptag("SMGP", {{2, 5}}),
                 vmap("TXUV", 2, "uv", {{0, {0.0f, 0.0f}}, {1, {1.0f, 0.0f}}, {2, {0.0f, 1.0f}}}),
                 vmad("TXUV", 2, "uv", {{1, 2, {0.5f, 0.5f}}})}));
    ASSERT_EQ(layers.size(), 1u);
    const layer_copy& l = layers[0];
    // Polygons 0 and 1 have two corners each and are dropped, so only polygons 2 and 3 arrive,
    // with three corners each.
    EXPECT_EQ(l.corner_counts, (std::vector<std::uint32_t>{3, 3}));
    // Polygon 2 carries SMGP value 5 and comes out as 6, one more than the tag value; polygon 3
    // has no tag and keeps the default 1.
    EXPECT_EQ(l.smoothing, (std::vector<std::int32_t>{6, 1}));
    // Three VMAP entries and then the one VMAD entry, so the VMAD value sits at index 3.
    ASSERT_EQ(l.uvs.size(), 4u);
    // Polygon 2, corners reversed: points 2, 1, 0 -> 2, VMAD entry (3), 0.
    // Polygon 3: points 2, 3, 1 -> 2, no entry (0), 1.
    EXPECT_EQ(l.uv_indices, (std::vector<std::uint32_t>{2, 3, 0, 2, 0, 1}));
}

TEST(lwo_reader, per_polygon_entries_win_over_per_point_ones)
{
    auto layers = load(form(
        "LWO2", {pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 5, 0}}),
                 pols({{0, 1, 2}, {2, 1, 7}}),
                 vmap("TXUV", 2, "uv", {{0, {0.1f, 0.2f}}, {1, {0.3f, 0.4f}}}),
                 vmad("TXUV", 2, "uv", {{1, 0, {0.9f, 0.8f}}})}));
    ASSERT_EQ(layers.size(), 1u);
    const layer_copy& l = layers[0];
    // Per-point values come first in chunk order and the per-polygon value follows them, so the
    // VMAD entry is at index 2.
    EXPECT_EQ(l.uvs, (std::vector<std::array<float, 2>>{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.9f, 0.8f}}));
    // Polygon 0 reversed: points 2 (none, 0), 1 (VMAD, 2), 0 (0).
    // Polygon 1 reversed: points 7 (none, 0), 1 (VMAP, 1), 2 (none, 0).
    EXPECT_EQ(l.uv_indices, (std::vector<std::uint32_t>{0, 2, 0, 0, 1, 0}));
}

TEST(lwo_reader, maps_of_other_types_or_dimensions_add_no_uvs)
{
    // None of these maps is a two-dimensional TXUV map, so the layer gets neither UV values nor an
    // index array.
    auto layers = load(form("LWO2", {pnts(tri_points), pols({{0, 1, 2}}),
                                     vmap("TXUV", 3, "uvw", {{0, {1, 2, 3}}}),
                                     vmap("WGHT", 1, "weight", {{1, {0.5f}}}),
                                     vmad("RGB ", 3, "col", {{0, 0, {1, 1, 1}}})}));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_TRUE(layers[0].uvs.empty());
    EXPECT_TRUE(layers[0].uv_indices_null);

    // Start offsets count only the kept maps: a later TXUV map still starts at 0.
    layers = load(form("LWO2", {pnts(tri_points), pols({{0, 1, 2}}), vmap("WGHT", 1, "w", {{0, {1}}}),
                                vmap("TXUV", 2, "uv", {{2, {0.5f, 0.25f}}})}));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].uvs.size(), 1u);
    // The only UV value belongs to point 2 and is at index 0; points 1 and 0 have no entry and
    // also map to 0, giving 0,0,0 after reversal.
    EXPECT_EQ(layers[0].uv_indices, (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST(lwo_reader, four_byte_index_form)
{
    // 300 points, so index 258 is inside the layer and is not clamped.
    std::vector<vec3> points(300, vec3{0, 0, 0});
    points[258] = {7, 7, 7};
    bytes body;
    body.id4("FACE").u2(3);
    body.u1(0xFF).u1(0x00).u1(0x01).u1(0x02); // 258, long form
    // As two bytes, 0x01 0x02 gives 258; the long form above starts with 0xFF and keeps the value
    // in the three bytes after it.
    body.u1(0x01).u1(0x02);                   // 258, short form
    body.vx(0);
    auto layers = load(form("LWO2", {pnts(points), chunk("POLS", body)}));
    ASSERT_EQ(layers.size(), 1u);
    // The corners 258, 258, 0 reversed give 0, 258, 258.
    EXPECT_EQ(layers[0].position_indices, (std::vector<std::uint32_t>{0, 258, 258}));
}

TEST(lwo_reader, surface_tags_must_name_a_tag)
{
    auto tagged = [](std::uint32_t value) {
        return form("LWO2", {tags({"a", "b"}), pnts(tri_points), pols({{0, 1, 2}}), ptag("SURF", {{0, value}})});
    };
    EXPECT_EQ(load(tagged(1)).size(), 1u);
    // With the tags a and b, value 1 is accepted and value 2 refuses the whole file.
    EXPECT_TRUE(load(tagged(2)).empty()); // equal to the tag count
    // Without tags surface values are not tested.
    EXPECT_EQ(load(form("LWO2", {pnts(tri_points), pols({{0, 1, 2}}), ptag("SURF", {{0, 9}})})).size(), 1u);
    // The tag offset: values of a later PTAG are counted from the latest TAGS chunk.
    EXPECT_TRUE(load(form("LWO2", {tags({"a"}), tags({"b"}), pnts(tri_points), pols({{0, 1, 2}}),
                                   ptag("SURF", {{0, 1}})}))
                    .empty());
}

TEST(lwo_reader, lwob_polygons_and_detail_counts)
{
    auto file = [](std::vector<std::string> names) {
        bytes srfs;
        for (auto& n : names)
            srfs.s0(n);
        return form("LWOB", {chunk("SRFS", srfs), pnts(tri_points),
                             pols_lwob({{{0, 1, 2}, 1}, {{2, 1, 0}, -2}, {{0, 2, 1}, 2}})});
    };
    // Surface number -2 has a detail count that is skipped, and names tag index 1.
    auto layers = load(file({"one", "two"}));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].name, "Unnamed");
    EXPECT_EQ(layers[0].position_indices, (std::vector<std::uint32_t>{2, 1, 0, 0, 1, 2, 1, 2, 0}));
    EXPECT_EQ(layers[0].positions[0], (std::array<float, 3>{1, 2, -3}));
    // With only one surface name, tag index 1 is out of range and the file gives no layer.
    EXPECT_TRUE(load(file({"one"})).empty()); // tag index 1 with a single tag
}

// SURF, ENVL, CLIP and BBOX give nothing to the record, yet each is parsed, and a damaged one
// refuses the file.
TEST(lwo_reader, dropped_chunks_are_checked)
{
    bytes colr;
    colr.f4(1).f4(1).f4(1).vx(0);
    bytes imap_header;
    imap_header.s0("\x80").raw(sub("CHAN", bytes().id4("COLR"))).raw(sub("ENAB", bytes().u2(1)));
    bytes tmap;
    tmap.raw(sub("CNTR", bytes().f4(0).f4(0).f4(0).vx(0))).raw(sub("CSYS", bytes().u2(0)));
    bytes blok;
    blok.id4("IMAP").u2(std::uint16_t(imap_header.size())).raw(imap_header).raw(sub("TMAP", tmap)).raw(
        sub("PROJ", bytes().u2(5)));
    bytes surf_ok;
    surf_ok.s0("Default").s0("").raw(sub("COLR", colr)).raw(sub("BLOK", blok)).raw(sub("LINE", bytes().u2(1)));
    bytes surf_short; // a colour without its envelope index
    surf_short.s0("Default").s0("").raw(sub("COLR", bytes().f4(1).f4(1).f4(1)));
    bytes surf_past; // a sub-chunk whose size passes the end of the chunk
    // DIFF declares 40 bytes but only 4 for the float and 1 for the index follow before the chunk
    // ends.
    surf_past.s0("Default").s0("").id4("DIFF").u2(40).f4(1).vx(0);
    bytes envl_ok;
    envl_ok.vx(1).raw(sub("TYPE", bytes().u2(0))).raw(sub("KEY ", bytes().f4(0).f4(1))).raw(
        sub("SPAN", bytes().id4("TCB ").f4(0).f4(0).f4(0)));
    bytes envl_span_first;
    envl_span_first.vx(1).raw(sub("SPAN", bytes().id4("TCB ").f4(0).f4(0).f4(0)));
    bytes clip_ok;
    clip_ok.u4(1).raw(sub("STIL", bytes().s0("images/ao.png"))).raw(sub("NEGA", bytes().u2(0)));
    bytes clip_unterminated;
    // The four bytes of the name are not followed by a 0 byte before the sub-chunk ends.
    clip_unterminated.u4(1).raw(sub("STIL", bytes().id4("abcd")));

    struct case_t
    {
        const char* what;
        bytes chunk_bytes;
        bool accepted;
    };
    const case_t cases[] = {
        {"surface with a texture block", chunk("SURF", surf_ok), true},
        {"surface with a short colour", chunk("SURF", surf_short), false},
        {"sub-chunk past its chunk", chunk("SURF", surf_past), false},
        {"envelope", chunk("ENVL", envl_ok), true},
        {"span before any key", chunk("ENVL", envl_span_first), false},
        {"still image clip", chunk("CLIP", clip_ok), true},
        {"clip name without its 0 byte", chunk("CLIP", clip_unterminated), false},
        {"bounding box", chunk("BBOX", bytes().f4(0).f4(0).f4(0).f4(1).f4(1).f4(1)), true},
        {"short bounding box", chunk("BBOX", bytes().f4(0).f4(0)), false},
    };
    for (const case_t& c : cases) {
        // Each case adds one chunk after a sound triangle, so the layer count shows only whether
        // that chunk was accepted.
        auto layers = load(form("LWO2", {pnts(tri_points), pols({{0, 1, 2}}), c.chunk_bytes}));
        EXPECT_EQ(layers.size(), c.accepted ? 1u : 0u) << c.what;
    }
}

// Items that run past the data they belong to, sizes past the end of the file, and tags naming
// polygons that do not exist: the file is refused (or the entry skipped) and nothing is read
// outside the chunk.
TEST(lwo_reader, malformed_chunks)
{
    bytes short_pols;
    short_pols.id4("FACE").u2(4).u2(0).u2(1).u2(2); // announces 4 corners, holds 3
    bytes short_vmad;
    // The VMAD entry has its point and polygon index and one float, but the second float of the
    // two-dimensional value is missing.
    short_vmad.id4("TXUV").u2(2).s0("uv").vx(0).vx(0).f4(0.5f); // v missing
    bytes tags_unterminated;
    tags_unterminated.id4("abcd");
    bytes vx_cut;
    // 0xFF starts a four-byte index, but only one more byte follows.
    vx_cut.id4("FACE").u2(1).u1(0xFF).u1(0x00); // a long index cut short

    struct case_t
    {
        const char* what;
        bytes file;
        std::size_t layers;
    };
    const case_t cases[] = {
        {"short POLS", form("LWO2", {pnts(tri_points), chunk("POLS", short_pols)}), 0},
        {"cut VMAD", form("LWO2", {pnts(tri_points), pols({{0, 1, 2}}), chunk("VMAD", short_vmad)}), 0},
        {"TAGS without its 0 byte", form("LWO2", {chunk("TAGS", tags_unterminated), pnts(tri_points)}), 0},
        {"cut long index", form("LWO2", {pnts(tri_points), chunk("POLS", vx_cut)}), 0},
        {"empty VMAP", form("LWO2", {pnts(tri_points), chunk("VMAP", bytes())}), 0},
        {"chunk size past the file", form("LWO2", {pnts(tri_points), chunk("ZZZZ", bytes().u4(0), 0xFFFFFFF0)}), 0},
        {"points chunk past the file", form("LWO2", {chunk("PNTS", bytes().f4(1), 0xFFFFFFFF)}), 0},
        {"tag for a missing polygon", form("LWO2", {pnts(tri_points), pols({{0, 1, 2}}), ptag("SMGP", {{9, 1}})}), 1},
        {"not FORM", [] { bytes b = form("LWO2", {pnts(tri_points)}); b.data[0] = 'X'; return b; }(), 0},
        {"other form type", form("LWO3", {pnts(tri_points), pols({{0, 1, 2}})}), 0},
        {"header only", form("LWO2", {}), 0},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(load(c.file).size(), c.layers) << c.what;
}

TEST(lwo_reader, layer_without_points_is_delivered_empty)
{
    // The first layer has polygons but no PNTS; the file is not refused, and that layer comes out
    // with no points, corners or polygons.
    auto layers = load(form("LWO2", {layr(0, {0, 0, 0}, "empty"), pols({{0, 1, 2}}), layr(1, {0, 0, 0}, "full"),
                                     pnts(tri_points), pols({{0, 1, 2}})}));
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].name, "empty");
    EXPECT_TRUE(layers[0].positions.empty());
    EXPECT_TRUE(layers[0].position_indices.empty());
    EXPECT_TRUE(layers[0].corner_counts.empty());
    // The second layer is unaffected by the empty one before it.
    EXPECT_EQ(layers[1].position_indices.size(), 3u);
}

TEST(lwo_reader, module_state_lifecycle)
{
    test_support::temp_dir dir;
    std::string first = dir.file("first.lwo"), second = dir.file("second.lwo");
    write_file(first, form("LWO2", {layr(0, {0, 0, 0}, "one"), pnts(tri_points), pols({{0, 1, 2}})}));
    write_file(second, form("LWO2", {layr(0, {0, 0, 0}, "two"), pnts(tri_points), pols({{0, 1, 2}})}));

    // close without an open must do nothing, and next afterwards returns null.
    kelvor3::lwo_reader_close(); // never opened: nothing happens
    EXPECT_EQ(kelvor3::lwo_reader_next(), nullptr);

    kelvor3::lwo_reader_open(first.c_str());
    // A second open without a close starts over with the new file, so the first file's layer never
    // appears.
    kelvor3::lwo_reader_open(second.c_str()); // starts over from the second file
    const kelvor3::exchange_mesh* m = kelvor3::lwo_reader_next();
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "two");
    EXPECT_EQ(kelvor3::lwo_reader_next(), nullptr);
    kelvor3::lwo_reader_close();
    // After close, next stays null until the next open.
    EXPECT_EQ(kelvor3::lwo_reader_next(), nullptr);

    kelvor3::lwo_reader_open(dir.file("missing.lwo").c_str());
    // A file that cannot be opened gives no records, and close still has to be called.
    EXPECT_EQ(kelvor3::lwo_reader_next(), nullptr);
    kelvor3::lwo_reader_close();
}

// Every prefix of a small but complete file loads without a crash or a sanitizer report, and any
// record it yields passes the record check.
TEST(lwo_reader, every_truncation_is_safe)
{
    bytes surf;
    surf.s0("Default").s0("").raw(sub("COLR", bytes().f4(1).f4(1).f4(1).vx(0)));
    // The file holds one instance of most chunk kinds the reader handles, so a prefix can end
    // inside each of them.
    bytes full = form("LWO2", {tags({"Default"}), layr(0, {1, 2, 3}, "body"),
                               pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}),
                               pols({{0, 1, 2}, {1, 3, 2}}), ptag("SURF", {{0, 0}, {1, 0}}),
                               ptag("SMGP", {{1, 3}}), vmap("TXUV", 2, "uv", {{0, {0, 0}}, {1, {1, 0}}, {2, {0, 1}}}),
                               vmad("TXUV", 2, "uv", {{1, 1, {0.5f, 0.5f}}}), chunk("SURF", surf)});
    // The full file must read first, or the prefixes below would prove nothing.
    ASSERT_EQ(load(full).size(), 1u);
    test_support::temp_dir dir;
    std::string path = dir.file("cut.lwo");
    // Every length from 0 up to one byte short of the whole file; each prefix goes through the
    // record check in read_back.
    for (std::size_t n = 0; n < full.size(); ++n) {
        bytes cut;
        cut.data.assign(full.data.begin(), full.data.begin() + std::ptrdiff_t(n));
        write_file(path, cut);
        auto layers = read_back(path);
        EXPECT_TRUE(layers.empty()) << "length " << n; // the form size always passes a prefix
    }
}
