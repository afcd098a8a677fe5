// The check on the bodies the offset and sewing arms report: OpenCASCADE's checker, and every solid holding
// material with its faces pointing outwards, one solid at a time.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Pln.hxx>

#include <string>
#include <vector>

#include "kernel_test.h"
#include "occt_shapes.h"
#include "rebuild/body_guard.h"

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
enum class Made { solid, sheet, empty, flat };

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
                 "combine failed - the result has no volume"}),
    testing::by_label);

TEST(BodyGuardText, AFailedOperationPassesItsOwnTextThrough) {
  auto checked = sound_body(fail("shell failed - the faces could not be offset"), kFaults);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "shell failed - the faces could not be offset");
}

}  // namespace
}  // namespace korvel
