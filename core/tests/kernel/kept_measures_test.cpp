// Measures of shapes kept between a rebuild's checks of the same body.
#include <gtest/gtest.h>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "kernel/measure/kept_measures.h"
#include "kernel/measure/measures.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/kernel_state.h"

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

// A dress-up's check measures its body's solid and the summary the body: a body of one solid is integrated once
// for both (a chamfered loft's faces cost as much to integrate as the chamfer), with the very same measures; a
// body holding more than its solid is measured as a whole.
TEST(KeptMeasures, ABodyOfOneSolidIsIntegratedOnceForItsSolidAndForItself) {
  occt_forget_body_measures();
  BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False, 1e-6);
  loft.AddWire(
      BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(40, 0, 0), gp_Pnt(40, 30, 0), gp_Pnt(0, 30, 0), true));
  loft.AddWire(
      BRepBuilderAPI_MakePolygon(gp_Pnt(5, 5, 18), gp_Pnt(35, 5, 18), gp_Pnt(35, 25, 18), gp_Pnt(5, 25, 18), true));
  loft.Build();
  ASSERT_TRUE(loft.IsDone());
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(7, -3, 2));
  BRep_Builder builder;
  TopoDS_Compound body, more;
  builder.MakeCompound(body);
  builder.Add(body, loft.Shape());
  builder.MakeCompound(more);
  builder.Add(more, loft.Shape());
  builder.Add(more, BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 50), gp_Dir(0, 0, 1)), 0, 5, 0, 5).Face());
  auto& kept = kernel::kernel_state().body_measures;
  const auto count = [&] {
    const std::lock_guard<std::mutex> hold(kept.lock);
    return kept.answers.size();
  };
  for (const TopoDS_Shape& whole : {TopoDS_Shape(body), body.Moved(TopLoc_Location(shift)).Reversed()}) {
    const TopExp_Explorer solid(whole, TopAbs_SOLID);
    const std::size_t before = count();
    const ShapeMeasures of_solid = kept_measures(solid.Current());
    const ShapeMeasures of_body = kept_measures(whole), fresh = measure_shape(whole);
    EXPECT_EQ(count(), before + 1);
    EXPECT_EQ(of_body.volume, fresh.volume);
    EXPECT_EQ(of_body.area, fresh.area);
    EXPECT_TRUE(of_body.centre.IsEqual(fresh.centre, 0));
    EXPECT_EQ(of_solid.volume, of_body.volume);
  }
  const ShapeMeasures with_face = kept_measures(more), fresh = measure_shape(more);
  EXPECT_EQ(with_face.area, fresh.area);
  EXPECT_GT(with_face.area, kept_measures(body).area + 24);
  occt_forget_body_measures();
}

}  // namespace
}  // namespace korvel
