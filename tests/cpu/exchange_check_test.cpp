#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kelvor3/formats/exchange_check.hpp"

namespace {

using namespace kelvor3;

// A sound quad plus triangle over four positions, with normals, UVs and AO.
struct fixture
{
    vmath::t_vec3 positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::uint32_t position_indices[7] = {0, 1, 2, 3, 0, 2, 3};
    vmath::t_vec3 normals[1] = {{0, 0, 1}};
    std::uint32_t normal_indices[7] = {0, 0, 0, 0, 0, 0, 0};
    float uvs[2][2] = {{0, 0}, {1, 1}};
    std::uint32_t uv_indices[7] = {0, 1, 1, 0, 0, 1, 0};
    float ao[3] = {0.5f, 0.25f, 1.0f};
    std::uint32_t ao_indices[7] = {0, 1, 2, 0, 1, 2, 2};
    exchange_polygon polygons[2] = {{4, -1}, {3, 5}};
    exchange_mesh mesh{};

    fixture()
    {
        mesh.name = "quad";
        mesh.texture = "";
        mesh.positions = positions;
        mesh.position_count = 4;
        mesh.position_indices = position_indices;
        mesh.normals = normals;
        mesh.normal_count = 1;
        mesh.normal_indices = normal_indices;
        mesh.uvs = uvs;
        mesh.uv_count = 2;
        mesh.uv_indices = uv_indices;
        mesh.ao = ao;
        mesh.ao_count = 3;
        mesh.ao_indices = ao_indices;
        mesh.corner_count = 7;
        mesh.polygons = polygons;
        mesh.polygon_count = 2;
        mesh.transform = {{0, 0, 0, 1}, {0, 0, 0}};
    }
};

TEST(exchange_check, sound_records_pass)
{
    fixture f;
    EXPECT_EQ(find_exchange_mesh_fault(f.mesh), nullptr);

    // Absent attributes: null arrays, zero counts, null index lists.
    f.mesh.normals = nullptr, f.mesh.normal_count = 0, f.mesh.normal_indices = nullptr;
    f.mesh.uvs = nullptr, f.mesh.uv_count = 0, f.mesh.uv_indices = nullptr;
    f.mesh.ao = nullptr, f.mesh.ao_count = 0, f.mesh.ao_indices = nullptr;
    EXPECT_EQ(find_exchange_mesh_fault(f.mesh), nullptr);

    // An object without corners at all.
    exchange_mesh empty{};
    empty.name = "";
    empty.texture = "";
    EXPECT_EQ(find_exchange_mesh_fault(empty), nullptr);
}

TEST(exchange_check, each_broken_rule_is_found)
{
    struct
    {
        const char* what;
        std::function<void(fixture&)> breakage;
    } cases[] = {
        {"null name", [](fixture& f) { f.mesh.name = nullptr; }},
        {"position index at the count", [](fixture& f) { f.position_indices[6] = 4; }},
        {"position index huge", [](fixture& f) { f.position_indices[0] = UINT32_MAX; }},
        {"normal index out of range", [](fixture& f) { f.normal_indices[3] = 1; }},
        {"uv index out of range", [](fixture& f) { f.uv_indices[6] = 2; }},
        {"ao index out of range", [](fixture& f) { f.ao_indices[5] = 3; }},
        {"positions missing", [](fixture& f) { f.mesh.positions = nullptr; }},
        {"corners without positions", [](fixture& f) { f.mesh.position_count = 0, f.mesh.positions = nullptr; }},
        {"position indices missing", [](fixture& f) { f.mesh.position_indices = nullptr; }},
        {"normal count without normals", [](fixture& f) { f.mesh.normals = nullptr; }},
        {"normal count without indices", [](fixture& f) { f.mesh.normal_indices = nullptr; }},
        {"uv count without indices", [](fixture& f) { f.mesh.uv_indices = nullptr; }},
        {"ao count without values", [](fixture& f) { f.mesh.ao = nullptr; }},
        {"polygons short of the corners", [](fixture& f) { f.polygons[1].vertex_count = 2; }},
        {"polygons past the corners", [](fixture& f) { f.mesh.corner_count = 6; }},
        {"polygon sum wrapping 32 bits", [](fixture& f) { f.polygons[0].vertex_count = UINT32_MAX, f.polygons[1].vertex_count = 8; }},
        {"polygon list missing", [](fixture& f) { f.mesh.polygons = nullptr; }},
        {"polygons dropped", [](fixture& f) { f.mesh.polygon_count = 0; }},
    };
    for (const auto& c : cases) {
        fixture f;
        c.breakage(f);
        EXPECT_NE(find_exchange_mesh_fault(f.mesh), nullptr) << c.what;
    }
}

TEST(exchange_check, a_zero_count_means_absent_whatever_the_pointers)
{
    fixture f;
    f.mesh.normal_count = 0; // array and index list still set: consumers ignore them
    f.normal_indices[0] = 99;
    EXPECT_EQ(find_exchange_mesh_fault(f.mesh), nullptr);
}

} // namespace
