// The check on the bodies the offset and sewing arms report: OpenCASCADE's checker, and every solid holding
// material with its faces pointing outwards, one solid at a time.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "estimate_check.h"
#include "kernel_test.h"
#include "occt/bindings.h"
#include "occt_shapes.h"
#include "rebuild/body_guard.h"
#include "rebuild/kernel_caches.h"

namespace korvel {
namespace {

using testing::own;

constexpr BodyFaults kFaults{"not valid", "inside out", "no volume"};

TopoDS_Shape cube(double side, gp_Pnt corner = gp_Pnt(0, 0, 0)) {
  return BRepPrimAPI_MakeBox(corner, side, side, side).Shape();
}

TopoDS_Shape compound_of(const std::vector<TopoDS_Shape>& shapes) {
  BRep_Builder b;
  TopoDS_Compound c;
  b.MakeCompound(c);
  for (const TopoDS_Shape& s : shapes) b.Add(c, s);
  return c;
}

// A solid bounded by five of a cube's six faces: its shell is open, which the checker refuses.
TopoDS_Shape open_solid() {
  BRep_Builder b;
  TopoDS_Shell shell;
  b.MakeShell(shell);
  int n = 0;
  for (TopExp_Explorer ex(cube(10), TopAbs_FACE); ex.More(); ex.Next())
    if (n++ < 5) b.Add(shell, ex.Current());
  return BRepBuilderAPI_MakeSolid(shell).Solid();
}

// A solid whose one shell is a square face and the same face turned over: it bounds nothing.
TopoDS_Shape flat_solid() {
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 10, 0, 10).Face();
  BRep_Builder b;
  TopoDS_Shell shell;
  b.MakeShell(shell);
  b.Add(shell, face);
  b.Add(shell, face.Reversed());
  return BRepBuilderAPI_MakeSolid(shell).Solid();
}

struct GuardCase {
  const char* label;
  TopoDS_Shape (*shape)();
  std::string error;  // empty: sound
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.label; }

class BodyGuard : public testing::KernelTestP<GuardCase> {};

TEST_P(BodyGuard, PassesSoundBodiesAndNamesTheFault) {
  const GuardCase& c = GetParam();
  auto checked = sound_body(own(c.shape()), kFaults);
  if (c.error.empty()) {
    EXPECT_TRUE(checked.ok()) << checked.error();
  } else {
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BodyGuard,
    ::testing::Values(
        GuardCase{"Cube", [] { return cube(10); }, ""},
        GuardCase{"TwoCubesApart",
                  [] {
                    return compound_of({cube(10), cube(10, gp_Pnt(20, 0, 0))});
                  },
                  ""},
        GuardCase{"SurfaceBody",
                  [] {
                    return TopoDS_Shape(
                        BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 10, 0, 10).Face());
                  },
                  ""},
        GuardCase{"CubeInsideOut", [] { return cube(10).Reversed(); }, "inside out"},
        // The whole compound measures 1000 - 8 = 992 mm³: only each solid on its own shows the small one turned.
        GuardCase{"InsideOutSolidBesideASoundOne",
                  [] {
                    return compound_of({cube(10), cube(2, gp_Pnt(20, 0, 0)).Reversed()});
                  },
                  "inside out"},
        GuardCase{"SolidBoundingNothing", flat_solid, "no volume"},
        GuardCase{"OpenShellMadeASolid", open_solid, "not valid"}),
    testing::by_label);

// The bodies a feature leaves, checked against the bodies it found: a combine that takes its tool away closes the
// bodies after it up, so a body's place no longer tells what stood there before. Paired by place, the surface body
// behind the tool was taken for the tool turned into faces, and the default drafts' join failed.
enum class Made { solid, sheet, empty, flat, slab, film };

TopoDS_Shape made_shape(Made m) {
  switch (m) {
    case Made::solid:
      return cube(10);
    case Made::sheet:
      return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 10, 0, 10).Face();
    case Made::empty:
      return compound_of({});
    case Made::flat:
      return flat_solid();
    // Thin, but 20 times thicker than the modelling tolerance: it holds material.
    case Made::slab:
      return BRepPrimAPI_MakeBox(10, 10, 2e-4).Shape();
    // A fiftieth of the modelling tolerance thick: faces lying on one another.
    case Made::film:
      return BRepPrimAPI_MakeBox(10, 10, 2e-7).Shape();
  }
  return {};
}

struct Left {
  int kept = -1;  // the place of an untouched body as the feature found it; -1: a body the feature made
  Made made = Made::solid;
};
constexpr Left kept(int place) { return {place}; }
constexpr Left made(Made m) { return {-1, m}; }

struct LeftCase {
  const char* label;
  std::vector<Made> found;
  std::vector<Left> left;
  bool may_empty;
  std::string error;  // empty: held
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.label; }

class LeftBodies : public testing::KernelTestP<LeftCase> {};

TEST_P(LeftBodies, AreJudgedAgainstTheBodiesTheyTookThePlaceOf) {
  const LeftCase& c = GetParam();
  std::vector<ShapeHandle> found;
  for (Made m : c.found) found.push_back(own(made_shape(m)));
  const BodiesBefore before = bodies_before(found);
  std::vector<ShapeHandle> left;
  for (const Left& l : c.left)
    left.push_back(l.kept >= 0 ? std::move(found[static_cast<std::size_t>(l.kept)]) : own(made_shape(l.made)));
  const auto held = check_left_bodies(before, left, "combine", c.may_empty);
  if (c.error.empty()) {
    EXPECT_TRUE(held.ok()) << held.error();
  } else {
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeftBodies,
    ::testing::Values(
        LeftCase{"JoinTakesTheToolAfterItsBaseWithASurfaceBehind",
                 {Made::solid, Made::solid, Made::sheet},
                 {made(Made::solid), kept(2)},
                 false,
                 ""},
        // A surface cut by a solid that stood before it: which of the two the faces replaced is not known.
        LeftCase{"SurfaceCutByASolidBeforeIt", {Made::solid, Made::sheet}, {made(Made::sheet)}, false, ""},
        LeftCase{"SolidTurnedIntoFacesBeforeAnUntouchedSolid",
                 {Made::solid, Made::solid},
                 {made(Made::sheet), kept(1)},
                 false,
                 "combine failed - the result is no longer a solid"},
        LeftCase{"SolidTurnedIntoFacesBehindARemovedOne",
                 {Made::solid, Made::solid, Made::solid},
                 {kept(1), made(Made::sheet)},
                 false,
                 "combine failed - the result is no longer a solid"},
        LeftCase{"NewSurfaceBody", {Made::solid}, {kept(0), made(Made::sheet)}, false, ""},
        LeftCase{"CutTakesAllOfABody", {Made::solid, Made::solid}, {made(Made::empty), kept(1)}, true, ""},
        LeftCase{"EmptyBodyWhereNothingMayBeTaken",
                 {Made::solid},
                 {made(Made::empty)},
                 false,
                 "combine failed - the result is empty"},
        LeftCase{
            "NewEmptyBody", {Made::solid}, {kept(0), made(Made::empty)}, true, "combine failed - the result is empty"},
        LeftCase{"SolidOfNoVolume",
                 {Made::solid, Made::sheet},
                 {kept(0), kept(1), made(Made::flat)},
                 false,
                 "combine failed - the result has no volume"},
        LeftCase{"ThinSlabHoldsMaterial", {Made::solid}, {made(Made::slab)}, false, ""},
        LeftCase{"FilmThinnerThanTheToleranceHoldsNone",
                 {Made::solid},
                 {made(Made::film)},
                 false,
                 "combine failed - the result has no volume"}),
    testing::by_label);

// The check's measures from faces integrated once each, against the whole solid's integral: the area to 1e-12 of
// it, the volume well inside its margin, and no margin where the faces' sums do not follow the whole integral.
TopoDS_Shape filleted_box() {
  BRepPrimAPI_MakeBox box(20, 30, 10);
  BRepFilletAPI_MakeFillet fillet(box.Shape());
  int n = 0;
  for (TopExp_Explorer ex(box.Shape(), TopAbs_EDGE); ex.More(); ex.Next())
    if (n++ % 3 == 0) fillet.Add(2, TopoDS::Edge(ex.Current()));
  return fillet.Shape();
}

TopoDS_Shape chamfered_plate_with_hole() {
  const TopoDS_Shape plate = BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, 0), 40, 20, 4).Shape(),
                                             BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 5, -1), gp_Dir(0, 0, 1)), 3, 6))
                                 .Shape();
  BRepFilletAPI_MakeChamfer chamfer(plate);
  TopExp_Explorer ex(plate, TopAbs_EDGE);
  chamfer.Add(0.5, TopoDS::Edge(ex.Current()));
  return chamfer.Shape();
}

struct EstimateCase {
  const char* label;
  TopoDS_Shape (*shape)();
  bool decided;  // whether the faces' sums can stand for the whole integral
};

void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.label; }

class SolidEstimates : public testing::KernelTestP<EstimateCase> {};

TEST_P(SolidEstimates, StayWithinTheirMarginOfTheWholeIntegral) {
  const EstimateCase& c = GetParam();
  const KernelCachesForRebuild shares;
  const ShapeHandle body = own(c.shape());
  // Twice: the second time every face's share is one kept from the first.
  for (int round = 0; round < 2; ++round) testing::expect_estimates_hold(body, c.decided, /*thick=*/true);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SolidEstimates,
    ::testing::Values(EstimateCase{"Cube", [] { return cube(10); }, true},
                      EstimateCase{"TwoCubesApart",
                                   [] {
                                     return compound_of({cube(10), cube(4, gp_Pnt(20, 0, 0))});
                                   },
                                   true},
                      EstimateCase{"FilletedBox", filleted_box, true},
                      EstimateCase{"ChamferedPlateWithHole", chamfered_plate_with_hole, true},
                      EstimateCase{"Sphere", [] { return BRepPrimAPI_MakeSphere(gp_Pnt(3, -2, 1), 7).Shape(); }, true},
                      // One vertex: the spread of the vertices says nothing of its size.
                      EstimateCase{"Torus", [] { return BRepPrimAPI_MakeTorus(9, 2).Shape(); }, true},
                      EstimateCase{"OpenShellMadeASolid", open_solid, false},
                      EstimateCase{"WholeFreeformPatches",
                                   [] { return BRepBuilderAPI_NurbsConvert(cube(10), Standard_True).Shape(); }, false}),
    testing::by_label);

// A face's share is kept while the face lives: a body whose faces are new (another size, or a face a fillet
// replaced) is measured afresh, whatever memory its faces took.
class FaceShares : public testing::KernelTest {};

TEST_F(FaceShares, FollowFacesThatReplacedOthers) {
  const KernelCachesForRebuild shares;
  const auto same_area = [](const ShapeHandle& body) {
    auto sizes = solid_sizes(body);
    auto estimates = solid_estimates(body);
    if (!sizes.ok() || !estimates.ok() || sizes->size() != 1 || estimates->size() != 1) return false;
    return std::abs((*estimates)[0].area - (*sizes)[0].area) <= 1e-12 * (*sizes)[0].area &&
           std::abs((*estimates)[0].volume - (*sizes)[0].volume) <= (*estimates)[0].margin;
  };
  for (int i = 1; i <= 12; ++i) {
    // Released before the next is made, so that its faces' memory is free to be taken again.
    const ShapeHandle body = own(cube(i));
    EXPECT_TRUE(same_area(body)) << "cube of " << i;
  }
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(20, 30, 10).Shape();
  const ShapeHandle plain = own(box);
  ASSERT_TRUE(same_area(plain));
  BRepFilletAPI_MakeFillet fillet(box);
  fillet.Add(3, TopoDS::Edge(TopExp_Explorer(box, TopAbs_EDGE).Current()));
  const ShapeHandle rounded = own(fillet.Shape());
  EXPECT_TRUE(same_area(rounded));
  auto before = solid_estimates(plain);
  auto after = solid_estimates(rounded);
  ASSERT_TRUE(before.ok() && after.ok());
  EXPECT_LT((*after)[0].area, (*before)[0].area);
}

TEST(BodyGuardText, AFailedOperationPassesItsOwnTextThrough) {
  auto checked = sound_body(fail("shell failed - the faces could not be offset"), kFaults);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "shell failed - the faces could not be offset");
}

}  // namespace
}  // namespace korvel
