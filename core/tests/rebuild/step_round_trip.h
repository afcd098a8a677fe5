// Every solid body of a rebuild written to STEP and read back by the import path: valid, with the same
// solid count and volume.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "doc_case.h"
#include "occt/exchange.h"
#include "temp_dir.h"

namespace korvel {

// Body i of the rebuild written alone to a STEP file in dir and read back.
inline Result<ShapeHandle> step_read_back(const RebuildOutput& out, size_t i, const testing::TempDir& dir) {
  const std::string path = dir.file("body" + std::to_string(i) + ".step");
  std::span<const ShapeHandle> one(&out.bodies[i], 1);
  if (auto written = write_step_iges(one, {out.infos[i].key}, {}, "Part", false, path); !written)
    return fail("not written: " + written.error());
  return read_step(path);
}

inline void step_round_trip(const RebuildOutput& out) {
  testing::TempDir dir;
  for (size_t i = 0; i < out.bodies.size(); ++i) {
    if (out.infos[i].surface) continue;
    auto read = step_read_back(out, i, dir);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(shape_is_valid(*read)) << out.infos[i].key;
    EXPECT_EQ(occt_count_solids(read->raw()), occt_count_solids(out.bodies[i].raw())) << out.infos[i].key;
    double props[5] = {};
    ASSERT_EQ(occt_mass_properties(read->raw(), props), 1);
    expect_close(props[0], out.infos[i].volume, "volume read back", 1e-3);
  }
}

}  // namespace korvel
