// Picked edges and faces found again by geometry: resolution, snapping and reference geometry.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/occt_refs.h"
#include "kernel/refs/resolve_refs.h"
#include "kernel_test.h"
#include "occt/dressup.h"
#include "occt/refs.h"
#include "occt_shapes.h"

namespace korvel {
namespace {

using testing::box;
using testing::KernelTest;
using testing::own;

constexpr double kEps = 1e-6;

void expect_vec(const double* got, const Vec3& want, double tol = kEps) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}
void expect_vec(const Vec3& got, const Vec3& want, double tol = kEps) { expect_vec(got.data(), want, tol); }

// A fillet of radius 1 on the box's edge along x at y = z = 0 removes (1 - pi/4) x 10.
const double kFilletedVolume = 1000.0 - (1.0 - std::numbers::pi / 4) * 10.0;

struct PickCase {
  const char* label;
  Vec3 pick;
  bool found;
};

class PickDistance : public testing::KernelTestP<PickCase> {};

TEST_P(PickDistance, EdgeWithinHalfMillimetreIsFoundAndLostBeyond) {
  const PickCase& c = GetParam();
  ShapeHandle body = box(10, 10, 10);
  auto r = fillet_edges(body, {c.pick}, 1.0);
  if (c.found) {
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_NEAR(testing::volume_of(*r), kFilletedVolume, 1e-3);
  } else {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "referenced edge no longer exists");
  }
  EXPECT_NEAR(testing::volume_of(body), 1000.0, 1e-6) << "the input body must stay as it was";
}

INSTANTIATE_TEST_SUITE_P(Picks, PickDistance,
                         ::testing::Values(PickCase{"on", {5, 0, 0}, true}, PickCase{"near", {5, -0.499, 0}, true},
                                           PickCase{"diagonal", {5, -0.35, -0.35}, true},
                                           PickCase{"beyond", {5, -0.501, 0}, false},
                                           PickCase{"far", {5, -3, -3}, false}),
                         testing::by_label);

TEST_F(KernelTest, FacePickBeyondHalfMillimetreIsLost) {
  ShapeHandle body = box(10, 10, 10);
  auto r = delete_faces(body, {{5, 5, 10.6}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "referenced face no longer exists");
}

TEST_F(KernelTest, ResolvedFacesKeepFirstMentionOrderAndAppearOnce) {
  ShapeHandle body = box(10, 10, 10);
  const TopoDS_Shape s = testing::shape_of(body);
  // top, side x = 10, top again
  const double refs[] = {5, 5, 10, 10, 5, 5, 2, 2, 10};
  TopTools_ListOfShape out;
  ASSERT_TRUE(kernel::resolve_refs(s, kernel::RefKind::Face, 3, refs, out));
  ASSERT_EQ(out.Size(), 2);
  TopTools_ListOfShape top, side;
  ASSERT_TRUE(kernel::resolve_refs(s, kernel::RefKind::Face, 1, refs, top));
  ASSERT_TRUE(kernel::resolve_refs(s, kernel::RefKind::Face, 1, refs + 3, side));
  EXPECT_TRUE(out.First().IsSame(top.First()));
  EXPECT_TRUE(out.Last().IsSame(side.First()));

  TopTools_ListOfShape none;
  EXPECT_TRUE(kernel::resolve_refs(s, kernel::RefKind::Edge, 0, nullptr, none));
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(KernelTest, PickOnACornerNamesTheEdgeThatComesFirst) {
  ShapeHandle body = box(10, 10, 10);
  const TopoDS_Shape s = testing::shape_of(body);
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(s, TopAbs_EDGE, edges);
  const TopoDS_Shape* first = nullptr;
  for (int k = 1; k <= edges.Extent() && first == nullptr; ++k) {
    BRepAdaptor_Curve c(TopoDS::Edge(edges(k)));
    for (double t : {c.FirstParameter(), c.LastParameter()}) {
      if (c.Value(t).Distance(gp_Pnt(10, 10, 10)) < 1e-9) first = &edges(k);
    }
  }
  ASSERT_NE(first, nullptr);
  const double refs[] = {10, 10, 10};
  TopTools_ListOfShape out;
  ASSERT_TRUE(kernel::resolve_refs(s, kernel::RefKind::Edge, 1, refs, out));
  ASSERT_EQ(out.Size(), 1);
  EXPECT_TRUE(out.First().IsSame(*first));
}

TEST_F(KernelTest, PickNearSpherePoleNeverNamesTheDegeneratedEdge) {
  ShapeHandle sphere = own(BRepPrimAPI_MakeSphere(5.0).Shape());
  const double refs[] = {0, 0, 5.2};
  TopTools_ListOfShape out;
  ASSERT_TRUE(kernel::resolve_refs(testing::shape_of(sphere), kernel::RefKind::Edge, 1, refs, out));
  ASSERT_EQ(out.Size(), 1);
  EXPECT_FALSE(BRep_Tool::Degenerated(TopoDS::Edge(out.First())));

  auto ref = snap_reference(sphere, SnapKind::Edge, {0, 0, 5.2});
  ASSERT_TRUE(ref);
  const auto* seam = std::get_if<RefCircle>(&*ref);
  ASSERT_NE(seam, nullptr) << "the seam is a circle of the sphere's radius, not type " << ref->index();
  EXPECT_NEAR(seam->radius, 5.0, kEps);
}

struct FaceNormalCase {
  Vec3 centre;
  Vec3 outward;
};

class BoxFaceNormal : public testing::KernelTestP<FaceNormalCase> {};

// Half of a box's faces are reversed; every one must still report the normal out of the material.
TEST_P(BoxFaceNormal, PlanarFaceReportsOutwardNormal) {
  ShapeHandle body = box(10, 10, 10);
  auto ref = snap_reference(body, SnapKind::Face, GetParam().centre);
  ASSERT_TRUE(ref);
  const auto* plane = std::get_if<RefPlane>(&*ref);
  ASSERT_NE(plane, nullptr) << "type " << ref->index();
  expect_vec(plane->point, GetParam().centre);
  expect_vec(plane->normal, GetParam().outward);
}

INSTANTIATE_TEST_SUITE_P(Faces, BoxFaceNormal,
                         ::testing::Values(FaceNormalCase{{0, 5, 5}, {-1, 0, 0}}, FaceNormalCase{{10, 5, 5}, {1, 0, 0}},
                                           FaceNormalCase{{5, 0, 5}, {0, -1, 0}}, FaceNormalCase{{5, 10, 5}, {0, 1, 0}},
                                           FaceNormalCase{{5, 5, 0}, {0, 0, -1}},
                                           FaceNormalCase{{5, 5, 10}, {0, 0, 1}}));

TEST_F(KernelTest, SnapReferenceHasNoDistanceLimit) {
  ShapeHandle body = box(10, 10, 10);
  auto ref = snap_reference(body, SnapKind::Face, {5, 5, 110});
  ASSERT_TRUE(ref);
  const auto* plane = std::get_if<RefPlane>(&*ref);
  ASSERT_NE(plane, nullptr) << "type " << ref->index();
  expect_vec(plane->point, {5, 5, 10});
}

TEST_F(KernelTest, SnapReferenceOfStraightEdgeGivesItsStartEndAndDirection) {
  ShapeHandle body = box(10, 10, 10);
  auto ref = snap_reference(body, SnapKind::Edge, {4, -1, 0});
  ASSERT_TRUE(ref);
  const auto* line = std::get_if<RefLine>(&*ref);
  ASSERT_NE(line, nullptr) << "type " << ref->index();
  EXPECT_NEAR(std::abs(line->direction[0]), 1.0, kEps);
  EXPECT_NEAR(line->direction[1], 0.0, kEps);
  EXPECT_NEAR(line->direction[2], 0.0, kEps);
  expect_vec(line->point, line->start);
  // The edge runs from x = 0 to x = 10 on y = z = 0, in whichever sense its curve has.
  EXPECT_NEAR(std::abs(line->start[0] - line->end[0]), 10.0, kEps);
  EXPECT_NEAR(line->start[1] + line->start[2] + line->end[1] + line->end[2], 0.0, kEps);
}

TEST_F(KernelTest, SnapReferenceOfRoundFacesGivesTheAxis) {
  ShapeHandle cyl = testing::upright_cylinder(3.0, 8.0, gp_Pnt(1, 2, 0));
  auto ref = snap_reference(cyl, SnapKind::Face, {4.5, 2, 5});
  ASSERT_TRUE(ref);
  const auto* axis = std::get_if<RefAxis>(&*ref);
  ASSERT_NE(axis, nullptr) << "type " << ref->index();
  expect_vec(axis->point, {1, 2, 5});
  EXPECT_NEAR(std::abs(axis->direction[2]), 1.0, kEps);
  EXPECT_NEAR(axis->radius, 3.0, kEps);

  ShapeHandle cone = own(BRepPrimAPI_MakeCone(4.0, 2.0, 6.0).Shape());
  auto cref = snap_reference(cone, SnapKind::Face, {3.5, 0, 3});
  ASSERT_TRUE(cref);
  const auto* cone_axis = std::get_if<RefAxis>(&*cref);
  ASSERT_NE(cone_axis, nullptr) << "type " << cref->index();
  EXPECT_NEAR(cone_axis->point[0], 0.0, kEps);
  EXPECT_NEAR(cone_axis->point[1], 0.0, kEps);
  EXPECT_EQ(cone_axis->radius, 0.0) << "a cone reports no radius";
}

TEST_F(KernelTest, SnapReferenceOfFreeformFaceGivesOnlyTheNearestPoint) {
  BRepBuilderAPI_NurbsConvert convert(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
  ShapeHandle body = own(convert.Shape());
  auto ref = snap_reference(body, SnapKind::Face, {5, 5, 12});
  ASSERT_TRUE(ref);
  const auto* other = std::get_if<RefOther>(&*ref);
  ASSERT_NE(other, nullptr) << "type " << ref->index();
  expect_vec(other->point, {5, 5, 10}, 1e-4);
  const RefNumbers numbers = ref_numbers(*ref);
  for (int i = 4; i < 14; ++i) EXPECT_EQ(numbers[i], 0.0) << "element " << i;
}

TEST_F(KernelTest, SnapReferenceOfVertexGivesThePoint) {
  ShapeHandle body = box(10, 10, 10);
  auto ref = snap_reference(body, SnapKind::Vertex, {10.3, 9.8, 11});
  ASSERT_TRUE(ref);
  const auto* vertex = std::get_if<RefPoint>(&*ref);
  ASSERT_NE(vertex, nullptr) << "type " << ref->index();
  expect_vec(vertex->point, {10, 10, 10});
}

TEST_F(KernelTest, SnapReferenceOfReleasedHandleFindsNothing) {
  int id = box(1, 1, 1).raw();  // released at the end of the statement
  double out[14] = {};
  const double p[3] = {0, 0, 0};
  EXPECT_EQ(occt_snap_reference(id, 1, p, out), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
}

const std::string kAmbiguousEdge = "the picked edge is ambiguous after an earlier change; pick it again";
const std::string kAmbiguousFace = "the picked face is ambiguous after an earlier change; pick it again";

struct AxisSnapCase {
  const char* label;
  SnapKind kind;
  Vec3 p, d;
  double max_dist;
  std::optional<Vec3> want;
  std::string error;  // the pick is refused: no candidate is clearly the nearest
};

class AxisSnap : public testing::KernelTestP<AxisSnapCase> {};

void expect_snap(const Result<std::optional<Vec3>>& got, const std::optional<Vec3>& want, const std::string& error) {
  if (!error.empty()) {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), error);
    return;
  }
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->has_value(), want.has_value());
  if (*got) expect_vec((*got)->data(), *want, 1e-6);
}

TEST_P(AxisSnap, MovesPickOntoMatchingSubShape) {
  const AxisSnapCase& c = GetParam();
  ShapeHandle body = box(10, 10, 10);
  expect_snap(snap_axis_point(body, c.kind, c.p, c.d, c.max_dist), c.want, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Snaps, AxisSnap,
    ::testing::Values(
        // Still on the body: the very point comes back, whatever the direction.
        AxisSnapCase{"on_body", SnapKind::Face, {5, 5, 10.3}, {1, 0, 0}, 1.0, Vec3{5, 5, 10.3}, ""},
        AxisSnapCase{"top_along_normal", SnapKind::Face, {5, 5, 13}, {0, 0, 2}, 3.0001, Vec3{5, 5, 10}, ""},
        AxisSnapCase{"exactly_max_dist", SnapKind::Face, {5, 5, 13}, {0, 0, 1}, 3.0, std::nullopt, ""},
        // One-sided for faces: against the top face's normal only the bottom face qualifies.
        AxisSnapCase{"against_normal", SnapKind::Face, {5, 5, 13}, {0, 0, -1}, 20.0, Vec3{5, 5, 0}, ""},
        // Without a direction every face is a candidate: the top 1 away, the sides 5.1.
        AxisSnapCase{"zero_direction", SnapKind::Face, {5, 5, 11}, {0, 0, 0}, 5.0, Vec3{5, 5, 10}, ""},
        // The top 3 away, the sides 5.8: not three times nearer.
        AxisSnapCase{
            "zero_direction_two_near", SnapKind::Face, {5, 5, 13}, {0, 0, 0}, 5.0, std::nullopt, kAmbiguousFace},
        // Lines count both ways.
        AxisSnapCase{"edge_opposite", SnapKind::Edge, {5, -2, -2}, {-1, 0, 0}, 5.0, Vec3{5, 0, 0}, ""},
        AxisSnapCase{"edge_off_axis", SnapKind::Edge, {5, -2, -2}, {0.6, 0.8, 0}, 5.0, std::nullopt, ""},
        // Midway between the edges along x at z 0 and z 10, 5 away from each: neither is taken.
        AxisSnapCase{"edge_midway", SnapKind::Edge, {5, -0.1, 5}, {1, 0, 0}, 20.0, std::nullopt, kAmbiguousEdge},
        // 2 from the edge at y 0, z 10; the next, at y 10, 10.2 away: five times nearer.
        AxisSnapCase{"edge_five_times_nearer", SnapKind::Edge, {5, 0, 12}, {1, 0, 0}, 20.0, Vec3{5, 0, 10}, ""},
        // 4 and 6 away: not three times nearer, however far the search reaches.
        AxisSnapCase{
            "edge_not_three_times_nearer", SnapKind::Edge, {5, 0, 4}, {1, 0, 0}, 5.0, std::nullopt, kAmbiguousEdge}),
    testing::by_label);

// A cylinder of radius 5 standing on z = 0, 4 high: its round side and its circles qualify by their
// axis, the side either way along it; a direction across the axis finds nothing round.
TEST_F(KernelTest, AxisSnapOntoRoundFacesAndCirclesFollowsTheirAxis) {
  ShapeHandle cyl = testing::upright_cylinder(5.0, 4.0);
  ASSERT_TRUE(cyl) << error_text();
  struct Case {
    const char* label;
    SnapKind kind;
    Vec3 p, d;
    std::optional<Vec3> want;
    std::string error;
  };
  const Case cases[] = {
      // The side 1 away, the top (its normal along the direction) 2.2: not clearly the nearest.
      {"side_along_axis_beside_the_top", SnapKind::Face, {6, 0, 2}, {0, 0, 1}, std::nullopt, kAmbiguousFace},
      // Against the axis the bottom's normal qualifies, 2.2 away; the side 1.
      {"side_against_axis_beside_the_bottom", SnapKind::Face, {0, -6, 2}, {0, 0, -1}, std::nullopt, kAmbiguousFace},
      // Low on the side, 0.7 from it and 3.3 from the top looking up.
      {"side_along_axis", SnapKind::Face, {5.7, 0, 0.3}, {0, 0, 1}, Vec3{5, 0, 0.3}, ""},
      {"side_across_axis", SnapKind::Face, {8, 0, 2}, {1, 0, 0}, std::nullopt, ""},
      // 3.2 from the top circle, 4.2 from the bottom one.
      {"circles_along_axis_both_near", SnapKind::Edge, {-8, 0, 3}, {0, 0, 1}, std::nullopt, kAmbiguousEdge},
      {"circle_along_axis", SnapKind::Edge, {-6, 0, 4.5}, {0, 0, 1}, Vec3{-5, 0, 4}, ""},
      {"circle_across_axis", SnapKind::Edge, {-8, 0, 3}, {1, 0, 0}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_snap(snap_axis_point(cyl, c.kind, c.p, c.d, 20.0), c.want, c.error);
  }
}

TEST_F(KernelTest, ParallelFacePointMeansFoundOrNone) {
  ShapeHandle body = box(10, 10, 10);
  auto top = parallel_face_point(body, {3, 4, 12}, {0, 0, 1});
  ASSERT_TRUE(top);
  expect_vec(top->data(), {3, 4, 10});
  // A slanted direction matches no face; the raw entry says 0 for that, and 1 for found.
  EXPECT_FALSE(parallel_face_point(body, {3, 4, 12}, {0, 0.1, 1}));
  double out[3];
  const double p[3] = {3, 4, 12}, slant[3] = {0, 0.1, 1}, up[3] = {0, 0, 1};
  EXPECT_EQ(occt_nearest_parallel_face_point(body.raw(), p, slant, out), 0);
  EXPECT_EQ(occt_nearest_parallel_face_point(body.raw(), p, up, out), 1);
}

struct ParallelCase {
  const char* label;
  Vec3 dir;
  bool found;
};

class ParallelFace : public testing::KernelTestP<ParallelCase> {};

// A cylinder standing on z = 0: its top faces up; its round side never counts.
TEST_P(ParallelFace, OnlyPlanarFacesWithinAboutEightTenthsOfADegree) {
  ShapeHandle cyl = testing::upright_cylinder(5.0, 4.0);
  auto got = parallel_face_point(cyl, {1, 1, 9}, GetParam().dir);
  ASSERT_EQ(got.has_value(), GetParam().found);
  if (got) expect_vec(got->data(), {1, 1, 4});
}

const double kTilt05 = std::tan(0.5 * std::numbers::pi / 180), kTilt1 = std::tan(1.0 * std::numbers::pi / 180);

INSTANTIATE_TEST_SUITE_P(Directions, ParallelFace,
                         ::testing::Values(ParallelCase{"up", {0, 0, 1}, true},
                                           ParallelCase{"half_degree", {kTilt05, 0, 1}, true},
                                           ParallelCase{"one_degree", {kTilt1, 0, 1}, false},
                                           ParallelCase{"sideways_onto_round_face", {1, 0, 0}, false}),
                         testing::by_label);

TEST_F(KernelTest, ParallelFacePointWithZeroDirectionFailsWithText) {
  ShapeHandle body = box(10, 10, 10);
  occt_copy_handle(0);  // leaves a known older text
  EXPECT_FALSE(parallel_face_point(body, {3, 4, 12}, {0, 0, 0}));
  EXPECT_NE(error_text(), "invalid shape handle");
  EXPECT_FALSE(error_text().empty());
}

}  // namespace
}  // namespace korvel
