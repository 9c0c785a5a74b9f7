#include "kelvor3/formats/lwo_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvor3 {
namespace {

// ---------------------------------------------------------------------------------------------
// Byte items. The whole file is held in memory; every parse step reads through an lwo_bytes
// window that ends where the chunk (or sub-chunk) it belongs to ends, so no item can be read
// from the bytes of a neighbour. All size arithmetic is 64-bit.

constexpr std::uint32_t make_id(const char (&s)[5])
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

constexpr std::uint64_t make_even(std::uint64_t size) { return size + (size & 1); }

struct lwo_bytes {
    const std::uint8_t* data = nullptr; // start of the file
    std::uint64_t pos = 0;              // next byte to read (file offset)
    std::uint64_t end = 0;              // first byte the window does not cover
    std::uint64_t data_end = 0;         // the file's size: no window reaches past it
    std::int64_t count = 0;             // bytes read since the last reset
    bool failed = false;                // a read could not be completed; every later read yields 0

    std::uint64_t left() const { return end - pos; }

    // Hands out n bytes, or null (and the sticky failure) when fewer are left.
    const std::uint8_t* take(std::uint64_t n)
    {
        if (failed || n > left()) {
            failed = true;
            return nullptr;
        }
        const std::uint8_t* p = data + pos;
        pos += n;
        count += std::int64_t(n);
        return p;
    }

    std::uint8_t u1()
    {
        const std::uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    std::uint16_t u2()
    {
        const std::uint8_t* p = take(2);
        return p ? std::uint16_t((p[0] << 8) | p[1]) : 0;
    }
    std::uint32_t u4()
    {
        const std::uint8_t* p = take(4);
        return p ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
                       std::uint32_t(p[3])
                 : 0;
    }
    std::uint32_t id4() { return u4(); }
    float f4()
    {
        std::uint32_t bits = u4();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Index of 2 bytes, or of 4 when the first byte is 0xFF (its other three bytes the value).
    std::uint32_t vx()
    {
        if (failed || left() < 2) {
            failed = true;
            return 0;
        }
        if (data[pos] != 0xFF)
            return u2();
        const std::uint8_t* p = take(4);
        return p ? (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]) : 0;
    }
    // Zero-terminated string padded to an even length. Returns false when the window ends before
    // the terminator or its pad byte; out (when given) receives the characters.
    bool s0(std::string* out = nullptr)
    {
        if (failed)
            return false;
        const void* zero = std::memchr(data + pos, 0, std::size_t(left()));
        if (!zero) {
            failed = true;
            return false;
        }
        std::uint64_t length = std::uint64_t(static_cast<const std::uint8_t*>(zero) - (data + pos));
        const std::uint8_t* p = take(make_even(length + 1));
        if (!p)
            return false;
        if (out)
            out->assign(reinterpret_cast<const char*>(p), std::size_t(length));
        return true;
    }
    void skip_rest()
    {
        count += std::int64_t(left());
        pos = end;
    }
    // A window over the next n bytes (n must not exceed left()); this window moves past them.
    lwo_bytes window(std::uint64_t n)
    {
        lwo_bytes w{data, pos, pos + n, data_end, 0, false};
        pos += n;
        count += std::int64_t(n);
        return w;
    }
    // Whether a chunk or sub-chunk of this (odd) size, made even, fits in the window: its pad
    // byte may be all that is missing where the window ends with the file.
    bool holds(std::uint64_t size, std::uint64_t even) const
    {
        return even <= left() || (size <= left() && end == data_end);
    }
};

// ---------------------------------------------------------------------------------------------
// Parsed object. Only what the records need is kept; surfaces, envelopes, clips and vertex maps
// other than two-dimensional "TXUV" maps are checked and dropped.

struct lwo_polygon {
    std::uint64_t first_corner = 0;  // into lwo_layer::corners
    std::uint32_t corner_count = 0;
    std::int64_t surface = 0;        // surface tag index
    std::uint64_t smoothing = 0;     // smoothing-group value
};

struct lwo_vertex_map {
    bool per_polygon = false;          // "VMAD"
    std::vector<std::uint32_t> points; // per entry
    std::vector<std::uint32_t> polys;  // per entry, per-polygon maps only
    std::vector<float> uvs;            // two per entry
};

struct lwo_layer {
    std::string name;
    bool has_name = false;
    float pivot[3] = {0, 0, 0};
    std::vector<vmath::t_vec3> points;
    std::uint64_t point_offset = 0;
    std::vector<lwo_polygon> polygons;
    std::vector<std::uint32_t> corners; // point index per corner, polygons back to back
    std::uint64_t polygon_offset = 0;
    std::vector<lwo_vertex_map> uv_maps; // "TXUV" maps of dimension 2, in file order
};

struct lwo_object {
    std::vector<lwo_layer> layers;
    std::uint64_t layer_count = 0;
    std::vector<std::string> tags;
    std::uint64_t tag_offset = 0;
};

constexpr std::uint32_t id_form = make_id("FORM");
constexpr std::uint32_t id_lwo2 = make_id("LWO2");
constexpr std::uint32_t id_lwob = make_id("LWOB");
constexpr std::uint32_t id_txuv = make_id("TXUV");

std::uint32_t clamp_u32(std::uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(v); }

// ---------------------------------------------------------------------------------------------
// Sub-chunks (ID4, U2 size, data) of the dropped chunks. Every sub-chunk must lie within its
// parent; a recognised one must hold its layout; the rest of it is skipped. A surface ends at
// the first sub-chunk that reaches or passes its size (until_passed): that last one may reach
// past it into the file, and the parent then ends where it does.

template <class Handler>
bool walk_subchunks(lwo_bytes& parent, Handler&& handle, bool until_passed = false)
{
    const std::uint64_t declared_end = parent.end;
    if (until_passed)
        parent.end = parent.data_end;
    while (parent.pos < declared_end) {
        parent.count = 0;
        std::uint32_t id = parent.id4();
        std::uint64_t size = parent.u2();
        if (parent.failed || parent.count != 6 || !parent.holds(size, make_even(size)))
            return false;
        lwo_bytes sub = parent.window(std::min(make_even(size), parent.left()));
        if (!handle(id, sub) || sub.failed)
            return false;
    }
    parent.end = std::max(declared_end, parent.pos);
    return true;
}

// Layout readers: each reads one recognised layout from a sub-chunk window.
void f4_vx(lwo_bytes& b) { b.f4(); b.vx(); }
void vec12(lwo_bytes& b) { b.f4(); b.f4(); b.f4(); }
void vec12_vx(lwo_bytes& b) { vec12(b); b.vx(); }
void server_data(lwo_bytes& b) { b.s0(); b.u2(); b.skip_rest(); }

bool tmap_sub(std::uint32_t id, lwo_bytes& b)
{
    switch (id) {
    case make_id("CNTR"): case make_id("SIZE"): case make_id("ROTA"): vec12_vx(b); break;
    case make_id("FALL"): b.u2(); vec12_vx(b); break;
    case make_id("OREF"): b.s0(); break;
    case make_id("CSYS"): b.u2(); break;
    default: break;
    }
    return true;
}

bool block_header_sub(std::uint32_t id, lwo_bytes& b)
{
    switch (id) {
    case make_id("CHAN"): b.id4(); break;
    case make_id("OPAC"): b.u2(); f4_vx(b); break;
    case make_id("ENAB"): case make_id("NEGA"): case make_id("AXIS"): b.u2(); break;
    default: break;
    }
    return true;
}

bool texture_body_sub(std::uint32_t type, std::uint32_t id, lwo_bytes& b)
{
    if (id == make_id("TMAP"))
        return walk_subchunks(b, tmap_sub);
    if (type == make_id("IMAP")) {
        switch (id) {
        case make_id("PROJ"): case make_id("AXIS"): case make_id("PIXB"): b.u2(); break;
        case make_id("VMAP"): b.s0(); break;
        case make_id("IMAG"): b.vx(); break;
        case make_id("WRAP"): b.u2(); b.u2(); break;
        case make_id("WRPW"): case make_id("WRPH"): case make_id("TAMP"): f4_vx(b); break;
        case make_id("AAST"): b.u2(); b.f4(); break;
        case make_id("STCK"): b.f4(); b.f4(); break;
        default: break;
        }
    } else if (type == make_id("PROC")) {
        switch (id) {
        case make_id("AXIS"): b.u2(); break;
        case make_id("VALU"): b.f4(); while (b.left() >= 4) b.f4(); break;
        case make_id("FUNC"): b.s0(); b.skip_rest(); break;
        default: break;
        }
    } else { // "GRAD"
        switch (id) {
        case make_id("PNAM"): case make_id("INAM"): b.s0(); break;
        case make_id("GRST"): case make_id("GREN"): b.f4(); break;
        case make_id("GRPT"): b.u2(); break;
        case make_id("FKEY"): while (b.left() > 0 && !b.failed) { b.f4(); b.f4(); b.f4(); b.f4(); b.f4(); } break;
        case make_id("IKEY"): while (b.left() > 0 && !b.failed) b.u2(); break;
        default: break;
        }
    }
    return true;
}

// "BLOK": block type, U2 header size, the header (S0 ordinal and header sub-chunks), then the body.
bool surface_block(lwo_bytes& b)
{
    std::uint32_t type = b.id4();
    bool texture = type == make_id("IMAP") || type == make_id("PROC") || type == make_id("GRAD");
    bool shader = type == make_id("SHDR");
    if (b.failed)
        return false;
    if (!texture && !shader) {
        b.skip_rest();
        return true;
    }
    std::uint64_t header_size = make_even(b.u2());
    if (b.failed || header_size > b.left())
        return false;
    lwo_bytes header = b.window(header_size);
    if (!header.s0())
        return false;
    if (texture) {
        if (!walk_subchunks(header, block_header_sub))
            return false;
        return walk_subchunks(b, [type](std::uint32_t id, lwo_bytes& s) { return texture_body_sub(type, id, s); });
    }
    // Shader block: its header sub-chunks end at the first "ENAB".
    bool enabled = false;
    if (!walk_subchunks(header, [&enabled](std::uint32_t id, lwo_bytes& s) {
            if (enabled) {
                s.skip_rest();
                return true;
            }
            if (id == make_id("ENAB"))
                enabled = true;
            return block_header_sub(id, s);
        }))
        return false;
    return walk_subchunks(b, [](std::uint32_t id, lwo_bytes& s) {
        if (id == make_id("FUNC")) {
            s.s0();
            s.skip_rest();
        }
        return true;
    });
}

bool surface2_sub(std::uint32_t id, lwo_bytes& b)
{
    switch (id) {
    case make_id("COLR"): vec12_vx(b); break;
    case make_id("DIFF"): case make_id("LUMI"): case make_id("SPEC"): case make_id("REFL"):
    case make_id("TRAN"): case make_id("TRNL"): case make_id("GLOS"): case make_id("SHRP"):
    case make_id("BUMP"): case make_id("RIND"): case make_id("CLRH"): case make_id("CLRF"):
    case make_id("ADTR"): case make_id("GVAL"): f4_vx(b); break;
    case make_id("SMAN"): case make_id("RSAN"): case make_id("AVAL"): b.f4(); break;
    case make_id("ALPH"): b.u2(); b.f4(); break;
    case make_id("SIDE"): case make_id("RFOP"): case make_id("TROP"): b.u2(); break;
    case make_id("RIMG"): case make_id("TIMG"): b.vx(); break;
    case make_id("LINE"): {
        std::uint64_t size = b.left();
        if (size > 1) b.u2();
        if (size > 5) b.f4();
        if (size > 7) b.vx();
        break;
    }
    case make_id("BLOK"): return surface_block(b);
    default: break;
    }
    return true;
}

bool clip_sub(std::uint32_t id, lwo_bytes& b, bool first)
{
    if (first) {
        switch (id) {
        case make_id("STIL"): b.s0(); return true;
        case make_id("ISEQ"): b.u1(); b.u1(); b.u2(); b.u2(); b.u2(); b.u2(); b.s0(); b.s0(); return true;
        case make_id("ANIM"): b.s0(); server_data(b); return true;
        case make_id("XREF"): b.u4(); b.s0(); return true;
        case make_id("STCC"): b.u2(); b.u2(); b.s0(); return true;
        default: break;
        }
    }
    switch (id) {
    case make_id("TIME"): vec12(b); break;
    case make_id("CONT"): case make_id("BRIT"): case make_id("SATR"): case make_id("HUE "):
    case make_id("GAMM"): f4_vx(b); break;
    case make_id("NEGA"): b.u2(); break;
    case make_id("IFLT"): case make_id("PFLT"): server_data(b); break;
    default: break;
    }
    return true;
}

bool envelope_sub(std::uint32_t id, lwo_bytes& b, bool& have_key)
{
    switch (id) {
    case make_id("TYPE"): case make_id("PRE "): case make_id("POST"): b.u2(); break;
    case make_id("NAME"): b.s0(); break;
    case make_id("KEY "): b.f4(); b.f4(); have_key = true; break;
    case make_id("SPAN"):
        if (!have_key)
            return false;
        b.id4();
        while (b.left() >= 4) b.f4();
        break;
    case make_id("CHAN"): server_data(b); break;
    default: break;
    }
    return true;
}

// LWOB surfaces: texture parameters before any texture, and "SDAT" before any "SHDR", have
// nothing to apply to and are skipped.
bool surface1_sub(std::uint32_t id, lwo_bytes& b, bool& in_texture, bool& have_shader)
{
    switch (id) {
    case make_id("COLR"): case make_id("TCLR"):
        if (id == make_id("TCLR") && !in_texture) break;
        b.u1(); b.u1(); b.u1(); b.u1(); break;
    case make_id("FLAG"): case make_id("LUMI"): case make_id("DIFF"): case make_id("SPEC"):
    case make_id("GLOS"): case make_id("REFL"): case make_id("RFLT"): case make_id("TRAN"): b.u2(); break;
    case make_id("VLUM"): case make_id("VDIF"): case make_id("VSPC"): case make_id("SMAN"):
    case make_id("RSAN"): case make_id("RIND"): b.f4(); break;
    case make_id("RIMG"): b.s0(); break;
    case make_id("SHDR"): b.s0(); have_shader = true; break;
    case make_id("SDAT"): if (have_shader) b.skip_rest(); break;
    case make_id("BTEX"): case make_id("CTEX"): case make_id("DTEX"): case make_id("LTEX"):
    case make_id("RTEX"): case make_id("STEX"): case make_id("TTEX"): b.s0(); in_texture = true; break;
    case make_id("TFLG"): case make_id("TVAL"): if (in_texture) b.u2(); break;
    case make_id("TSIZ"): case make_id("TCTR"): case make_id("TFAL"): case make_id("TVEL"):
        if (in_texture) vec12(b);
        break;
    case make_id("TAMP"): case make_id("TAAS"): case make_id("TOPC"): case make_id("TFP0"): case make_id("TFP1"):
        if (in_texture) b.f4();
        break;
    case make_id("TIMG"): case make_id("TREF"): if (in_texture) b.s0(); break;
    default: break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Chunks. Each handler gets a window over the chunk's data (its size made even) and returns
// false to fail the file.

bool read_layer(lwo_object& obj, lwo_bytes& b)
{
    if (obj.layer_count > 0)
        obj.layers.emplace_back();
    ++obj.layer_count;
    lwo_layer& layer = obj.layers.back();
    b.u2(); // index
    b.u2(); // flags
    layer.pivot[0] = b.f4();
    layer.pivot[1] = b.f4();
    layer.pivot[2] = b.f4();
    std::string name;
    b.s0(&name);
    if (b.failed)
        return false;
    layer.has_name = !name.empty();
    layer.name = std::move(name);
    if (b.left() >= 2)
        b.u2(); // parent
    return true;
}

bool read_points(lwo_layer& layer, lwo_bytes& b)
{
    if (b.left() == 0)
        return true; // an empty chunk adds nothing and keeps the point offset
    std::uint64_t n = b.left() / 12;
    layer.point_offset = layer.points.size();
    layer.points.reserve(std::size_t(layer.points.size() + n));
    for (std::uint64_t i = 0; i < n; ++i) {
        float x = b.f4(), y = b.f4(), z = b.f4();
        layer.points.push_back(vmath::t_vec3{x, y, z});
    }
    return !b.failed;
}

bool add_polygon(lwo_layer& layer, std::uint32_t corners)
{
    lwo_polygon poly;
    poly.first_corner = layer.corners.size();
    poly.corner_count = corners;
    layer.polygons.push_back(poly);
    return true;
}

// LWO2 "POLS": ID4 type, then polygons back to back (U2 count word, one VX per corner). A polygon
// that announces more corners than the chunk holds fails the file.
bool read_polygons2(lwo_layer& layer, lwo_bytes& b)
{
    if (b.left() == 0)
        return true;
    b.id4();
    if (b.failed)
        return false;
    layer.polygon_offset = layer.polygons.size();
    while (b.left() > 0) {
        std::uint32_t n = b.u2() & 0x3FF;
        add_polygon(layer, n);
        for (std::uint32_t i = 0; i < n; ++i)
            layer.corners.push_back(clamp_u32(std::uint64_t(b.vx()) + layer.point_offset));
        if (b.failed)
            return false;
    }
    return true;
}

// LWOB "POLS": U2 count, U2 per corner, I2 surface; a negative surface is followed by a detail
// polygon count, whose polygons come next as ordinary ones.
bool read_polygons1(lwo_layer& layer, lwo_bytes& b)
{
    if (b.left() == 0)
        return true;
    layer.polygon_offset = layer.polygons.size();
    while (b.left() > 0) {
        std::uint32_t n = b.u2();
        add_polygon(layer, n);
        for (std::uint32_t i = 0; i < n; ++i)
            layer.corners.push_back(clamp_u32(std::uint64_t(b.u2()) + layer.point_offset));
        std::int16_t s = std::int16_t(b.u2());
        if (s < 0)
            b.u2();
        if (b.failed)
            return false;
        layer.polygons.back().surface = std::int64_t(s < 0 ? -std::int32_t(s) : std::int32_t(s)) - 1;
    }
    return true;
}

// "PTAG": entries naming a polygon the layer does not have are skipped.
bool read_polygon_tags(lwo_object& obj, lwo_layer& layer, lwo_bytes& b)
{
    std::uint32_t type = b.id4();
    if (b.failed)
        return false;
    bool surf = type == make_id("SURF"), part = type == make_id("PART"), smgp = type == make_id("SMGP");
    if (!surf && !part && !smgp) {
        b.skip_rest();
        return true;
    }
    while (b.left() > 0) {
        std::uint64_t polygon = std::uint64_t(b.vx()) + layer.polygon_offset;
        std::uint64_t value = std::uint64_t(b.vx()) + obj.tag_offset;
        if (b.failed)
            return false;
        if (polygon >= layer.polygons.size())
            continue;
        if (surf)
            layer.polygons[std::size_t(polygon)].surface = std::int64_t(value);
        else if (smgp)
            layer.polygons[std::size_t(polygon)].smoothing = value;
    }
    return true;
}

// "TAGS" / "SRFS": S0 strings back to back; one without its terminator fails the file.
bool read_tags(lwo_object& obj, lwo_bytes& b)
{
    if (b.left() == 0)
        return true;
    obj.tag_offset = obj.tags.size();
    while (b.left() > 0) {
        std::string tag;
        if (!b.s0(&tag))
            return false;
        obj.tags.push_back(std::move(tag));
    }
    return true;
}

// "VMAP" / "VMAD": type, dimension, name, then entries to the end of the chunk. An entry cut
// short fails the file. Only two-dimensional "TXUV" maps are kept.
bool read_vertex_map(lwo_layer& layer, lwo_bytes& b, bool per_polygon)
{
    if (b.left() == 0)
        return false;
    std::uint32_t type = b.id4();
    std::uint32_t dimension = b.u2();
    b.s0();
    if (b.failed)
        return false;
    bool keep = type == id_txuv && dimension == 2;
    lwo_vertex_map map;
    map.per_polygon = per_polygon;
    if (keep) {
        std::uint64_t max_entries = b.left() / (per_polygon ? 12 : 10);
        map.points.reserve(std::size_t(max_entries));
        if (per_polygon)
            map.polys.reserve(std::size_t(max_entries));
        map.uvs.reserve(std::size_t(max_entries * 2));
    }
    while (b.left() > 0) {
        std::uint32_t point = b.vx();
        std::uint32_t poly = per_polygon ? b.vx() : 0;
        if (keep) {
            float u = b.f4(), v = b.f4();
            if (b.failed)
                return false;
            map.points.push_back(point);
            if (per_polygon)
                map.polys.push_back(poly);
            map.uvs.push_back(u);
            map.uvs.push_back(v);
        } else {
            for (std::uint32_t i = 0; i < dimension; ++i)
                b.f4();
            if (b.failed)
                return false;
        }
    }
    if (keep)
        layer.uv_maps.push_back(std::move(map));
    return true;
}

bool read_surface2(lwo_bytes& b)
{
    b.s0();
    b.s0();
    if (b.failed)
        return false;
    return walk_subchunks(b, surface2_sub, true);
}

bool read_clip(lwo_bytes& b)
{
    b.u4();
    if (b.failed)
        return false;
    bool first = true;
    return walk_subchunks(b, [&first](std::uint32_t id, lwo_bytes& s) {
        bool ok = clip_sub(id, s, first);
        first = false;
        return ok;
    });
}

bool read_envelope(lwo_bytes& b)
{
    b.vx();
    if (b.failed)
        return false;
    bool have_key = false;
    return walk_subchunks(b, [&have_key](std::uint32_t id, lwo_bytes& s) { return envelope_sub(id, s, have_key); });
}

bool read_surface1(lwo_bytes& b)
{
    if (!b.s0())
        return false;
    bool in_texture = false, have_shader = false;
    return walk_subchunks(
        b, [&](std::uint32_t id, lwo_bytes& s) { return surface1_sub(id, s, in_texture, have_shader); }, true);
}

bool handle_chunk2(lwo_object& obj, std::uint32_t id, lwo_bytes& b)
{
    lwo_layer& layer = obj.layers.back();
    switch (id) {
    case make_id("LAYR"): return read_layer(obj, b);
    case make_id("PNTS"): return read_points(layer, b);
    case make_id("POLS"): return read_polygons2(layer, b);
    case make_id("PTAG"): return read_polygon_tags(obj, layer, b);
    case make_id("TAGS"): return read_tags(obj, b);
    case make_id("VMAP"): return read_vertex_map(layer, b, false);
    case make_id("VMAD"): return read_vertex_map(layer, b, true);
    case make_id("BBOX"):
        for (int i = 0; i < 6; ++i)
            b.f4();
        return !b.failed;
    case make_id("SURF"): return read_surface2(b);
    case make_id("CLIP"): return read_clip(b);
    case make_id("ENVL"): return read_envelope(b);
    default: return true;
    }
}

bool handle_chunk1(lwo_object& obj, std::uint32_t id, lwo_bytes& b)
{
    lwo_layer& layer = obj.layers.back();
    switch (id) {
    case make_id("PNTS"): return read_points(layer, b);
    case make_id("POLS"): return read_polygons1(layer, b);
    case make_id("SRFS"): return read_tags(obj, b);
    case make_id("SURF"): return read_surface1(b);
    default: return true;
    }
}

// An ID as it can stand in a message: printable characters as they are, others as \xNN.
std::string id_text(std::uint32_t id)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(id >> shift);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            text += char(c);
        else
            text += {'\\', 'x', digits[c >> 4], digits[c & 15]};
    }
    return text;
}

// Walks the chunks after the 12-byte header until the first chunk that reaches the end the form
// size gives (a chunk may pass it: the rest of that chunk is read, what follows it is not).
// A chunk must lie within the file, only the pad byte of one that ends the file may be missing;
// a surface's last sub-chunk may pass its size, and the next chunk follows that sub-chunk.
// On failure, error names the chunk and its offset.
template <class Handler>
bool walk_chunks(const std::uint8_t* data, std::uint64_t file_size, std::uint64_t form_size, Handler&& handle,
                 std::string& error)
{
    lwo_bytes file{data, 12, file_size, file_size, 0, false};
    for (;;) {
        const std::uint64_t offset = file.pos;
        file.count = 0;
        std::uint32_t id = file.id4();
        std::uint64_t size = file.u4();
        if (file.failed || file.count != 8) {
            error = "the file ends inside the chunk header at offset " + std::to_string(offset);
            return false;
        }
        const std::string chunk_name = "chunk \"" + id_text(id) + "\" at offset " + std::to_string(offset);
        if (!file.holds(size, make_even(size))) {
            error = chunk_name + " declares " + std::to_string(size) + " bytes; the file holds " +
                    std::to_string(file.left()) + " after its header";
            return false;
        }
        lwo_bytes chunk = file.window(std::min(make_even(size), file.left()));
        if (!handle(id, chunk) || chunk.failed) {
            error = chunk_name + " is damaged";
            return false;
        }
        file.pos = chunk.end;
        if (file.pos - 8 >= form_size)
            return true;
    }
}

// Every polygon must name an existing surface tag, when the file has tags at all.
bool surfaces_valid(const lwo_object& obj)
{
    std::int64_t tag_count = std::int64_t(obj.tags.size());
    if (tag_count == 0)
        return true;
    for (const lwo_layer& layer : obj.layers)
        for (const lwo_polygon& poly : layer.polygons)
            if (poly.surface < 0 || poly.surface >= tag_count)
                return false;
    return true;
}

// Reads the whole file; 0, or the errno value of the open or read that failed.
int read_file(const char* path, std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return errno ? errno : EIO;
    int error = 0;
    std::uint8_t buffer[65536];
    for (;;) {
        std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (n < sizeof buffer) {
            if (std::ferror(f))
                error = errno ? errno : EIO;
            break;
        }
    }
    std::fclose(f);
    return error;
}

// The parsed file, or null with the reason in error.
std::unique_ptr<lwo_object> parse(const std::vector<std::uint8_t>& bytes, std::string& error)
{
    lwo_bytes head{bytes.data(), 0, bytes.size(), bytes.size(), 0, false};
    std::uint32_t form = head.id4();
    std::uint64_t form_size = head.u4();
    std::uint32_t type = head.id4();
    if (head.failed || form != id_form) {
        error = "not a LightWave object file (no \"FORM\" header)";
        return nullptr;
    }
    if (type != id_lwo2 && type != id_lwob) {
        error = "the form type \"" + id_text(type) + "\" is neither \"LWO2\" nor \"LWOB\"";
        return nullptr;
    }

    auto obj = std::make_unique<lwo_object>();
    obj->layers.emplace_back();
    bool ok;
    if (type == id_lwo2) {
        ok = walk_chunks(
            bytes.data(), bytes.size(), form_size,
            [&obj](std::uint32_t id, lwo_bytes& b) { return handle_chunk2(*obj, id, b); }, error);
        if (obj->layer_count == 0)
            obj->layer_count = 1;
    } else {
        obj->layer_count = 1;
        ok = walk_chunks(
            bytes.data(), bytes.size(), form_size,
            [&obj](std::uint32_t id, lwo_bytes& b) { return handle_chunk1(*obj, id, b); }, error);
    }
    if (!ok)
        return nullptr;
    if (!surfaces_valid(*obj)) {
        error = "a polygon names a surface tag the file does not have";
        return nullptr;
    }
    return obj;
}

// ---------------------------------------------------------------------------------------------
// Module state and record assembly.

struct lwo_reader_state {
    std::unique_ptr<lwo_object> object;
    std::string error; // why the last open read nothing, "" when it read the file
    std::size_t cursor = 0;
    std::uint64_t remaining = 0;
    std::vector<vmath::t_vec3> positions;
    std::vector<std::uint32_t> position_indices;
    std::vector<float> uvs; // u, v per texture coordinate
    std::vector<std::uint32_t> uv_indices;
    std::vector<std::uint32_t> map_starts;
    std::vector<exchange_polygon> polygons;
    std::unordered_map<std::uint64_t, std::uint32_t> corner_uvs; // (polygon, point) -> UV, per-polygon maps
    std::unordered_map<std::uint32_t, std::uint32_t> point_uvs;  // point -> UV, per-point maps
    exchange_mesh record{};
};

std::unique_ptr<lwo_reader_state> g_state;

// Fills the UV array and the two lookups; the first entry of the first map in file order wins.
void gather_uvs(lwo_reader_state& st, const lwo_layer& layer)
{
    for (const lwo_vertex_map& map : layer.uv_maps) {
        std::uint32_t start = std::uint32_t(st.uvs.size() / 2);
        st.map_starts.push_back(start);
        st.uvs.insert(st.uvs.end(), map.uvs.begin(), map.uvs.end());
        for (std::size_t e = 0; e < map.points.size(); ++e) {
            std::uint32_t uv = start + std::uint32_t(e);
            if (map.per_polygon)
                st.corner_uvs.emplace((std::uint64_t(map.polys[e]) << 32) | map.points[e], uv);
            else
                st.point_uvs.emplace(map.points[e], uv);
        }
    }
}

std::uint32_t lookup_uv(const lwo_reader_state& st, std::uint64_t polygon, std::uint32_t point)
{
    if (polygon <= 0xFFFFFFFFu) {
        auto corner = st.corner_uvs.find((polygon << 32) | point);
        if (corner != st.corner_uvs.end())
            return corner->second;
    }
    auto shared = st.point_uvs.find(point);
    return shared != st.point_uvs.end() ? shared->second : 0;
}

void assemble(lwo_reader_state& st, const lwo_layer& layer)
{
    st.positions.clear();
    st.position_indices.clear();
    st.uvs.clear();
    st.uv_indices.clear();
    st.map_starts.clear();
    st.polygons.clear();
    st.corner_uvs.clear();
    st.point_uvs.clear();

    st.positions.reserve(layer.points.size());
    for (const vmath::t_vec3& p : layer.points)
        st.positions.push_back(vmath::t_vec3{p.x, p.y, -p.z});

    // A layer without points has nothing to clamp its corners to: it is delivered empty.
    if (!layer.points.empty()) {
        gather_uvs(st, layer);
        std::uint32_t point_count = std::uint32_t(layer.points.size());
        std::uint32_t uv_count = std::uint32_t(st.uvs.size() / 2);
        st.polygons.reserve(layer.polygons.size());
        for (std::size_t p = 0; p < layer.polygons.size(); ++p) {
            const lwo_polygon& poly = layer.polygons[p];
            if (poly.corner_count < 3)
                continue;
            st.polygons.push_back(exchange_polygon{poly.corner_count, std::int32_t(std::uint32_t(poly.smoothing + 1))});
            const std::uint32_t* corners = layer.corners.data() + poly.first_corner;
            for (std::uint32_t c = poly.corner_count; c-- > 0;)
                st.position_indices.push_back(corners[c] < point_count ? corners[c] : point_count - 1);
            if (uv_count > 0)
                for (std::uint32_t c = poly.corner_count; c-- > 0;) {
                    std::uint32_t uv = lookup_uv(st, p, corners[c]);
                    st.uv_indices.push_back(uv < uv_count ? uv : uv_count - 1);
                }
        }
    }

    exchange_mesh& r = st.record;
    r = exchange_mesh{};
    r.name = layer.has_name ? layer.name.c_str() : "Unnamed";
    r.texture = "";
    r.positions = st.positions.data();
    r.position_count = std::uint32_t(st.positions.size());
    r.position_indices = st.position_indices.data();
    r.normals = nullptr;
    r.normal_count = 0;
    r.normal_indices = nullptr;
    bool has_uvs = !st.uvs.empty() && !st.uv_indices.empty();
    r.uvs = has_uvs ? reinterpret_cast<const float(*)[2]>(st.uvs.data()) : nullptr;
    r.uv_count = has_uvs ? std::uint32_t(st.uvs.size() / 2) : 0;
    r.uv_indices = has_uvs ? st.uv_indices.data() : nullptr;
    r.ao = nullptr;
    r.ao_count = 0;
    r.ao_indices = nullptr;
    r.corner_count = std::uint32_t(st.position_indices.size());
    r.polygons = st.polygons.data();
    r.polygon_count = std::uint32_t(st.polygons.size());
    r.transform.rotation = vmath::t_quat{0, 0, 0, 1};
    r.transform.translation = vmath::t_vec3{layer.pivot[0], layer.pivot[1], -layer.pivot[2]};
}

} // namespace

void lwo_reader_open(const char* path)
{
    g_state.reset();
    g_state = std::make_unique<lwo_reader_state>();
    std::vector<std::uint8_t> bytes;
    if (!path)
        return;
    if (const int error = read_file(path, bytes)) {
        g_state->error = std::string("the file cannot be read: ") + std::strerror(error);
        return;
    }
    try {
        g_state->object = parse(bytes, g_state->error);
    } catch (const std::bad_alloc&) {
        g_state->object.reset();
        g_state->error = "not enough memory to read the file";
    }
    if (g_state->object)
        g_state->remaining = g_state->object->layer_count;
}

const exchange_mesh* lwo_reader_next()
{
    if (!g_state || g_state->remaining == 0 || !g_state->object)
        return nullptr;
    lwo_reader_state& st = *g_state;
    const lwo_layer& layer = st.object->layers[st.cursor];
    assemble(st, layer);
    ++st.cursor;
    --st.remaining;
    return &st.record;
}

void lwo_reader_close() { g_state.reset(); }

const char* lwo_reader_error() { return g_state ? g_state->error.c_str() : ""; }

} // namespace kelvor3
