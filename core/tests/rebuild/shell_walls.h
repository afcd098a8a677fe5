// Documents of blocks, trays, plates, ribs, holes and L parts with a shell, and the measures of a body as its own
// STEP export reads back: what the shell tables hold a rebuild's report against.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "doc_case.h"
#include "occt/exchange.h"
#include "plate_doc.h"
#include "temp_dir.h"

namespace korvel {

// A sketch with one closed polygon on the XY plane, extruded by `height` along +z.
inline std::string polygon_extrusion(const std::string& sketch_id, const std::string& id,
                                     const std::vector<std::array<double, 2>>& corners, double height, double base = 0,
                                     const std::string& operation = "new") {
  std::string loop;
  for (size_t i = 0; i < corners.size(); ++i) {
    const auto& a = corners[i];
    const auto& b = corners[(i + 1) % corners.size()];
    loop += std::string(i ? "," : "") + R"({"k":"line","a":[)" + num_text(a[0]) + "," + num_text(a[1]) + R"(],"b":[)" +
            num_text(b[0]) + "," + num_text(b[1]) + "]}";
  }
  return R"({"id":")" + sketch_id + R"(","type":"sketch","plane":{"origin":[0,0,)" + num_text(base) +
         R"(],"xDir":[1,0,0],"normal":[0,0,1]},"geom":[],"regions":[{"loops":[[)" + loop + R"(]]}]},{"id":")" + id +
         R"(","type":"extrude","sketch":")" + sketch_id + R"(","distance":)" + num_text(height) + R"(,"operation":")" +
         operation + R"("})";
}

// A circle of radius r about (cx, cy) on the XY plane, cut through a body of the given height.
inline std::string hole_cut(const std::string& sketch_id, const std::string& id, double cx, double cy, double r,
                            double height) {
  return R"({"id":")" + sketch_id +
         R"(","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},"geom":[],"regions":[{"loops":[[{"k":"circle","c":[)" +
         num_text(cx) + "," + num_text(cy) + R"(],"r":)" + num_text(r) + R"(}]]}]},{"id":")" + id +
         R"(","type":"extrude","sketch":")" + sketch_id + R"(","distance":)" + num_text(height) +
         R"(,"operation":"cut"})";
}

inline std::string fillet_at(const std::string& id, double x, double y, double z, double radius) {
  return R"({"id":")" + id + R"(","type":"fillet","edges":[{"body":0,"p":)" + vec_text(x, y, z) + R"(}],"radius":)" +
         num_text(radius) + "}";
}

// A shell of body 0 opening the faces under the given points.
inline std::string shell_at(const std::vector<std::array<double, 3>>& open, double wall) {
  std::string faces;
  for (size_t i = 0; i < open.size(); ++i)
    faces += std::string(i ? "," : "") + R"({"body":0,"p":)" + vec_text(open[i][0], open[i][1], open[i][2]) + "}";
  return R"({"id":"sh","type":"shell","faces":[)" + faces + R"(],"thickness":)" + num_text(wall) + "}";
}

inline std::string box_features(double x, double y, double z) { return rect_extrusion("s1", "e1", 0, 0, x, y, z); }

// Volume, area and centre of mass of a body as its own STEP export reads back, and whether the read-back is
// valid with as many solids.
struct Exported {
  double props[5] = {};
  bool valid = false;
  int solids = -1;
};

inline Exported exported(const ShapeHandle& body, const std::string& key) {
  testing::TempDir dir;
  const std::string path = dir.file("body.step");
  std::span<const ShapeHandle> one(&body, 1);
  Exported out;
  auto written = write_step_iges(one, {key}, {}, "Part", false, path);
  EXPECT_TRUE(written.ok()) << written.error();
  if (!written.ok()) return out;
  auto read = read_step(path);
  EXPECT_TRUE(read.ok()) << read.error();
  if (!read.ok()) return out;
  out.valid = occt_check_valid(read->raw()) == 1;
  out.solids = occt_count_solids(read->raw());
  // Integrated over the faces as the report is, never from what is known of how the body was made.
  EXPECT_EQ(occt_face_mass_properties(read->raw(), out.props), 1);
  return out;
}

// The reported measures of a body are those of its export, within 1e-6 relative, and the export is a valid solid.
inline void expect_report_is_export(const RebuildOutput& out, size_t i, const std::string& what) {
  const Exported e = exported(out.bodies[i], out.infos[i].key);
  EXPECT_TRUE(e.valid) << what;
  EXPECT_EQ(e.solids, occt_count_solids(out.bodies[i].raw())) << what;
  const BodyInfo& info = out.infos[i];
  const double scale = std::cbrt(std::abs(info.volume)) + 1;
  EXPECT_NEAR(e.props[0], info.volume, 1e-6 * std::abs(info.volume)) << what << ": volume";
  EXPECT_NEAR(e.props[1], info.area, 1e-6 * std::abs(info.area)) << what << ": area";
  EXPECT_NEAR(e.props[2], info.cog[0], 1e-6 * scale) << what << ": centre x";
  EXPECT_NEAR(e.props[3], info.cog[1], 1e-6 * scale) << what << ": centre y";
  EXPECT_NEAR(e.props[4], info.cog[2], 1e-6 * scale) << what << ": centre z";
}

}  // namespace korvel
