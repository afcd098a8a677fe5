// Measures of shapes kept between a rebuild's checks of the same body.
#include <gtest/gtest.h>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "kernel/measure/kept_measures.h"
#include "kernel/measure/measures.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"

namespace korvel {
namespace {

using kernel::kept_measures;
using kernel::measure_shape;
using kernel::ShapeMeasures;

// The same solid placed elsewhere or turned inside out shares all its faces with it: each is measured as it
// stands, never answered with the measures kept for the other, and a measure kept is the one measured afresh.
TEST(KeptMeasures, AShapeMovedOrTurnedInsideOutIsNeverAnsweredWithTheOthersMeasures) {
  occt_forget_face_shares();
  const TopoDS_Shape cube = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(20, 0, 0));
  struct Row {
    const char* what;
    TopoDS_Shape shape;
    double volume, x;
  };
  const Row rows[] = {{"as made", cube, 1000, 5},
                      {"moved", cube.Moved(TopLoc_Location(shift)), 1000, 25},
                      {"inside out", cube.Reversed(), -1000, 5},
                      {"moved, inside out", cube.Moved(TopLoc_Location(shift)).Reversed(), -1000, 25}};
  for (int round = 0; round < 2; ++round)
    for (const Row& row : rows) {
      const ShapeMeasures kept = kept_measures(row.shape), fresh = measure_shape(row.shape);
      EXPECT_NEAR(kept.volume, row.volume, 1e-6) << row.what << ", round " << round;
      EXPECT_NEAR(kept.centre.X(), row.x, 1e-9) << row.what << ", round " << round;
      EXPECT_EQ(kept.volume, fresh.volume) << row.what;
      EXPECT_EQ(kept.area, fresh.area) << row.what;
      EXPECT_TRUE(kept.centre.IsEqual(fresh.centre, 0)) << row.what;
      // and so through the kernel's calls, the face-integrated one and the body's properties alike
      const int handle = kernel::registry_put(row.shape);
      for (auto* call : {&occt_face_mass_properties, &occt_mass_properties}) {
        double m[5] = {};
        ASSERT_EQ(call(handle, m), 1) << row.what;
        EXPECT_EQ(m[0], fresh.volume) << row.what;
        EXPECT_EQ(m[1], fresh.area) << row.what;
        EXPECT_EQ(m[2], fresh.centre.X()) << row.what;
        EXPECT_EQ(m[3], fresh.centre.Y()) << row.what;
        EXPECT_EQ(m[4], fresh.centre.Z()) << row.what;
      }
      occt_release(handle);
    }
  occt_forget_face_shares();
}

}  // namespace
}  // namespace korvel
