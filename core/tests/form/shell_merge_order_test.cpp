// A shell of a form body hollowed through the offset join: the builder lists the faces of its result in an order
// of its own from one run to the next, and merging the faces that lie on one plane then kept one face's plane or
// another's, so the same part measured otherwise in its last digits in one worker than in the next. Whatever the
// order the faces come in, the merged body is the same to the bit.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../kernel/kernel_test.h"
#include "cages.h"
#include "form_bodies.h"
#include "kernel/naming/place_order.h"

namespace korvel {
namespace {

using testing::KernelTest;

// A cube of side 20 with its bottom face pushed down by 10 into a second cube, every edge creased: each side of
// the tall body is two faces on one plane.
testing::Cage stacked_cubes_cage() {
  testing::Cage c;
  c.verts = {{-10, -10, -10}, {10, -10, -10}, {10, 10, -10},   {-10, 10, -10}, {-10, -10, 10}, {10, -10, 10},
             {10, 10, 10},    {-10, 10, 10},  {-10, -10, -20}, {10, -10, -20}, {10, 10, -20},  {-10, 10, -20}};
  c.faces = {{4, 5, 6, 7}, {0, 1, 5, 4},  {1, 2, 6, 5},   {2, 3, 7, 6},  {3, 0, 4, 7},
             {0, 1, 9, 8}, {1, 2, 10, 9}, {2, 3, 11, 10}, {3, 0, 8, 11}, {8, 9, 10, 11}};
  c.creases = {{0, 1}, {0, 3},  {0, 4}, {0, 8}, {1, 2}, {1, 5}, {1, 9}, {2, 3},  {2, 6},  {2, 10},
               {3, 7}, {3, 11}, {4, 5}, {4, 7}, {5, 6}, {6, 7}, {8, 9}, {8, 11}, {9, 10}, {10, 11}};
  return c;
}

// The body hollowed to a wall of 2 through the offset join, its top face open, as the builder gives it.
TopoDS_Shape joined_shell(const TopoDS_Shape& form) {
  const TopoDS_Shape body = BRepBuilderAPI_Copy(form).Shape();
  TopTools_ListOfShape removed;
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ex.Current(), props);
    if (std::abs(props.CentreOfMass().Z() - 10) < 1e-6) removed.Append(ex.Current());
  }
  EXPECT_EQ(removed.Extent(), 1);
  BRepOffsetAPI_MakeThickSolid thick;
  thick.MakeThickSolidByJoin(body, removed, -2, 1e-4, BRepOffset_Skin, Standard_False, Standard_False, GeomAbs_Arc,
                             Standard_False);
  thick.Build();
  EXPECT_TRUE(thick.IsDone());
  return thick.IsDone() ? thick.Shape() : TopoDS_Shape();
}

// The same solid with the faces of each shell listed from the k-th on (backwards when `backwards`).
TopoDS_Shape faces_listed_otherwise(const TopoDS_Shape& s, std::size_t k, bool backwards) {
  BRep_Builder b;
  TopoDS_Shape out = s.EmptyCopied();
  out.Orientation(TopAbs_FORWARD);
  out.Location(TopLoc_Location());
  if (s.ShapeType() == TopAbs_SHELL) {
    std::vector<TopoDS_Shape> faces;
    for (TopoDS_Iterator it(s, Standard_False, Standard_False); it.More(); it.Next()) faces.push_back(it.Value());
    if (backwards) std::reverse(faces.begin(), faces.end());
    std::rotate(faces.begin(), faces.begin() + static_cast<std::ptrdiff_t>(k % faces.size()), faces.end());
    for (const TopoDS_Shape& f : faces) b.Add(out, f);
  } else {
    for (TopoDS_Iterator it(s, Standard_False, Standard_False); it.More(); it.Next())
      b.Add(out, faces_listed_otherwise(it.Value(), k, backwards));
  }
  out.Closed(s.Closed());
  out.Location(s.Location());
  out.Orientation(s.Orientation());
  return out;
}

// Volume, area and centre of mass as the bundle reports them.
std::array<double, 5> measures(const TopoDS_Shape& s) {
  GProp_GProps vol, surf;
  BRepGProp::VolumeProperties(s, vol, Standard_False, Standard_False, Standard_False);
  BRepGProp::SurfaceProperties(s, surf, Standard_False, Standard_False);
  const gp_Pnt c = vol.CentreOfMass();
  return {vol.Mass(), surf.Mass(), c.X(), c.Y(), c.Z()};
}

std::string text_of(const std::array<double, 5>& m) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "volume %.17g area %.17g centre %.17g %.17g %.17g", m[0], m[1], m[2], m[3], m[4]);
  return buf;
}

TEST_F(KernelTest, MergedShellOfAFormIsTheSameToTheBitWhateverOrderTheBuilderListedItsFacesIn) {
  const ShapeHandle form = testing::body_of(stacked_cubes_cage());
  const TopoDS_Shape raw = joined_shell(testing::shape_of(form));
  ASSERT_FALSE(raw.IsNull());
  std::size_t faces = 0;
  for (TopExp_Explorer ex(raw, TopAbs_FACE); ex.More(); ex.Next()) ++faces;

  kernel::Names none;
  const TopoDS_Shape first = kernel::unified_in_place_order(raw, none);
  std::size_t merged = 0;
  for (TopExp_Explorer ex(first, TopAbs_FACE); ex.More(); ex.Next()) ++merged;
  ASSERT_LT(merged, faces) << "no faces were merged: the body shows nothing of the merge";
  const std::array<double, 5> want = measures(first);
  EXPECT_NEAR(want[0], 4832, 1e-6);

  for (bool backwards : {false, true})
    for (std::size_t k = 0; k < faces; ++k) {
      const TopoDS_Shape got = kernel::unified_in_place_order(faces_listed_otherwise(raw, k, backwards), none);
      const std::array<double, 5> m = measures(got);
      EXPECT_EQ(std::memcmp(m.data(), want.data(), sizeof m), 0)
          << "faces listed from the " << k << "th" << (backwards ? " backwards" : "") << ": " << text_of(m)
          << " instead of " << text_of(want);
    }
}

}  // namespace
}  // namespace korvel
