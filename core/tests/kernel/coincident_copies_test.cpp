// Copies placed on the shape they copy, told from its faces' surfaces: a copy that coincides face for face
// (a body that repeats itself under a turn or a mirror), and how many curved faces of the copies lie on the
// shape's own.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "kernel_test.h"
#include "occt_shapes.h"

namespace korvel {
namespace {

using testing::box;
using testing::KernelTest;
using testing::own;
using M = std::array<double, 12>;

// A turn by `degrees` about the axis through p along z.
M turn_about_z(double degrees, double px, double py) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  return {c, -s, 0, px - c * px + s * py, s, c, 0, py - s * px - c * py, 0, 0, 1, 0};
}
M shift(double x, double y, double z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}; }
// The mirror in the plane x = d.
M mirror_x(double d) { return {-1, 0, 0, 2 * d, 0, 1, 0, 0, 0, 0, 1, 0}; }

struct CopiesCase {
  const char* label;
  std::function<ShapeHandle()> shape;
  std::vector<M> placements;
  int whole;  // the first copy that coincides with the shape, 0: none
  int lying;  // curved faces of all the copies on the shape's own
  int faces;  // of the shape
};

void PrintTo(const CopiesCase& c, std::ostream* os) { *os << c.label; }

class CopiesOnShape : public testing::KernelTestP<CopiesCase> {};

TEST_P(CopiesOnShape, FindsCopiesLyingOnTheShape) {
  const CopiesCase& c = GetParam();
  ShapeHandle shape = c.shape();
  std::vector<double> flat;
  for (const M& m : c.placements) flat.insert(flat.end(), m.begin(), m.end());
  int out[3] = {-1, -1, -1};
  ASSERT_EQ(occt_copies_on_shape(shape.raw(), static_cast<int>(c.placements.size()), flat.data(), out), 1)
      << error_text();
  EXPECT_EQ(out[0], c.whole);
  EXPECT_EQ(out[1], c.lying);
  EXPECT_EQ(out[2], c.faces);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopiesOnShape,
    ::testing::Values(
        // The side, top and bottom of a cylinder turned about its own axis lie where they were.
        CopiesCase{"CylinderTurnedAboutItsAxis",
                   [] { return testing::upright_cylinder(5, 10); },
                   {turn_about_z(30, 0, 0)},
                   1,
                   1,
                   3},
        // Off its axis only the top and bottom planes overlap the cylinder's own.
        CopiesCase{"CylinderTurnedAboutAnotherAxis",
                   [] { return testing::upright_cylinder(5, 10); },
                   {turn_about_z(30, 2, 0)},
                   0,
                   0,
                   3},
        CopiesCase{"SphereTurnedAboutItsCentre",
                   [] { return own(BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 4).Shape()); },
                   {turn_about_z(77, 1, 2)},
                   1,
                   1,
                   1},
        CopiesCase{"ConeTurnedAboutItsAxis",
                   [] { return own(BRepPrimAPI_MakeCone(4, 1, 6).Shape()); },
                   {turn_about_z(45, 0, 0), turn_about_z(90, 0, 0)},
                   1,
                   2,
                   3},
        CopiesCase{"TorusTurnedAboutItsAxis",
                   [] { return own(BRepPrimAPI_MakeTorus(10, 2).Shape()); },
                   {turn_about_z(10, 3, 0), turn_about_z(10, 0, 0)},
                   2,
                   1,
                   1},
        // A box mirrored in its middle plane is itself; in its side it only touches: no face bounds the same side.
        CopiesCase{"BoxMirroredInItsMiddle", [] { return box(10, 4, 2); }, {mirror_x(5)}, 1, 0, 6},
        CopiesCase{"BoxShiftedHalfItsLength", [] { return box(10, 4, 2); }, {shift(5, 0, 0)}, 0, 0, 6},
        CopiesCase{"BoxShiftedApart", [] { return box(10, 4, 2); }, {shift(30, 0, 0)}, 0, 0, 6},
        // Faces on one plane are not counted: they are cheap to join. The side of a cylinder counts once a copy.
        CopiesCase{"TwoCopiesOfACylinderAlongItsAxis",
                   [] { return testing::upright_cylinder(5, 10); },
                   {shift(0, 0, 3), shift(0, 0, 6), shift(0, 0, 30)},
                   0,
                   2,
                   3}),
    testing::by_label);

TEST_F(KernelTest, CopiesOfAnUnknownShapeFail) {
  const int released = box(1, 1, 1).raw();
  const double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  int out[3];
  EXPECT_EQ(occt_copies_on_shape(released, 1, m, out), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
}

}  // namespace
}  // namespace korvel
