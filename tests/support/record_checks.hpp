#pragma once
// Checks of a record as a reader hands it out.

#include <gtest/gtest.h>

#include "kelvor3/formats/exchange_check.hpp"
#include "kelvor3/formats/exchange_mesh.hpp"

namespace test_support {

// The record keeps the index rule (every present index list has corner_count entries below its
// count, the polygons add up to corner_count), an absent attribute is null with count 0, and, as
// from every reader, the texture name is empty and there is no AO.
inline void expect_reader_record(const kelvor3::exchange_mesh& m) {
  const char* fault = kelvor3::find_exchange_mesh_fault(m);
  EXPECT_TRUE(fault == nullptr) << (fault ? fault : "");
  EXPECT_EQ(m.normals == nullptr, m.normal_count == 0);
  EXPECT_EQ(m.normal_indices == nullptr, m.normal_count == 0);
  EXPECT_EQ(m.uvs == nullptr, m.uv_count == 0);
  EXPECT_EQ(m.uv_indices == nullptr, m.uv_count == 0);
  EXPECT_STREQ(m.texture, "");
  EXPECT_EQ(m.ao, nullptr);
}

}  // namespace test_support
