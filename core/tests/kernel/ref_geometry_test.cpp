// Reference records: the kernel's 14 numbers read into a record and written back unchanged, one
// row per type, from numbers the kernel itself wrote.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>

#include <cmath>

#include "kernel/occt_refs.h"
#include "kernel_test.h"
#include "occt/ref_geometry.h"
#include "occt_shapes.h"

namespace korvel {
namespace {

using testing::KernelTestP;
using testing::own;

enum class Body { Box, Cylinder, Cone, FreeformBox };

struct RefCase {
  const char* label;
  Body body;
  int kind;  // 0 edge, 1 face, 2 vertex
  Vec3 pick;
  std::size_t type;
};

ShapeHandle make(Body b) {
  switch (b) {
    case Body::Box:
      return own(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
    case Body::Cylinder:
      return testing::upright_cylinder(3.0, 8.0);
    case Body::Cone:
      return own(BRepPrimAPI_MakeCone(4.0, 2.0, 6.0).Shape());
    case Body::FreeformBox:
      return own(BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeBox(10, 10, 10).Shape()).Shape());
  }
  return ShapeHandle();
}

class RefRecord : public KernelTestP<RefCase> {};

TEST_P(RefRecord, ReadsTheKernelsNumbersAndWritesThemBackUnchanged) {
  const RefCase& c = GetParam();
  ShapeHandle body = make(c.body);
  RefNumbers numbers{};
  ASSERT_EQ(occt_snap_reference(body.raw(), c.kind, c.pick.data(), numbers.data()), 1);
  const RefGeometry record = ref_from_numbers(numbers);
  EXPECT_EQ(record.index(), c.type);
  EXPECT_EQ(ref_numbers(record), numbers) << "the page must receive exactly what the kernel wrote";
  // A record's point is where the numbers put it, whatever its type calls it.
  const Vec3 point = std::visit(
      [](const auto& r) {
        if constexpr (requires { r.centre; })
          return r.centre;
        else
          return r.point;
      },
      record);
  EXPECT_EQ(point, (Vec3{numbers[1], numbers[2], numbers[3]}));
}

INSTANTIATE_TEST_SUITE_P(EveryType, RefRecord,
                         ::testing::Values(RefCase{"other_face", Body::FreeformBox, 1, {5, 5, 12}, 0},
                                           RefCase{"other_edge", Body::FreeformBox, 0, {5, -1, 0}, 0},
                                           RefCase{"line", Body::Box, 0, {4, -1, 0}, 1},
                                           RefCase{"circle", Body::Cylinder, 0, {0, 3.5, 8.5}, 2},
                                           RefCase{"plane", Body::Box, 1, {5, 5, 11}, 3},
                                           RefCase{"cylinder_axis", Body::Cylinder, 1, {3.5, 0, 4}, 4},
                                           RefCase{"cone_axis", Body::Cone, 1, {3.5, 0, 3}, 4},
                                           RefCase{"point", Body::Box, 2, {10.3, 9.8, 11}, 5}),
                         testing::by_label);

// Numbers no kernel writes today still read as something, never as a wrong type.
TEST(RefRecordNumbers, UnknownTypeReadsAsOtherKeepingPointAndEnds) {
  const RefNumbers n{9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  const RefGeometry g = ref_from_numbers(n);
  const auto* other = std::get_if<RefOther>(&g);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->point, (Vec3{1, 2, 3}));
  EXPECT_EQ(other->start, (Vec3{8, 9, 10}));
  EXPECT_EQ(other->end, (Vec3{11, 12, 13}));
}

}  // namespace
}  // namespace korvel
