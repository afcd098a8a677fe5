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

TEST(BodyGuardText, AFailedOperationPassesItsOwnTextThrough) {
  auto checked = sound_body(fail("shell failed - the faces could not be offset"), kFaults);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "shell failed - the faces could not be offset");
}

}  // namespace
}  // namespace korvel
