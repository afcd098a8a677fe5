// Measures of shapes kept between a rebuild's checks of the same body.
#include <gtest/gtest.h>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "kernel/measures.h"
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
    }
  occt_forget_face_shares();
}

}  // namespace
}  // namespace korvel
