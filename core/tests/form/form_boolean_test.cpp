// Booleans with form bodies: a cut, join or intersect changes a form body exactly as it changes a plain
// body of the same shape, in the kernel layer and in a rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../kernel/kernel_test.h"
#include "../kernel/test_shapes.h"
#include "../rebuild/plate_doc.h"
#include "cages.h"
#include "form/build_form.h"
#include "model/document.h"
#include "occt/bindings.h"
#include "rebuild/rebuild.h"

namespace korvel {
namespace {

using testing::Cage;
using testing::form_feature;
using testing::KernelTest;

constexpr double kPi = 3.14159265358979323846;

ShapeHandle form_body(const Cage& c) { return testing::take(build_form(c.verts, c.faces, c.creases)); }

ShapeHandle through_cylinder() { return testing::take(make_cylinder({0, 0, -20}, {0, 0, 1}, 3, 40)); }
ShapeHandle corner_box() { return testing::box(5, 5, 5, 10, 10, 10); }

struct BooleanCase {
  const char* label;
  BooleanOp op;
  ShapeHandle (*tool)();
  double volume;  // of the sharp form box [-10, 10]^3 with the tool
};

// The surfaces of form bodies were of a type of their own, which OpenCASCADE's intersectors did not know:
// every boolean with a form body found no intersection and returned the body as it was, reported as done.
TEST_F(KernelTest, FormBodyBooleansLeftTheBodyUnchanged) {
  const BooleanCase cases[] = {
      {"cut by a through cylinder", BooleanOp::cut, through_cylinder, 8000 - kPi * 9 * 20},
      {"joined with an overlapping box", BooleanOp::fuse, corner_box, 8000 + 1000 - 125},
      {"intersected with an overlapping box", BooleanOp::common, corner_box, 125},
  };
  const ShapeHandle sharp = form_body(testing::sharp_box_cage(10));
  const ShapeHandle plain = testing::box(-10, -10, -10, 20, 20, 20);
  ASSERT_NEAR(testing::volume(sharp), 8000, 1e-6 * 8000);
  for (const BooleanCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ShapeHandle on_form = testing::take(boolean_shapes(sharp, c.tool(), c.op));
    const ShapeHandle on_plain = testing::take(boolean_shapes(plain, c.tool(), c.op));
    EXPECT_TRUE(testing::valid(on_form));
    EXPECT_NEAR(testing::volume(on_form), c.volume, 1e-6 * 8000);
    EXPECT_NEAR(testing::volume(on_form), testing::volume(on_plain), 1e-6 * 8000);
  }
}

ShapeHandle octant_box() { return testing::box(0, 0, 0, 20, 20, 20); }

// The smooth box has no plain twin; the cut and the intersection by the same tool must share out its volume,
// and the box standing on one corner of the centre holds an eighth of it, by symmetry.
TEST_F(KernelTest, SmoothFormBodyIsSharedOutByACutAndAnIntersection) {
  const ShapeHandle smooth = form_body(testing::box_cage(10));
  // Integrated over the faces as the results' volumes are: its volume known from the patches is exact, theirs
  // carry the integration's error (about 1e-5 of it).
  const auto measured = face_mass_properties(smooth);
  ASSERT_TRUE(measured);
  const double whole = measured->volume;
  for (ShapeHandle (*tool)() : {through_cylinder, octant_box}) {
    const double cut = testing::volume(testing::take(boolean_shapes(smooth, tool(), BooleanOp::cut)));
    const double common = testing::volume(testing::take(boolean_shapes(smooth, tool(), BooleanOp::common)));
    const double joined = testing::volume(testing::take(boolean_shapes(smooth, tool(), BooleanOp::fuse)));
    EXPECT_GT(common, 1e-2 * whole) << "the tool passes through the body";
    EXPECT_NEAR(cut + common, whole, 1e-5 * whole);
    EXPECT_NEAR(joined, whole + testing::volume(tool()) - common, 1e-5 * whole);
  }
  const double eighth = testing::volume(testing::take(boolean_shapes(smooth, octant_box(), BooleanOp::common)));
  EXPECT_NEAR(eighth, whole / 8, 1e-5 * whole);
}

Cage raised(Cage c, double dz) {
  for (auto& v : c.verts) v[2] += dz;
  return c;
}

// A one-sided extrude cut from the sketch plane up through the form box standing on it.
TEST_F(KernelTest, ExtrudeCutThroughAFormBodyLeftItWhole) {
  const std::string text = features_doc({form_feature("form", raised(testing::sharp_box_cage(10), 10)),
                                         rect_extrusion("s1", "hole", -3, -4, 3, 4, 30, "cut")});
  auto doc = document_from_json(text);
  ASSERT_TRUE(doc) << doc.error();
  RebuildOutput out = rebuild_document(*doc);
  for (const FeatureStatus& f : out.features) EXPECT_TRUE(f.ok) << f.error.value_or("");
  ASSERT_EQ(out.bodies.size(), 1u);
  EXPECT_NEAR(out.infos[0].volume, 8000 - 6 * 8 * 20, 1e-6 * 8000);
  EXPECT_TRUE(testing::valid(out.bodies[0]));
}

}  // namespace
}  // namespace korvel
