// Straight and tapered prisms, revolutions and lofts.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp_Explorer.hxx>

#include <cmath>
#include <numbers>

#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel_test.h"
#include "mesh_blob.h"
#include "test_shapes.h"

namespace korvel::testing {
namespace {

// Builds bodies from flat profiles by extruding, tapering, revolving and lofting them, then
// compares volume, area, bounds and solid count with values worked out by hand. In the extrusions
// and revolutions a face gives a solid and a wire an open surface, while a loft takes a flag that
// picks between the two. Refusals are compared by their exact text, apart from the loft between
// two bare points. Several tests also read the registry count before and after a call, so that a
// refused call leaves no shape behind. Bounds are six numbers: the minima of x, y and z at 0 to 2,
// the maxima at 3 to 5.
constexpr double kPi = std::numbers::pi;

TEST_F(KernelTest, ExtrudedRectangleIsAMergedBox) {
  ShapeHandle face = take(profile_face(kXY, {rect_loop(0, 0, 10, 10)}));
  ShapeHandle prism = take(extrude_profile(face, {0, 0, 10}));
  EXPECT_EQ(occt_count_solids(prism.raw()), 1);
  EXPECT_NEAR(volume(prism), 1000, 1e-6);
  EXPECT_TRUE(valid(prism));
  // Four sides and two caps make 6; a side split in two would raise the count while the volume
  // stayed 1000.
  EXPECT_EQ(read_blob(take(tessellate_shape(prism, 1, 0.5))).faces.size(), 6u)
      << "the four sides of the profile's edges must not leave split faces";
  EXPECT_NEAR(volume(face), 0, 1e-12) << "the profile stays a face";
}

TEST_F(KernelTest, ExtrudedWireIsAnOpenSurface) {
  ShapeHandle wire = take(path_wire(kXY, rect_loop(0, 0, 10, 10)));
  ShapeHandle tube = take(extrude_profile(wire, {0, 0, 5}));
  EXPECT_EQ(occt_count_solids(tube.raw()), 0);
  // The outline is 40 long and is pushed 5, so the sides hold 40 * 5 = 200. A cap at either end
  // would add 100.
  EXPECT_NEAR(area(tube), 200, 1e-6);
}

TEST_F(KernelTest, ZeroExtrusionVectorFailsWithText) {
  ShapeHandle face = rect_face(0, 0, 1, 1);
  // Read after the profile is registered, so that a difference can only come from the refused
  // call.
  int before = occt_registry_count();
  auto r = extrude_profile(face, {0, 0, 0});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "extrusion distance is 0") << "OpenCASCADE's own text named one of its classes";
  EXPECT_EQ(occt_registry_count(), before);
  // Not zero, so it gets a text of its own. With the 1e-4 below accepted, the limit must lie
  // somewhere between 1e-8 and 1e-4.
  auto tiny = extrude_profile(face, {0, 0, 1e-8});
  ASSERT_FALSE(tiny.ok());
  EXPECT_EQ(tiny.error(), "extrusion distance is too small");
  EXPECT_TRUE(extrude_profile(face, {0, 0, 1e-4}).ok()) << "the smallest distance the dialogs take";
}

TEST_F(KernelTest, TaperZeroMatchesTheStraightPrism) {
  ShapeHandle face = rect_face(0, 0, 10, 10);
  ShapeHandle tapered = take(tapered_prism(face, {0, 0, 10}, 0));
  EXPECT_NEAR(volume(tapered), 1000, 1e-6);
  EXPECT_TRUE(valid(tapered));
  std::array<double, 6> b = bbox(tapered);
  EXPECT_NEAR(b[2], 0, 1e-6);
  EXPECT_NEAR(b[5], 10, 1e-6);
}

TEST_F(KernelTest, TaperedPrismAgainstTheNormalIsMirroredBelow) {
  ShapeHandle face = rect_face(0, 0, 10, 10);
  ShapeHandle up = take(tapered_prism(face, {0, 0, 10}, 10));
  ShapeHandle down = take(tapered_prism(face, {0, 0, -10}, 10));
  // The sign of the vector picks the side of the face but must not flip the taper: a positive
  // angle narrows the prism both ways.
  EXPECT_NEAR(volume(down), volume(up), 1e-6);
  EXPECT_GT(volume(down), 0) << "never inside out";
  EXPECT_TRUE(valid(up));
  EXPECT_TRUE(valid(down));
  std::array<double, 6> bu = bbox(up), bd = bbox(down);
  EXPECT_NEAR(bd[5], 0, 1e-6);
  EXPECT_NEAR(bd[2], -10, 1e-6);
  // Indices 0, 1, 3 and 4 are the x and y bounds. The prism is widest at the profile, so they are
  // 0 and 10 for both; a taper that widened downwards would push them out by 10 * tan(10 deg) =
  // 1.76.
  for (int i : {0, 1, 3, 4}) EXPECT_NEAR(bd[i], bu[i], 1e-6) << "same taper, mirrored";
}

TEST_F(KernelTest, TaperedPrismLeansItsSidesEachWay) {
  // A square of side 10 tapered by 10 degrees over height 10: the far side is 10 -+ 2 * 10 * tan(10).
  ShapeHandle face = rect_face(0, 0, 10, 10);
  const double d = 2 * 10 * std::tan(10 * kPi / 180);
  // Volume of a square frustum of height 10 with end sides a and b. Here d is about 3.527, so the
  // inward far side is 6.473 and the volume about 688.8; outward it is 13.527 and about 1394.1.
  auto frustum = [](double a, double b) { return 10.0 / 3 * (a * a + a * b + b * b); };
  ShapeHandle inward = take(tapered_prism(face, {0, 0, 10}, 10));
  ShapeHandle outward = take(tapered_prism(face, {0, 0, 10}, -10));
  EXPECT_NEAR(volume(inward), frustum(10, 10 - d), 1e-6);
  EXPECT_TRUE(valid(inward));
  EXPECT_TRUE(valid(outward));
  // Growing corners stay sharp: the leaning sides meet each other, with no corner faces between them.
  EXPECT_NEAR(volume(outward), frustum(10, 10 + d), 1e-6);
  // Four leaning sides and two caps. Corner faces between the sides would show up here as extra
  // faces.
  EXPECT_EQ(read_blob(take(tessellate_shape(outward, 1, 0.5))).faces.size(), 6u);
  std::array<double, 6> b = bbox(outward);
  // Each side moves out by half of d, about 1.763, because d counts both sides of the square. The
  // far end therefore spans -1.763 to 11.763.
  EXPECT_NEAR(b[0], -d / 2, 1e-6);
  EXPECT_NEAR(b[4], 10 + d / 2, 1e-6);
  EXPECT_NEAR(b[5], 10, 1e-6);
}

TEST_F(KernelTest, ReversedFaceTapersLikeItsForwardTwin) {
  ShapeHandle face = rect_face(0, 0, 10, 10);
  TopoDS_Shape s;
  ASSERT_TRUE(kernel::registry_get(face.raw(), s));
  // Reversed() gives the same face with its orientation flipped. The prism must still follow the
  // given vector and narrow by the same angle, whichever way the face is turned.
  ShapeHandle reversed = registered(s.Reversed());
  ShapeHandle a = take(tapered_prism(face, {0, 0, 10}, 10)), b = take(tapered_prism(reversed, {0, 0, 10}, 10));
  EXPECT_NEAR(volume(b), volume(a), 1e-6);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(bbox(b)[i], bbox(a)[i], 1e-6) << i;
}

TEST_F(KernelTest, TaperedPrismRisesPerpendicularToTheFace) {
  ShapeHandle face = rect_face(0, 0, 10, 10);
  // Only the length of the slanted vector counts, with the side of the face it points to: sqrt(10
  // * 10 + 10 * 10) = 14.14 becomes the height. A sheared prism would instead end at z = 10 and
  // reach x = 20.
  ShapeHandle prism = take(tapered_prism(face, {10, 0, 10}, 0));
  std::array<double, 6> b = bbox(prism);
  EXPECT_NEAR(b[5], std::sqrt(200.0), 1e-6);
  EXPECT_NEAR(b[0], 0, 1e-6);
  EXPECT_NEAR(b[3], 10, 1e-6);
}

// Each refusal gives its own reason, never the text an earlier call on the thread left behind.
TEST_F(KernelTest, TaperedPrismRefusalsGiveTheirOwnReasons) {
  ShapeHandle face = rect_face(0, 0, 10, 10);
  ShapeHandle disc = take(profile_face(kXY, {{seg::Circle{{0, 0}, 10}}}));
  ShapeHandle solid = box(0, 0, 0, 1, 1, 1);
  BRepPrimAPI_MakeCylinder cyl(2, 5);
  // Just the curved side of the cylinder. Being a single face, it gets past the refusal of solids
  // and reaches the one for profiles that are not flat.
  ShapeHandle curved = registered(TopoDS_Shape(cyl.Cylinder().LateralFace()));
  struct Refusal {
    const char* name;
    int handle;
    double dz, taper;
    const char* text;
  };
  const char* meet = "the side walls meet before the far end";
  // The rows hold raw ids, so the handles above must outlive the loop: a ShapeHandle gives its id
  // back when it is destroyed. The angle 89.99995 is refused too, so the limit sits slightly below
  // 90 degrees.
  const Refusal refusals[] = {
      {"solid", solid.raw(), 10, 5, "a tapered extrusion needs a single profile face"},
      {"cylindrical face", curved.raw(), 10, 5, "a tapered extrusion needs a flat profile"},
      {"short vector", face.raw(), 1e-10, 5, "extrusion distance is 0"},
      {"taper at the limit", face.raw(), 10, 89.99995, "taper must be less than 90\u00b0"},
      {"taper beyond the limit", face.raw(), 10, -95, "taper must be less than 90\u00b0"},
      // 100 * tan(2.9 deg) = 5.07 closes the 10 mm square before the far end.
      {"taper that narrows the profile past nothing", face.raw(), 100, 2.9, meet},
      {"steep taper that narrows the profile past nothing", face.raw(), 100, 5, meet},
      // 10 * tan(45 deg) = 10: the square has closed to a point half way up.
      {"square closed half way", face.raw(), 10, 45, meet},
      // 100 * tan(10 deg) = 17.6 narrows the radius-10 disc to its tip at 56.7.
      {"disc narrowed to its tip", disc.raw(), 100, 10, meet},
      {"disc narrowed to its tip exactly at the far end", disc.raw(), 10, 45, meet},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(occt_copy_handle(0), 0);  // leaves "invalid shape handle" behind
    const int before = occt_registry_count();
    EXPECT_EQ(occt_tapered_prism(r.handle, 0, 0, r.dz, r.taper), 0) << r.name;
    EXPECT_EQ(error_text(), r.text) << r.name;
    EXPECT_EQ(occt_registry_count(), before) << r.name;
  }
}

TEST_F(KernelTest, RevolvedSquareIsAnAnnulus) {
  // A 2 x 2 square at distance 4..6 from the z axis, in the xz plane; Pappus: V = 2 pi R A.
  const PlaneFrame xz{0, 0, 0, 1, 0, 0, 0, -1, 0};
  ShapeHandle face = rect_face(4, 0, 6, 2, xz);
  ShapeHandle full = take(revolve_profile(face, {0, 0, 0}, {0, 0, 1}, 2 * kPi));
  EXPECT_EQ(occt_count_solids(full.raw()), 1);
  // The centre of the square is 5 from the axis and its area is 4, so the full turn gives 40 pi,
  // about 125.66, and the half turn below half of that.
  EXPECT_NEAR(volume(full), 2 * kPi * 5 * 4, 1e-6);
  EXPECT_TRUE(valid(full));
  ShapeHandle half = take(revolve_profile(face, {0, 0, 0}, {0, 0, 1}, kPi));
  EXPECT_NEAR(volume(half), kPi * 5 * 4, 1e-6);
  // Right-handed about +z from +x: the half turn covers y >= 0.
  EXPECT_NEAR(bbox(half)[1], 0, 1e-6);
  EXPECT_NEAR(bbox(half)[4], 6, 1e-6);
  auto bad = revolve_profile(face, {0, 0, 0}, {0, 0, 0}, kPi);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "revolution axis has no direction");
  auto none = revolve_profile(face, {0, 0, 0}, {0, 0, 1}, 0);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "revolution angle is 0");
}

TEST_F(KernelTest, RevolvedWireIsASurface) {
  ShapeHandle line = take(polyline_wire({{3, 0, 0}, {3, 0, 4}}));
  ShapeHandle tube = take(revolve_profile(line, {0, 0, 0}, {0, 0, 1}, 2 * kPi));
  EXPECT_EQ(occt_count_solids(tube.raw()), 0);
  // The line stands parallel to the axis at radius 3 and is 4 long, so it sweeps a cylinder side
  // of 2 pi * 3 * 4, about 75.4.
  EXPECT_NEAR(area(tube), 2 * kPi * 3 * 4, 1e-6);
}

// A frame parallel to the xy plane with its origin at (0, 0, z), its x along +x and its normal
// along +z.
PlaneFrame at_height(double z) { return {0, 0, z, 1, 0, 0, 0, 0, 1}; }

TEST_F(KernelTest, LoftOfTwoCirclesIsATruncatedCone) {
  std::vector<ShapeHandle> sections;
  sections.push_back(take(profile_face(at_height(0), {{seg::Circle{{0, 0}, 4}}})));
  sections.push_back(take(profile_face(at_height(6), {{seg::Circle{{0, 0}, 2}}})));
  // Truncated cone, pi * h / 3 * (R * R + R * r + r * r) with R = 4, r = 2 and h = 6, which is 56
  // pi or about 175.9. Between just two sections the smooth and the ruled loft must both give it.
  const double cone = kPi * 6 / 3 * (16 + 8 + 4);
  for (bool ruled : {false, true}) {
    ShapeHandle loft = take(loft_sections(sections, true, ruled));
    EXPECT_EQ(occt_count_solids(loft.raw()), 1);
    EXPECT_NEAR(volume(loft), cone, cone * 1e-4) << "ruled " << ruled;
    EXPECT_TRUE(valid(loft)) << "ruled " << ruled;
  }
  ShapeHandle skin = take(loft_sections(sections, false, true));
  EXPECT_EQ(occt_count_solids(skin.raw()), 0);
  // Side of the cone without its end discs: pi * (R + r) times the slant length, which is sqrt(6 *
  // 6 + 2 * 2), about 6.32.
  EXPECT_NEAR(area(skin), kPi * (4 + 2) * std::sqrt(36.0 + 4), 1e-3);
}

TEST_F(KernelTest, LoftToAVertexClosesAtThePoint) {
  std::vector<ShapeHandle> sections;
  sections.push_back(take(profile_face(at_height(0), {{seg::Circle{{0, 0}, 3}}})));
  sections.push_back(registered(BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 9)).Vertex()));
  ShapeHandle loft = take(loft_sections(sections, true, true));
  // A full cone of radius 3 and height 9: pi * 3 * 3 * 9 / 3 = 27 pi, about 84.8.
  EXPECT_NEAR(volume(loft), kPi * 9 * 9 / 3, 1e-3);
  EXPECT_TRUE(valid(loft));
  EXPECT_NEAR(bbox(loft)[5], 9, 1e-6);
}

TEST_F(KernelTest, LoftUsesOnlyTheOuterBoundaryOfAFaceWithAHole) {
  std::vector<ShapeHandle> sections;
  sections.push_back(take(profile_face(at_height(0), {rect_loop(0, 0, 10, 10), {seg::Circle{{5, 5}, 2}}})));
  sections.push_back(take(profile_face(at_height(5), {rect_loop(0, 0, 10, 10)})));
  ShapeHandle loft = take(loft_sections(sections, true, true));
  // The full square over the height, 10 * 10 * 5. A hole carried into the loft would bring the
  // volume below 500.
  EXPECT_NEAR(volume(loft), 500, 1e-6);
  EXPECT_TRUE(valid(loft));
}

TEST_F(KernelTest, LoftRefusals) {
  std::vector<ShapeHandle> sections;
  sections.push_back(rect_face(0, 0, 1, 1));
  sections.push_back(box(0, 0, 5, 1, 1, 1));
  auto solid_section = loft_sections(sections, true, false);
  ASSERT_FALSE(solid_section.ok());
  EXPECT_EQ(solid_section.error(), "loft section must be a profile");

  // The first id is good and the second is 0, so the entry has to look at every id and not just
  // the first.
  int ids[] = {sections[0].raw(), 0};
  EXPECT_EQ(occt_loft(2, ids, 1, 0), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
}

// OpenCASCADE's loft dereferences a missing second section; the layer must refuse it first.
TEST_F(KernelTest, LoftOfOneSectionIsRefusedInsteadOfCrashing) {
  std::vector<ShapeHandle> one;
  one.push_back(rect_face(0, 0, 1, 1));
  for (std::size_t n : {std::size_t{0}, std::size_t{1}}) {
    // The span covers none or one of the handles, while the vector keeps owning the shape.
    auto r = loft_sections(std::span<const ShapeHandle>(one.data(), n), true, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "loft failed");
  }
  std::vector<ShapeHandle> points;
  points.push_back(registered(BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Vertex()));
  points.push_back(registered(BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 5)).Vertex()));
  auto only_points = loft_sections(points, true, false);
  ASSERT_FALSE(only_points.ok());
  // Two points have no outline to skin. The exact text is left open here; it only must not be the
  // bare "kernel error".
  EXPECT_NE(only_points.error(), "kernel error");
}

// OpenCASCADE's loft crashes on two sections in a row in the same place; a solid loft between two sections
// in one plane would be flat. Both are refused before the loft is built.
TEST_F(KernelTest, LoftOfSectionsInTheSamePlaceIsRefusedInsteadOfCrashing) {
  // With x along +y and the normal along +z, the second axis is -x, so a sketch point (u, v) lands
  // at x = -v, y = u. The loop from (2, -8) to (8, -2) thus covers x 2..8 and y 2..8, exactly the
  // square of top.
  const PlaneFrame at10_turned{0, 0, 10, 0, 1, 0, 0, 0, 1};  // the same plane, its x along y
  ShapeHandle base = take(profile_face(at_height(0), {rect_loop(0, 0, 10, 10)}));
  ShapeHandle top = take(profile_face(at_height(10), {rect_loop(2, 2, 8, 8)}));
  // The same square as top, drawn on another sketch of the same plane, turned a quarter round.
  ShapeHandle top_again = take(profile_face(at10_turned, {rect_loop(2, -8, 8, -2)}));
  ShapeHandle wide_top = take(profile_face(at_height(10), {rect_loop(0, 0, 10, 10)}));
  ShapeHandle round_top = take(profile_face(at_height(10), {{seg::Circle{{5, 5}, 3}}}));
  // The same circle as a wire instead of a face: sections coincide by where their outlines lie,
  // not by the kind of shape.
  ShapeHandle round_top_wire = take(path_wire(at_height(10), {seg::Circle{{5, 5}, 3}}));
  struct Case {
    const char* name;
    // Pointers, so that one handle can stand in a row twice and its id be passed twice, without
    // registering another shape.
    std::vector<const ShapeHandle*> sections;
    bool solid;
    const char* text;  // nullptr: the loft is built
  };
  // Repeated sections also share a plane, yet the text must say that they coincide, which is the
  // narrower reason. Two different outlines in one plane are refused only for a solid. In the last
  // row the equal sections 1 and 3 are not neighbours, so it is refused for turning back and not
  // for coinciding.
  const Case cases[] = {
      {"last section repeated", {&base, &top, &top}, true, "loft sections 2 and 3 coincide"},
      {"last section repeated, surface", {&base, &top, &top}, false, "loft sections 2 and 3 coincide"},
      {"first section repeated", {&base, &base, &top}, true, "loft sections 1 and 2 coincide"},
      {"one section twice", {&base, &base}, false, "loft sections 1 and 2 coincide"},
      {"third sketch lying on the second", {&base, &top, &top_again}, true, "loft sections 2 and 3 coincide"},
      {"third sketch lying on the second, surface", {&base, &top, &top_again}, false, "loft sections 2 and 3 coincide"},
      {"face and its own outline", {&base, &round_top, &round_top_wire}, true, "loft sections 2 and 3 coincide"},
      {"two outlines in one plane", {&base, &top, &wide_top}, true, "loft sections 2 and 3 lie in the same plane"},
      {"two outlines in one plane, surface", {&base, &top, &wide_top}, false, nullptr},
      // Up and back down the same way: the surface folds onto itself.
      {"back to the first section",
       {&base, &top, &base},
       false,
       "the loft turns back at section 2: its sections must follow one another along it"},
  };
  for (const Case& c : cases) {
    std::vector<int> ids;
    for (const ShapeHandle* h : c.sections) ids.push_back(h->raw());
    const int before = occt_registry_count();
    const int loft = occt_loft(static_cast<int>(ids.size()), ids.data(), c.solid, 0);
    if (c.text == nullptr) {
      EXPECT_NE(loft, 0) << c.name << ": " << error_text();
      // The raw id has no owner, so it is released by hand. That lets the count check below hold
      // for built and refused lofts alike.
      occt_release(loft);
    } else {
      EXPECT_EQ(loft, 0) << c.name;
      EXPECT_EQ(error_text(), c.text) << c.name;
    }
    EXPECT_EQ(occt_registry_count(), before) << c.name;
  }
}

}  // namespace
}  // namespace korvel::testing
