// Shell, offset and thicken of real bodies: volumes, validity and the texts of refusals.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Message_ProgressIndicator.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "kernel/occt_offset.h"
#include "kernel/runtime/progress.h"
#include "kernel_test.h"
#include "occt/dressup.h"
#include "occt/offset.h"
#include "occt_shapes.h"

namespace korvel {
namespace {

using testing::box;
using testing::KernelTest;
using testing::KernelTestP;
using testing::volume_of;

constexpr double kPi = std::numbers::pi;
constexpr const char* kShellFailed =
    "shell failed - the faces could not be offset (try another wall thickness, or fewer faces to remove)";
const Vec3 kTop{5, 5, 10}, kBottom{5, 5, 0}, kSideX{10, 5, 5};

bool valid(const ShapeHandle& h) { return BRepCheck_Analyzer(testing::shape_of(h)).IsValid(); }

// A 10 x 10 square face on z = 0: a surface body.
ShapeHandle square_sheet() {
  return testing::own(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 10, 0, 10).Face());
}

// A 40 x 30 x 20 box with its upright edges rounded R4, every other edge R2, and a hole of radius 5 through it.
ShapeHandle rounded_box_with_hole() {
  TopoDS_Shape body = BRepPrimAPI_MakeBox(40, 30, 20).Shape();
  auto round = [&](double radius, bool upright) {
    BRepFilletAPI_MakeFillet fillet(body);
    for (TopExp_Explorer ex(body, TopAbs_EDGE); ex.More(); ex.Next()) {
      const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
      BRepAdaptor_Curve c(e);
      const bool is_upright = std::abs(c.Value(c.FirstParameter()).Z() - c.Value(c.LastParameter()).Z()) > 1;
      if (is_upright == upright) fillet.Add(radius, e);
    }
    body = fillet.Shape();
  };
  round(4, true);
  round(2, false);
  return testing::own(
      BRepAlgoAPI_Cut(body, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -10), gp_Dir(0, 0, 1)), 5, 40).Shape())
          .Shape());
}

const Vec3 kRoundedTop{30, 15, 20};

struct ShellCase {
  const char* label;
  std::function<ShapeHandle()> body;
  std::vector<Vec3> open;
  double thickness;
  double volume;      // of the result when error is empty
  std::string error;  // empty: success
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.label; }

class Shell : public KernelTestP<ShellCase> {};

TEST_P(Shell, HollowsToTheWallOrSaysWhy) {
  const ShellCase& c = GetParam();
  ShapeHandle body = c.body();
  const double before = volume_of(body);
  auto r = shell_solid(body, c.open, c.thickness);
  EXPECT_NEAR(volume_of(body), before, 1e-9) << "the input body is never changed";
  if (!c.error.empty()) {
    ASSERT_FALSE(r.ok()) << "volume " << volume_of(*r);
    EXPECT_EQ(r.error(), c.error);
    return;
  }
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NEAR(volume_of(*r), c.volume, 1e-3 * c.volume);
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_TRUE(valid(*r));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Shell,
    ::testing::Values(
        ShellCase{"BoxOpenAtTheTop", [] { return box(10, 10, 10); }, {kTop}, 1.0, 1000 - 8 * 8 * 9, ""},
        ShellCase{"BoxOpenOnTwoFaces", [] { return box(10, 10, 10); }, {kTop, kBottom}, 1.0, 1000 - 8 * 8 * 10, ""},
        ShellCase{"ClosedHollowWithoutOpenFaces", [] { return box(10, 10, 10); }, {}, 1.0, 1000 - 8 * 8 * 8, ""},
        ShellCase{"CupFromACylinder",
                  [] { return testing::upright_cylinder(5, 10); },
                  {{0, 0, 10}},
                  1.0,
                  kPi*(25 * 10 - 16 * 9),
                  ""},
        // A wall past half the part closes its cavity: the text says which wall fits.
        ShellCase{"WallThickerThanThePart",
                  [] { return box(10, 10, 10); },
                  {kTop},
                  6.0,
                  0,
                  "shell failed - a wall of 6 mm closes the 10 mm wide cavity (use a wall thinner than 5 mm)"},
        // A negative wall lies outside: side and bottom slabs, rounded along the edges and corners.
        ShellCase{
            "WallOutsideWhenNegative", [] { return box(10, 10, 10); }, {kTop}, -1.0, 500 + 20 * kPi + 2 * kPi / 3, ""},
        // An outer wall holds more than the body once it is thicker than about a third of it; such a wall was
        // refused for its size, and a later attempt's inside-out body (a negative volume) taken instead.
        ShellCase{"WallOutsideHoldingMoreThanTheBody",
                  [] { return box(10, 10, 10); },
                  {kTop},
                  -6.0,
                  500 * 6 + 80 * kPi * 36 / 4 + 4 * kPi * 216 / 6,
                  ""},
        ShellCase{"HugeWall",
                  [] { return box(10, 10, 10); },
                  {kTop},
                  1e6,
                  0,
                  "shell failed - a wall of 1e+06 mm closes the 10 mm wide cavity (use a wall thinner than 5 mm)"},
        ShellCase{"WallNotANumber",
                  [] { return box(10, 10, 10); },
                  {kTop},
                  std::nan(""),
                  0,
                  "shell thickness is not a finite number"},
        // The R2 rounds would offset into lines, where the offset never comes back; the hole's wall grows.
        ShellCase{"WallAsThickAsARound",
                  rounded_box_with_hole,
                  {kRoundedTop},
                  2.0,
                  0,
                  "shell failed - a wall of 2 mm does not fit inside a rounded face of radius 2 mm (use a wall "
                  "thinner than 1.994 mm)"},
        // Just under the radius OpenCASCADE's offset gave a body far off its wall, without a word; the band it
        // cannot take grows with the part (here 1e-4 of its 54 mm diagonal).
        ShellCase{"WallJustUnderARound",
                  rounded_box_with_hole,
                  {kRoundedTop},
                  1.9998,
                  0,
                  "shell failed - a wall of 1.9998 mm does not fit inside a rounded face of radius 2 mm (use a wall "
                  "thinner than 1.994 mm)"},
        ShellCase{"WallThickerThanACylinder",
                  [] { return testing::upright_cylinder(5, 10); },
                  {{0, 0, 10}},
                  6.0,
                  0,
                  "shell failed - a wall of 6 mm does not fit inside a rounded face of radius 5 mm (use a wall "
                  "thinner than 4.998 mm)"},
        ShellCase{"OutsideWallAsThickAsAHole",
                  rounded_box_with_hole,
                  {kRoundedTop},
                  -5.0,
                  0,
                  "shell failed - a wall of 5 mm does not fit inside a rounded face of radius 5 mm (use a wall "
                  "thinner than 4.994 mm)"},
        ShellCase{"ZeroWall", [] { return box(10, 10, 10); }, {kTop}, 0.0, 0, kShellFailed},
        ShellCase{"OpenFaceNotOnTheBody",
                  [] { return box(10, 10, 10); },
                  {{5, 5, 30}},
                  1.0,
                  0,
                  "referenced face no longer exists"}),
    testing::by_label);

TEST_F(KernelTest, ThinWallOfARoundedPartStillBuilds) {
  ShapeHandle body = rounded_box_with_hole();
  auto r = shell_solid(body, {kRoundedTop}, 1.0);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_TRUE(valid(*r));
  EXPECT_LT(volume_of(*r), 0.5 * volume_of(body));
}

TEST_F(KernelTest, OffsetMovesEveryFaceAndRoundsOutwardCorners) {
  ShapeHandle body = box(10, 10, 10);
  auto out = offset_shape(body, 1.0);
  auto in = offset_shape(body, -1.0);
  ASSERT_TRUE(out.ok()) << out.error();
  ASSERT_TRUE(in.ok()) << in.error();
  // Faces pushed out by 1, edges grown into quarter cylinders, corners into eighth spheres.
  EXPECT_NEAR(volume_of(*out), 1000 + 600 + 12 * 10 * kPi / 4 + 4 * kPi / 3, 1e-2);
  EXPECT_NEAR(volume_of(*in), 512, 1e-3);
  EXPECT_TRUE(valid(*out));
}

TEST_F(KernelTest, ThickenFaceGrowsAlongTheNormalAndFixesOrientation) {
  ShapeHandle body = box(10, 10, 10);
  auto up = thicken_face(body, kTop, 2.0);
  auto down = thicken_face(body, kTop, -2.0);
  ASSERT_TRUE(up.ok()) << up.error();
  ASSERT_TRUE(down.ok()) << down.error();
  EXPECT_NEAR(volume_of(*up), 200, 1e-6);
  EXPECT_NEAR(volume_of(*down), 200, 1e-6) << "an inward thickening is turned right way out";
  EXPECT_NEAR(testing::bbox_of(*up)[5], 12, 1e-6);
  EXPECT_NEAR(testing::bbox_of(*down)[2], 8, 1e-6);
  EXPECT_NEAR(volume_of(body), 1000, 1e-9) << "the picked body stays";
}

// A slab turned right way out only as a whole came out of a later fillet with a negative volume and invalid.
TEST_F(KernelTest, AThickenedFaceIsRightWayOutFaceByFaceSoAFilletOnItHolds) {
  for (double t : {2.0, -2.0}) {
    ShapeHandle body = box(10, 10, 10);
    auto slab = thicken_face(body, kTop, t);
    ASSERT_TRUE(slab.ok()) << slab.error();
    // the slab's edge along x on its far side from the box
    const double z = t > 0 ? 12 : 8;
    auto rounded = fillet_edges(*slab, {{5, 0, z}}, 1.0);
    ASSERT_TRUE(rounded.ok()) << rounded.error();
    EXPECT_NEAR(volume_of(*rounded), 200 - (1 - kPi / 4) * 10, 1e-6) << t;
    EXPECT_TRUE(valid(*rounded)) << t;
  }
}

TEST_F(KernelTest, ThickenFaceWithoutOrientationFixKeepsWhatTheOffsetMade) {
  ShapeHandle body = box(10, 10, 10);
  auto fixed = thicken_face(body, kTop, -2.0);
  auto raw = thicken_face_unoriented(body, kTop, -2.0);
  ASSERT_TRUE(fixed.ok() && raw.ok());
  EXPECT_NEAR(std::abs(volume_of(*raw)), 200, 1e-6);
  EXPECT_GT(volume_of(*fixed), 0);
}

TEST_F(KernelTest, ThickenSurfaceNeverGivesAnInsideOutSolid) {
  for (double t : {2.0, -2.0}) {
    ShapeHandle sheet = square_sheet();
    auto r = thicken_surface(sheet, t);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_NEAR(volume_of(*r), 200, 1e-6) << t;
    EXPECT_EQ(occt_count_solids(r->raw()), 1);
  }
}

// An offset by a number that is not finite never finished.
TEST_F(KernelTest, OffsetsByNumbersThatAreNotFiniteAreRefused) {
  const double inf = INFINITY;
  ShapeHandle body = box(10, 10, 10);
  ShapeHandle sheet = square_sheet();
  const std::pair<Result<ShapeHandle>, const char*> cases[] = {
      {offset_shape(body, std::nan("")), "offset distance is not a finite number"},
      {offset_shape(body, -inf), "offset distance is not a finite number"},
      {thicken_face(body, kTop, inf), "thickness is not a finite number"},
      {thicken_surface(sheet, std::nan("")), "thickness is not a finite number"},
  };
  for (const auto& [r, text] : cases) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), text);
  }
}

// Asks for a break at once, as a time limit that has run out does.
class BreakAtOnce : public Message_ProgressIndicator {
 public:
  Standard_Boolean UserBreak() override { return Standard_True; }
  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}
};

TEST_F(KernelTest, ABreakOnTheCallingThreadStopsTheShellChainAndTheOffsets) {
  ShapeHandle body = box(10, 10, 10);
  kernel::ThreadProgress progress(new BreakAtOnce);
  auto shell = shell_solid(body, {kTop}, 1.0);
  ASSERT_FALSE(shell.ok());
  EXPECT_EQ(shell.error(), kShellFailed);
  auto offset = offset_shape(body, 1.0);
  ASSERT_FALSE(offset.ok());
  EXPECT_EQ(offset.error(), "offset failed");
}

TEST_F(KernelTest, OffsetEntriesRefuseUnknownHandlesAndLostFaces) {
  const double top[3] = {5, 5, 10};
  const int released = box(10, 10, 10).raw();
  EXPECT_EQ(occt_shell(released, 1, top, 1.0), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_EQ(occt_offset(released, 1.0), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_EQ(occt_thicken_surface(released, 1.0), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_EQ(occt_thicken(released, top, 1.0, 1), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  ShapeHandle body = box(10, 10, 10);
  auto lost = thicken_face(body, {5, 5, 20}, 1.0);
  ASSERT_FALSE(lost.ok());
  EXPECT_EQ(lost.error(), "referenced face no longer exists");
}

}  // namespace
}  // namespace korvel
