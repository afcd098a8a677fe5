// Fillet, chamfer, draft and face deletion on picked edges and faces of real bodies.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepTools.hxx>
#include <BinTools.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/naming/name_watch.h"
#include "kernel/naming/registry.h"
#include "kernel/occt_dressup.h"
#include "kernel_test.h"
#include "occt/bindings.h"
#include "occt/dressup.h"
#include "occt/refs.h"
#include "occt_shapes.h"

namespace korvel {
namespace {

using testing::box;
using testing::KernelTest;
using testing::own;
using testing::shape_of;
using testing::volume_of;

constexpr double kPi = std::numbers::pi;
// The box's edge along x at y = z = 0, and a point on the face x = 10.
const Vec3 kEdge{5, 0, 0};
const Vec3 kSideX{10, 5, 5};

TEST_F(KernelTest, FilletRoundsPickedEdge) {
  ShapeHandle body = box(10, 10, 10);
  auto r = fillet_edges(body, {kEdge}, 2.0);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NEAR(volume_of(*r), 1000.0 - (4.0 - kPi) * 10.0, 1e-3);
  // The corner point of the edge is gone: the nearest face there is now the round one.
  auto ref = snap_reference(*r, SnapKind::Face, {5, 0.5858, 0.5858});
  ASSERT_TRUE(ref);
  const auto* round = std::get_if<RefAxis>(&*ref);
  ASSERT_NE(round, nullptr) << "type " << ref->index();
  EXPECT_NEAR(round->radius, 2.0, 1e-6);
}

TEST_F(KernelTest, EdgePickedTwiceIsFilletedOnce) {
  ShapeHandle body = box(10, 10, 10);
  auto once = fillet_edges(body, {kEdge}, 1.5);
  auto twice = fillet_edges(body, {{2, 0, 0}, {8, 0, 0}}, 1.5);
  ASSERT_TRUE(once.ok() && twice.ok());
  EXPECT_NEAR(volume_of(*twice), volume_of(*once), 1e-6);
}

TEST_F(KernelTest, FilletOnSeveralEdgesUsesOneRadius) {
  ShapeHandle body = box(10, 10, 10);
  auto r = fillet_edges(body, {kEdge, {5, 10, 10}}, 1.0);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NEAR(volume_of(*r), 1000.0 - 2 * (1.0 - kPi / 4) * 10.0, 1e-3);
}

TEST_F(KernelTest, FilletTooLargeFailsAndLeavesTheBody) {
  ShapeHandle body = box(10, 10, 10);
  auto r = fillet_edges(body, {kEdge}, 20.0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "fillet failed (radius too large?)");
  EXPECT_NEAR(volume_of(body), 1000.0, 1e-9);
}

TEST_F(KernelTest, ChamferCutsBothFacesBackEqually) {
  ShapeHandle body = box(10, 10, 10);
  auto r = chamfer_edges(body, {kEdge}, 1.0);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NEAR(volume_of(*r), 1000.0 - 0.5 * 10.0, 1e-6);
  // The new face lies on y + z = 1: its normal has equal y and z parts.
  auto ref = snap_reference(*r, SnapKind::Face, {5, 0.5, 0.5});
  ASSERT_TRUE(ref);
  const auto* plane = std::get_if<RefPlane>(&*ref);
  ASSERT_NE(plane, nullptr) << "type " << ref->index();
  EXPECT_NEAR(plane->normal[0], 0.0, 1e-9);
  EXPECT_NEAR(std::abs(plane->normal[1]), std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(plane->normal[1], plane->normal[2], 1e-9);
}

// A chamfer face sits on a plane with a left-handed frame, whose main direction points into the material.
TEST_F(KernelTest, OutwardNormalOfFaceOnLeftHandedPlaneIsNotInverted) {
  ShapeHandle body = box(10, 10, 10);
  auto r = chamfer_edges(body, {kEdge}, 1.0);
  ASSERT_TRUE(r.ok()) << r.error();
  auto ref = snap_reference(*r, SnapKind::Face, {5, 0.5, 0.5});
  ASSERT_TRUE(ref);
  const auto* plane = std::get_if<RefPlane>(&*ref);
  ASSERT_NE(plane, nullptr) << "type " << ref->index();
  EXPECT_NEAR(plane->normal[1], -std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(plane->normal[2], -std::sqrt(0.5), 1e-9);
  // The searches that filter by outward normal agree.
  auto onto = parallel_face_point(*r, {5, -1, -1}, {0, -1, -1});
  ASSERT_TRUE(onto);
  EXPECT_NEAR((*onto)[1] + (*onto)[2], 1.0, 1e-9);
  auto snapped = snap_axis_point(*r, SnapKind::Face, {5, -2, -2}, {0, -1, -1}, 10.0);
  ASSERT_TRUE(snapped && *snapped);
  EXPECT_NEAR((**snapped)[1], 0.5, 1e-9);
}

TEST_F(KernelTest, ChamferTooLargeFailsWithText) {
  ShapeHandle body = box(10, 10, 10);
  auto r = chamfer_edges(body, {kEdge}, 12.0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "chamfer failed (distance too large?)");
}

// A loft of rectangles at heights, each given by its corners (x0, y0, x1, y1, z); a last height without corners
// closes the loft to the point (x0, y0) there.
struct LoftSection {
  double x0, y0, x1, y1, z;
  bool point = false;
};

TopoDS_Shape loft_of(const std::vector<LoftSection>& sections, double turn_last = 0) {
  BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False, 1e-6);
  loft.CheckCompatibility(Standard_True);
  for (const LoftSection& s : sections) {
    if (s.point) {
      loft.AddVertex(BRepBuilderAPI_MakeVertex(gp_Pnt(s.x0, s.y0, s.z)).Vertex());
      continue;
    }
    BRepBuilderAPI_MakePolygon p(gp_Pnt(s.x0, s.y0, s.z), gp_Pnt(s.x1, s.y0, s.z), gp_Pnt(s.x1, s.y1, s.z),
                                 gp_Pnt(s.x0, s.y1, s.z), Standard_True);
    TopoDS_Shape wire = p.Wire();
    if (&s == &sections.back() && turn_last != 0) {
      gp_Trsf turn;
      turn.SetRotation(gp_Ax1(gp_Pnt(0.5 * (s.x0 + s.x1), 0.5 * (s.y0 + s.y1), s.z), gp_Dir(0, 0, 1)), turn_last);
      wire = wire.Moved(TopLoc_Location(turn));
    }
    loft.AddWire(TopoDS::Wire(wire));
  }
  loft.Build();
  return loft.Shape();
}

double area_of_shape(const TopoDS_Shape& s) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(s, props);
  return props.Mass();
}

double volume_of_shape(const TopoDS_Shape& s) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(s, props);
  return props.Mass();
}

// A point well inside a face: its surface at the middle of its parameter box.
Vec3 inside(const TopoDS_Face& f) {
  double u0, u1, v0, v1;
  BRepTools::UVBounds(f, u0, u1, v0, v1);
  const gp_Pnt p = BRepAdaptor_Surface(f).Value(0.5 * (u0 + u1), 0.5 * (v0 + v1));
  return {p.X(), p.Y(), p.Z()};
}

// A chamfer on a loft whose sides are flat but carried on freeform surfaces (rectangles to smaller ones, straight
// sides through three sections), on a side whose surface is curved (a twisted loft) and on a loft closed to a
// point is the body OpenCASCADE's own chamfer makes of it: the same volume and area, as many faces, valid, and each
// face that was the loft's keeps the loft's name.
TEST_F(KernelTest, ChamferOnALoftIsOpenCascadesOwnChamferWithTheLoftsNames) {
  struct Case {
    const char* what;
    std::vector<LoftSection> sections;
    double turn_last;
    Vec3 edge;  // the middle of the edge chamfered
  };
  const std::vector<LoftSection> two{{0, 0, 42.74, 32.62, 0}, {5.59, 5.59, 37.15, 27.03, 17.77}};
  const Case cases[] = {
      {"a bottom edge of two rectangles", two, 0, {21.37, 0, 0}},
      {"the edge between two flat sides", two, 0, {39.945, 2.795, 8.885}},
      {"a top edge of two rectangles", two, 0, {21.37, 5.59, 17.77}},
      {"a bottom edge of three rectangles in line",
       {{0, 0, 40, 30, 0}, {4, 4, 36, 26, 10}, {8, 8, 32, 22, 20}},
       0,
       {20, 0, 0}},
      {"a bottom edge of a twisted loft", {{0, 0, 30, 30, 0}, {0, 0, 30, 30, 20}}, 0.3, {15, 0, 0}},
      {"a bottom edge of a loft to a point", {{0, 0, 30, 20, 0}, {15, 10, 0, 0, 25, true}}, 0, {15, 0, 0}},
  };
  const NamingFeature naming("ch");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TopoDS_Shape shape = loft_of(c.sections, c.turn_last);
    ASSERT_FALSE(shape.IsNull());
    TopoDS_Edge picked;
    for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
      const BRepAdaptor_Curve curve(TopoDS::Edge(ex.Current()));
      const gp_Pnt mid = curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
      if (mid.Distance(gp_Pnt(c.edge[0], c.edge[1], c.edge[2])) < 1e-6) picked = TopoDS::Edge(ex.Current());
    }
    ASSERT_FALSE(picked.IsNull()) << "no edge there";
    BRepFilletAPI_MakeChamfer own_chamfer(shape);
    own_chamfer.Add(2.0, picked);
    own_chamfer.Build();
    ASSERT_TRUE(own_chamfer.IsDone());
    const TopoDS_Shape expected = own_chamfer.Shape();

    auto loft = named_copy(own(shape), "loft");
    ASSERT_TRUE(loft.ok()) << loft.error();
    auto r = chamfer_edges(*loft, {c.edge}, 2.0);
    ASSERT_TRUE(r.ok()) << r.error();
    const TopoDS_Shape ours = shape_of(*r);
    EXPECT_TRUE(BRepCheck_Analyzer(ours).IsValid());
    EXPECT_NEAR(volume_of_shape(ours), volume_of_shape(expected), 1e-6 * volume_of_shape(expected));
    EXPECT_NEAR(area_of_shape(ours), area_of_shape(expected), 1e-6 * area_of_shape(expected));
    TopTools_IndexedMapOfShape faces, expected_faces;
    TopExp::MapShapes(ours, TopAbs_FACE, faces);
    TopExp::MapShapes(expected, TopAbs_FACE, expected_faces);
    EXPECT_EQ(faces.Extent(), expected_faces.Extent());
    const auto names = face_names(*r);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->distinct, names->faces) << "every face named apart";
    for (int i = 1; i <= expected_faces.Extent(); ++i) {
      const Vec3 p = inside(TopoDS::Face(expected_faces(i)));
      const auto name = element_name_at(*r, SnapKind::Face, p);
      ASSERT_TRUE(name) << "no face of ours at " << p[0] << " " << p[1] << " " << p[2];
      if (const auto before = element_name_at(*loft, SnapKind::Face, p)) {
        EXPECT_EQ(*name, *before);
      } else {
        EXPECT_NE(name->find("ch"), std::string::npos) << *name;
      }
    }
  }
}

TEST_F(KernelTest, ChamferTooLargeOnALoftsFlatSideFailsWithText) {
  const ShapeHandle loft = own(loft_of({{0, 0, 42.74, 32.62, 0}, {5.59, 5.59, 37.15, 27.03, 17.77}}));
  auto r = chamfer_edges(loft, {{21.37, 0, 0}}, 20.0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "chamfer failed (distance too large?)");
  EXPECT_GT(volume_of(loft), 0) << "the loft was lost";
}

// A blend built again on a copy of its body (sharing its shapes, as the rebuild states kept between rebuilds do)
// with the same edges and size is the first one's solid with the same names; each change of what it is made from
// gives the solid and names of that change, never the first one's.
TEST_F(KernelTest, BlendBuiltAgainIsTheFirstOneOnlyWhileNothingItIsMadeOfChanged) {
  // Bodies whose faces carry names, so that the blend names its faces after its edges.
  auto named = [](double length) {
    auto r = named_copy(box(length, 10, 10), "b");
    EXPECT_TRUE(r.ok()) << r.error();
    return std::move(*r);
  };
  const ShapeHandle body = named(10);
  const Vec3 kChamferFace{5, 0.5, 0.5};
  std::optional<NamingFeature> naming;
  naming.emplace("c1");
  auto first = chamfer_edges(body, {kEdge}, 1.0);
  ASSERT_TRUE(first.ok()) << first.error();
  const auto first_name = element_name_at(*first, SnapKind::Face, kChamferFace);
  ASSERT_TRUE(first_name && first_name->find("c1") != std::string::npos) << first_name.value_or("no name");
  struct Change {
    const char* what;
    std::function<Result<ShapeHandle>()> build;
    double volume;
    Vec3 face;  // a point on the blend's face
    const char* feature;
  };
  auto copied = body.copy();
  ASSERT_TRUE(copied.ok()) << copied.error();
  const ShapeHandle& copy = *copied;
  const ShapeHandle longer = named(20);
  const std::vector<Change> changes{
      {"nothing", [&] { return chamfer_edges(copy, {kEdge}, 1.0); }, 995, kChamferFace, "c1"},
      {"the size",
       [&] { return chamfer_edges(copy, {kEdge}, 1.5); },
       1000 - 0.5 * 1.5 * 1.5 * 10,
       {5, 0.75, 0.75},
       "c1"},
      {"the edge",
       [&] {
         return chamfer_edges(copy, {{5, 10, 10}}, 1.0);
       },
       995,
       {5, 9.5, 9.5},
       "c1"},
      {"the kind", [&] { return fillet_edges(copy, {kEdge}, 1.0); }, 1000 - (1 - kPi / 4) * 10, {5, 0.3, 0.3}, "c1"},
      {"the body", [&] { return chamfer_edges(longer, {kEdge}, 1.0); }, 2000 - 0.5 * 20, {15, 0.5, 0.5}, "c1"},
      {"the feature named",
       [&] {
         naming.emplace("c2");
         auto r = chamfer_edges(copy, {kEdge}, 1.0);
         naming.emplace("c1");
         return r;
       },
       995, kChamferFace, "c2"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    auto again = c.build();
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_NEAR(volume_of(*again), c.volume, 1e-6);
    const auto name = element_name_at(*again, SnapKind::Face, c.face);
    ASSERT_TRUE(name) << "the blend's face has no name";
    EXPECT_NE(name->find(c.feature), std::string::npos) << *name;
    const auto names = face_names(*again);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->distinct, names->faces) << "every face named apart";
    if (std::string(c.what) == "nothing") {
      EXPECT_EQ(*name, *first_name);
    }
  }
}

// Everything a body is, bit for bit: its shape as written in binary (topology, geometry, tolerances) and the
// name of each of its faces, edges and vertices in the order the shape lists them.
std::string every_bit_of(const ShapeHandle& h) {
  TopoDS_Shape shape;
  EXPECT_TRUE(kernel::registry_get(h.raw(), shape));
  std::ostringstream out;
  BinTools::Write(shape, out);
  const kernel::Names names = kernel::registry_names(h.raw());
  TopTools_IndexedMapOfShape subs;
  for (const TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX}) TopExp::MapShapes(shape, kind, subs);
  out << "\nnames";
  for (int i = 1; i <= subs.Extent(); ++i)
    if (const std::string* name = names ? names->map.Seek(subs(i)) : nullptr) out << '\n' << i << ' ' << *name;
  return out.str();
}

BlendsKept blends_now() {
  auto kept = blends_kept();
  EXPECT_TRUE(kept.ok()) << kept.error();
  return kept.ok() ? *kept : BlendsKept{};
}

void forget_blends() { keep_blends_on({}); }

// A blend given again from the kept ones is exactly what a new build of the same gives: the same written shape and
// the same name on every element.
TEST_F(KernelTest, KeptBlendIsWhatANewBuildGivesBitForBit) {
  using Blend = std::function<Result<ShapeHandle>(const ShapeHandle&)>;
  const std::pair<const char*, Blend> kinds[] = {
      {"fillet",
       [](const ShapeHandle& b) {
         return fillet_edges(b, {kEdge, {10, 5, 10}}, 1.5);
       }},
      {"chamfer",
       [](const ShapeHandle& b) {
         return chamfer_edges(b, {kEdge, {10, 5, 10}}, 1.5);
       }},
  };
  const NamingFeature naming("k1");
  for (const auto& [what, blend] : kinds) {
    SCOPED_TRACE(what);
    auto body = named_copy(box(10, 10, 10), "b");
    ASSERT_TRUE(body.ok()) << body.error();
    forget_blends();
    auto first = blend(*body);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(blends_now().kept, 1);
    auto copy = body->copy();
    ASSERT_TRUE(copy.ok()) << copy.error();
    const long long taken = blends_now().taken;
    auto again = blend(*copy);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(blends_now().taken, taken + 1) << "the blend asked again was built anew";
    forget_blends();
    EXPECT_EQ(blends_now().kept, 0);
    auto fresh = blend(*copy);
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    EXPECT_EQ(blends_now().taken, taken + 1) << "a forgotten blend was given again";
    const std::string bits = every_bit_of(*fresh);
    EXPECT_NE(bits.find("k1"), std::string::npos) << "the blend's faces carry no name of its feature";
    // Compared whole, reported short: the written shape is binary.
    EXPECT_TRUE(every_bit_of(*again) == bits) << "the blend given again differs from a new build";
    EXPECT_TRUE(every_bit_of(*first) == bits) << "two builds of the same blend differ";
    forget_blends();
  }
}

// Only the blends on the bodies named stay: a handle copy names the same body, a moved one or a handle let go
// names none. While the watch on names given twice is on, a blend is built anew so the watch sees its names.
TEST_F(KernelTest, KeptBlendsStayOnlyOnTheBodiesNamed) {
  const NamingFeature naming("k2");
  auto a = named_copy(box(10, 10, 10), "a");
  auto b = named_copy(box(20, 10, 10), "b");
  ASSERT_TRUE(a.ok() && b.ok());
  forget_blends();
  for (const ShapeHandle* body : {&*a, &*b}) ASSERT_TRUE(chamfer_edges(*body, {kEdge}, 1.0).ok());
  EXPECT_EQ(blends_now().kept, 2);
  // The same shape placed elsewhere is another body.
  TopoDS_Shape shape;
  ASSERT_TRUE(kernel::registry_get(a->raw(), shape));
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(0, 0, 50));
  auto moved =
      adopt_handle(kernel::registry_put(shape.Moved(TopLoc_Location(shift)), kernel::registry_names(a->raw())));
  ASSERT_TRUE(moved.ok()) << moved.error();
  const int let_go = box(1, 1, 1).raw();
  const int named_moved[] = {moved->raw(), let_go};
  keep_blends_on(named_moved);
  EXPECT_EQ(blends_now().kept, 0) << "a moved body or a handle let go kept a blend";

  for (const ShapeHandle* body : {&*a, &*b}) ASSERT_TRUE(chamfer_edges(*body, {kEdge}, 1.0).ok());
  auto a_copy = a->copy();
  ASSERT_TRUE(a_copy.ok());
  const int named_a[] = {let_go, a_copy->raw()};
  keep_blends_on(named_a);
  EXPECT_EQ(blends_now().kept, 1);
  long long taken = blends_now().taken;
  ASSERT_TRUE(chamfer_edges(*b, {kEdge}, 1.0).ok());
  EXPECT_EQ(blends_now().taken, taken) << "the blend on the body not named was given again";
  ASSERT_TRUE(chamfer_edges(*a, {kEdge}, 1.0).ok());
  EXPECT_EQ(blends_now().taken, ++taken) << "the blend on the body named was not kept";

  kernel::watch_names_given_twice(true);
  auto watched = chamfer_edges(*a, {kEdge}, 1.0);
  kernel::watch_names_given_twice(false);
  ASSERT_TRUE(watched.ok()) << watched.error();
  EXPECT_EQ(blends_now().taken, taken) << "a blend was given again under the watch on names";
  forget_blends();
  EXPECT_EQ(blends_now().kept, 0);
}

TEST_F(KernelTest, DraftTiltsFaceAboutNeutralPlane) {
  ShapeHandle body = box(10, 10, 10);
  const double angle = 5.0 * kPi / 180.0;
  auto r = draft_faces(body, {kSideX}, {0, 0, 1}, angle, {0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(r.ok()) << r.error();
  // The face turns about its bottom edge, which stays on the neutral plane z = 0.
  const double wedge = 0.5 * 10.0 * 10.0 * std::tan(angle) * 10.0;
  EXPECT_NEAR(std::abs(volume_of(*r) - 1000.0), wedge, 1e-3);
  auto bottom = snap_reference(*r, SnapKind::Edge, {10, 5, 0});
  ASSERT_TRUE(bottom);
  const auto* edge = std::get_if<RefLine>(&*bottom);
  ASSERT_NE(edge, nullptr) << "type " << bottom->index();
  EXPECT_NEAR(edge->point[0], 10.0, 1e-6) << "the edge on the neutral plane must not move";
  auto side = snap_reference(*r, SnapKind::Face, {10, 5, 5});
  ASSERT_TRUE(side);
  const auto* face = std::get_if<RefPlane>(&*side);
  ASSERT_NE(face, nullptr) << "type " << side->index();
  EXPECT_NEAR(std::abs(face->normal[2]), std::sin(angle), 1e-6) << "the face normal tilts by the draft angle";
}

// The kernel's construction error names its class ("gp_Dir() - ..."); the binding gives the user a plain text.
TEST_F(KernelTest, DraftWithZeroPullFailsWithAPlainText) {
  ShapeHandle body = box(10, 10, 10);
  auto r = draft_faces(body, {kSideX}, {0, 0, 0}, 0.1, {0, 0, 0}, {0, 0, 1});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "a direction has no length");
}

// The neutral plane's normal is made a unit direction too, so a zero one fails like a zero pull.
TEST_F(KernelTest, DraftWithZeroFixedNormalFailsWithAPlainText) {
  ShapeHandle body = box(10, 10, 10);
  const int before = occt_registry_count();
  auto r = draft_faces(body, {kSideX}, {0, 0, 1}, 0.1, {0, 0, 0}, {0, 0, 0});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "a direction has no length");
  EXPECT_EQ(occt_registry_count(), before);
}

TEST_F(KernelTest, DraftRefusingOneFaceDraftsNone) {
  ShapeHandle body = box(10, 10, 10);
  // The top face lies square to the pull and cannot be drafted about z = 0.
  auto r = draft_faces(body, {kSideX, {5, 5, 10}}, {0, 0, 1}, 0.1, {0, 0, 0}, {0, 0, 1});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "face cannot be drafted (must be planar/ruled and touch the fixed plane)");
}

// A d 120 x 12 disc with a d 40 bore and an R2 fillet on its top outer edge. OpenCASCADE drafts a face
// together with every face that joins it smoothly; the fillet's round face cannot be drafted, so the outer
// side is refused, and the text says why rather than blaming the side itself. The bore drafts.
TEST_F(KernelTest, DraftOfAFaceRunningSmoothlyIntoAFilletSaysSo) {
  ShapeHandle disc = testing::upright_cylinder(60, 12);
  ShapeHandle bore = testing::upright_cylinder(20, 12);
  auto holed = boolean_shapes(disc, bore, BooleanOp::cut);
  ASSERT_TRUE(holed.ok()) << holed.error();
  auto rounded = fillet_edges(*holed, {{60, 0, 12}}, 2.0);
  ASSERT_TRUE(rounded.ok()) << rounded.error();
  const double angle = 3 * kPi / 180;
  const int before = occt_registry_count();
  auto outer = draft_faces(*rounded, {{0, -60, 5}}, {0, 0, 1}, angle, {0, 0, 0}, {0, 0, 1});
  ASSERT_FALSE(outer.ok());
  EXPECT_EQ(outer.error(),
            "face cannot be drafted: a face joining it smoothly (a fillet?) cannot be drafted with it; draft before "
            "rounding that edge");
  EXPECT_EQ(occt_registry_count(), before);

  auto inner = draft_faces(*rounded, {{0, -20, 5}}, {0, 0, 1}, angle, {0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(inner.ok()) << inner.error();
  // The bore's wall leans by 3 degrees about its bottom circle, opening upwards: a cone frustum less a cylinder.
  const double r1 = 20 + 12 * std::tan(angle);
  const double frustum = kPi * 12 / 3 * (20 * 20 + 20 * r1 + r1 * r1);
  EXPECT_NEAR(volume_of(*rounded) - volume_of(*inner), frustum - kPi * 400 * 12, 1e-3);
}

TEST_F(KernelTest, DeletedFilletIsHealedBackToTheSharpEdge) {
  ShapeHandle body = box(10, 10, 10);
  auto filleted = fillet_edges(body, {kEdge}, 2.0);
  ASSERT_TRUE(filleted.ok());
  auto healed = delete_faces(*filleted, {{5, 0.5858, 0.5858}});
  ASSERT_TRUE(healed.ok()) << healed.error();
  EXPECT_NEAR(volume_of(*healed), 1000.0, 1e-3);
  EXPECT_EQ(occt_count_solids(healed->raw()), 1);
}

// The face-removal algorithm keeps faces it cannot remove, with only a warning, and calls that done.
TEST_F(KernelTest, FacesThatCannotBeRemovedAreNotReportedAsDeleted) {
  ShapeHandle body = box(10, 10, 10);
  auto r = delete_faces(body, {{5, 5, 10}, {5, 5, 0}, {0, 5, 5}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "faces cannot be removed and healed (try fillets, chamfers or holes)");
}

// A body with nothing of the kind searched has nothing a pick could name.
TEST_F(KernelTest, BodyWithoutEdgesOrFacesLosesEveryPick) {
  ShapeHandle vertex = testing::own(BRepBuilderAPI_MakeVertex(gp_Pnt(5, 0, 0)).Shape());
  ShapeHandle edge = testing::own(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Shape());
  auto fillet = fillet_edges(vertex, {kEdge}, 1.0);
  auto chamfer = chamfer_edges(vertex, {kEdge}, 1.0);
  auto draft = draft_faces(edge, {kEdge}, {0, 0, 1}, 0.1, {0, 0, 0}, {0, 0, 1});
  auto removed = delete_faces(edge, {kEdge});
  for (const auto* r : {&fillet, &chamfer}) {
    ASSERT_FALSE(r->ok());
    EXPECT_EQ(r->error(), "referenced edge no longer exists");
  }
  for (const auto* r : {&draft, &removed}) {
    ASSERT_FALSE(r->ok());
    EXPECT_EQ(r->error(), "referenced face no longer exists");
  }
}

TEST_F(KernelTest, DressUpsOfUnknownHandleFail) {
  const double refs[3] = {5, 0, 0}, up[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
  int released = box(10, 10, 10).raw();
  EXPECT_EQ(occt_fillet(released, 1, refs, 1.0), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_EQ(occt_chamfer(released, 1, refs, 1.0), 0);
  EXPECT_EQ(occt_draft(released, 1, refs, up, 0.1, origin, up), 0);
  EXPECT_EQ(occt_delete_faces(released, 1, refs), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
}

}  // namespace
}  // namespace korvel
