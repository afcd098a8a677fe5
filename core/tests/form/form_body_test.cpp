// The sewn form body: closed cages become one valid solid of the patches' volume, creases stay sharp,
// the display mesh is whole across smooth seams, and bad input reaches the kernel layer never.
#include <gtest/gtest.h>
#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <map>

#include "../kernel/kernel_test.h"
#include "../kernel/mesh_blob.h"
#include "../kernel/test_shapes.h"
#include "cages.h"
#include "form/build_form.h"
#include "form/form_cage.h"
#include "form_bodies.h"
#include "kernel/form/form_surface.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/occt_form.h"
#include "occt/bindings.h"
#include "occt/form.h"

namespace korvel {
namespace {

using testing::Cage;
using testing::KernelTest;

using testing::body_of;
using testing::shape_of;

// The volume the patches enclose, 1/3 of the flux of the position through them, by Gauss-Legendre
// quadrature, exact for bicubic patches: a measure that does not go through the kernel layer.
double enclosed_volume(const FormPatches& form) { return testing::patch_measures(form)[0]; }

struct ClosedCase {
  const char* label;
  Cage cage;
};

class ClosedCage : public testing::KernelTestP<ClosedCase> {};

TEST_P(ClosedCage, BecomesOneValidSolidOfThePatchesVolume) {
  const Cage& c = GetParam().cage;
  auto form = form_cage_patches(c.verts, c.faces, c.creases);
  ASSERT_TRUE(form) << form.error();
  const double want = enclosed_volume(*form);
  ASSERT_GT(want, 0) << "the patches face outwards";
  ShapeHandle body = body_of(c);
  ASSERT_TRUE(body);
  EXPECT_EQ(occt_count_solids(body.raw()), 1);
  EXPECT_EQ(occt_check_valid(body.raw()), 1) << error_text();
  auto mass = mass_properties(body);
  ASSERT_TRUE(mass) << mass.error();
  // The kernel integrates each face at a fixed order, a little short of exact on faces of many spans.
  EXPECT_NEAR(mass->volume, want, 5e-4 * want);
}

INSTANTIATE_TEST_SUITE_P(Cages, ClosedCage,
                         ::testing::Values(ClosedCase{"box", testing::box_cage(10)},
                                           ClosedCase{"creased_box", testing::creased_box_cage(10)},
                                           ClosedCase{"torus", testing::torus_cage(6, 4, 30, 10)}),
                         testing::by_label);

// A cage wound inwards sews into the same solid turned outwards, for a convex and a ring-shaped cage.
TEST_F(KernelTest, CageWoundInwardsStillGivesAnOutwardSolid) {
  for (const Cage& outward : {testing::box_cage(10), testing::torus_cage(6, 4, 30, 10)}) {
    Cage inward = outward;
    for (auto& f : inward.faces) std::reverse(f.begin(), f.end());
    auto form = form_cage_patches(inward.verts, inward.faces, inward.creases);
    ASSERT_TRUE(form) << form.error();
    ASSERT_LT(enclosed_volume(*form), 0) << "the patches face inwards";
    ShapeHandle body = body_of(inward);
    ASSERT_TRUE(body);
    EXPECT_EQ(occt_check_valid(body.raw()), 1) << error_text();
    EXPECT_NEAR(testing::volume(body), testing::volume(body_of(outward)), 1e-9 * testing::volume(body_of(outward)));
  }
}

TEST_F(KernelTest, BoxCageVolumeLiesBetweenItsInscribedSphereAndTheCage) {
  ShapeHandle body = body_of(testing::box_cage(1));
  const double v = testing::volume(body);
  EXPECT_GT(v, 4.0 / 3 * M_PI * 0.5 * 0.5 * 0.5);
  EXPECT_LT(v, 8.0);
}

TEST_F(KernelTest, OpenCageBecomesASurfaceBody) {
  ShapeHandle body = body_of(testing::fan_cage());
  EXPECT_EQ(occt_count_solids(body.raw()), 0);
  EXPECT_EQ(occt_check_valid(body.raw()), 1) << error_text();
  EXPECT_GT(testing::area(body), 0);
}

// A closed cage stands for one solid per piece, at any size: a cube of side 2e-6 mm, which the sewing gap of
// 1e-6 mm spans, made a surface body of volume 0 reported as done; one a little larger still closes, and two
// boxes apart make two solids.
TEST_F(KernelTest, ClosedCageGivesItsSolidsOrFails) {
  const struct {
    const char* label;
    Cage cage;
    int solids;  // 0: refused
  } cases[] = {
      {"a cube of side 2e-6", testing::box_cage(1e-6), 0},
      {"a cube of side 2e-7", testing::box_cage(1e-7), 0},
      {"a cube of side 6e-6", testing::box_cage(3e-6), 1},
      {"two cubes apart",
       [] {
         Cage two = testing::box_cage(1);
         for (const Vec3& v : testing::box_cage(1).verts) two.verts.push_back({v[0] + 5, v[1], v[2]});
         for (auto face : testing::box_cage(1).faces) {
           for (Index& v : face) v += 8;
           two.faces.push_back(face);
         }
         return two;
       }(),
       2},
  };
  for (const auto& c : cases) {
    auto body = build_form(c.cage.verts, c.cage.faces, c.cage.creases);
    if (c.solids == 0) {
      ASSERT_FALSE(body) << c.label;
      EXPECT_EQ(body.error(), "form is smaller than the modelling tolerance (0.0001 mm)") << c.label;
      continue;
    }
    ASSERT_TRUE(body) << c.label << ": " << body.error();
    EXPECT_EQ(occt_count_solids(body->raw()), c.solids) << c.label;
    EXPECT_EQ(occt_check_valid(body->raw()), 1) << c.label;
  }
}

// The largest angle between the two faces' normals at the middle of any edge of the body.
double sharpest_edge_degrees(const TopoDS_Shape& shape) {
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  double worst = 0;
  for (int i = 1; i <= edge_faces.Extent(); ++i) {
    const TopoDS_Edge& e = TopoDS::Edge(edge_faces.FindKey(i));
    const auto& faces = edge_faces(i);
    if (faces.Extent() != 2 || BRep_Tool::Degenerated(e)) continue;
    gp_Dir n[2];
    int k = 0;
    for (const TopoDS_Shape& f : faces) {
      const TopoDS_Face& face = TopoDS::Face(f);
      double a, b;
      Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(e, face, a, b);
      const gp_Pnt2d uv = pc->Value((a + b) / 2);
      BRepAdaptor_Surface s(face);
      BRepLProp_SLProps props(s, uv.X(), uv.Y(), 1, 1e-9);
      n[k] = props.Normal();
      if (face.Orientation() == TopAbs_REVERSED) n[k].Reverse();
      ++k;
    }
    worst = std::max(worst, n[0].Angle(n[1]) * 180 / M_PI);
  }
  return worst;
}

TEST_F(KernelTest, CreaseKeepsASharpEdgeWhereTheSmoothBoxHasNone) {
  ShapeHandle smooth = body_of(testing::box_cage(10)), creased = body_of(testing::creased_box_cage(10));
  EXPECT_LT(sharpest_edge_degrees(shape_of(smooth)), 5.0);
  EXPECT_GT(sharpest_edge_degrees(shape_of(creased)), 45.0);
}

// Mesh vertices welded by position: each triangle side then lies on exactly two triangles, and a vertex on
// a smooth seam between two faces has the same normal on both.
TEST_F(KernelTest, DisplayMeshHasNoCrackAcrossSmoothSeams) {
  ShapeHandle body = body_of(testing::box_cage(10));
  auto bytes = tessellate_shape(body, 0.05, 0.3);
  ASSERT_TRUE(bytes) << bytes.error();
  const testing::Blob mesh = testing::read_blob(*bytes);
  ASSERT_GT(mesh.faces.size(), 1u);
  const std::size_t nv = mesh.positions.size() / 3;
  std::map<std::array<long, 3>, std::size_t> welded;
  std::vector<std::size_t> weld(nv);
  std::map<std::size_t, std::vector<std::size_t>> members;
  for (std::size_t i = 0; i < nv; ++i) {
    std::array<long, 3> key;
    for (int k = 0; k < 3; ++k) key[k] = std::lround(mesh.positions[3 * i + k] * 1e4);
    weld[i] = welded.emplace(key, welded.size()).first->second;
    members[weld[i]].push_back(i);
  }
  std::map<std::pair<std::size_t, std::size_t>, int> sides;
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      std::size_t a = weld[mesh.indices[t + k]], b = weld[mesh.indices[t + (k + 1) % 3]];
      ++sides[{std::min(a, b), std::max(a, b)}];
    }
  int cracked = 0;
  for (const auto& [side, count] : sides) cracked += count != 2;
  EXPECT_EQ(cracked, 0) << "triangle sides not shared by exactly two triangles";
  int seam_vertices = 0;
  for (const auto& [w, list] : members) {
    if (list.size() != 2) continue;
    ++seam_vertices;
    const float* a = &mesh.normals[3 * list[0]];
    const float* b = &mesh.normals[3 * list[1]];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << "normal differs across a smooth seam";
  }
  EXPECT_GT(seam_vertices, 0);
}

// A face creased all round shows its crease loop and nothing else: no line runs from the loop's corners
// into the smooth surface, where the patches' normals part by a few degrees without a crease.
TEST_F(KernelTest, CreasedFaceShowsOnlyItsCreaseLoop) {
  Cage c = testing::lattice_box_cage(2, 10);
  const auto& top = c.faces.back();  // on z = 10
  for (std::size_t k = 0; k < 4; ++k) c.creases.push_back({top[k], top[(k + 1) % 4]});
  ShapeHandle body = body_of(c);
  auto mesh = tessellate_shape(body, 0.01, 0.1);
  ASSERT_TRUE(mesh) << mesh.error();
  const auto blob = testing::read_blob(*mesh);
  int lines = 0;
  for (const std::vector<float>& e : blob.edges) {
    if (e.empty()) continue;
    ++lines;
    for (std::size_t k = 2; k < e.size(); k += 3) EXPECT_NEAR(e[k], 10, 1e-3) << "a line off the crease loop";
  }
  EXPECT_GT(lines, 0) << "the crease loop itself is drawn";
}

// A dropped table entry does not change how a kept body meshes: the patch surface carries its own entry.
TEST_F(KernelTest, KeptBodyMeshedAndMeasuredDifferentlyOnceTheTableDroppedItsSurfaces) {
  ShapeHandle body = body_of(testing::box_cage(10));
  auto before = tessellate_shape(body, 0.05, 0.3);
  ASSERT_TRUE(before) << before.error();
  const auto box_before = testing::bbox(body);
  const std::vector<std::uint8_t> open{1, 1, 1, 1};
  for (int i = 0; i < 30001; ++i) {
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c) poles.SetValue(r, c, gp_Pnt(r, c, i));
    TColStd_Array1OfReal knots(1, 2);
    knots.SetValue(1, 0), knots.SetValue(2, 1);
    TColStd_Array1OfInteger mults(1, 2);
    mults.SetValue(1, 4), mults.SetValue(2, 4);
    kernel::register_form_surface(new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3), 1, 1, open);
  }
  ShapeHandle kept = body.copy().value();
  auto after = tessellate_shape(kept, 0.05, 0.3);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, *before);
  EXPECT_EQ(testing::bbox(kept), box_before);
}

// Cages that enclose nothing would give an invisible body of volume 0: they fail and say why.
TEST_F(KernelTest, CageThatEnclosesNoVolumeFails) {
  auto cage_with = [](std::vector<Vec3> verts) {
    Cage c = testing::box_cage(1);
    c.verts = std::move(verts);
    return c;
  };
  Cage one_point = cage_with(std::vector<Vec3>(8, Vec3{3, 4, 5}));
  Cage flat = testing::box_cage(10);
  for (auto& v : flat.verts) v[2] = 0;
  Cage collinear = cage_with({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}});
  Cage pillow;
  pillow.verts = {{0, 0, 0}, {10, 0, 0}, {10, 10, 2}, {0, 10, 0}};
  pillow.faces = {{0, 1, 2, 3}, {3, 2, 1, 0}};
  const std::pair<const char*, const Cage*> cases[] = {
      {"every vertex at one point", &one_point},
      {"a flattened box", &flat},
      {"collinear vertices", &collinear},
      {"two faces on the same four vertices", &pillow},
  };
  for (const auto& [label, cage] : cases) {
    auto body = build_form(cage->verts, cage->faces, cage->creases);
    ASSERT_FALSE(body) << label;
    EXPECT_EQ(body.error(), "form has no volume") << label;
  }
}

// The body's box is the exact box of its surfaces: neither the control points nor a mesh's deflection and
// the faces' tolerances widen it. A box creased along every edge is the cage itself; a smooth box reaches
// exactly as far as its patches do.
TEST_F(KernelTest, BodyBoxIsTheExactBoxOfItsSurfaces) {
  Cage sharp = testing::box_cage(1);
  for (auto& v : sharp.verts) v = {v[0] * 20, v[1] * 27.5, v[2] * 20};
  for (const auto& f : sharp.faces)
    for (std::size_t k = 0; k < f.size(); ++k) sharp.creases.push_back({f[k], f[(k + 1) % f.size()]});
  const auto box = testing::bbox(body_of(sharp));
  const double want[6] = {-20, -27.5, -20, 20, 27.5, 20};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], want[k], 1e-6) << "side " << k;

  const Cage smooth = testing::box_cage(10);
  const auto form = form_cage_patches(smooth.verts, smooth.faces, {}).value();
  double reach[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  for (const auto& p : form.patches)
    for (int a = 0; a <= 20; ++a)
      for (int b = 0; b <= 20; ++b) {
        const double s = a / 20.0, t = b / 20.0;
        const double bs[4] = {(1 - s) * (1 - s) * (1 - s), 3 * (1 - s) * (1 - s) * s, 3 * (1 - s) * s * s, s * s * s};
        const double bt[4] = {(1 - t) * (1 - t) * (1 - t), 3 * (1 - t) * (1 - t) * t, 3 * (1 - t) * t * t, t * t * t};
        for (int k = 0; k < 3; ++k) {
          double x = 0;
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) x += bs[i] * bt[j] * p[4 * i + j][k];
          reach[k] = std::min(reach[k], x), reach[k + 3] = std::max(reach[k + 3], x);
        }
      }
  const auto round = testing::bbox(body_of(smooth));
  for (int k = 0; k < 3; ++k) {
    EXPECT_LE(round[k], reach[k] + 1e-7) << "side " << k;
    EXPECT_GE(round[k], reach[k] - 1e-3) << "side " << k;
    EXPECT_GE(round[k + 3], reach[k + 3] - 1e-7) << "side " << k + 3;
    EXPECT_LE(round[k + 3], reach[k + 3] + 1e-3) << "side " << k + 3;
  }
}

TEST(FormBinding, PatchWhosePolesDoNotMatchItsSpansIsRefusedBeforeTheKernel) {
  FormPatch p;
  p.u = 1, p.v = 2;
  p.poles.assign(16, {0, 0, 0});
  p.flags.assign(6, false);
  auto r = make_form_solid({p}, 1e-6);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "form patch poles do not match its spans");
  EXPECT_EQ(make_form_solid({}, 1e-6).error(), "form has no faces");
}

TEST_F(KernelTest, KernelEntryRefusesAnEmptyOrMalformedCall) {
  EXPECT_EQ(occt_form(0, nullptr, nullptr, nullptr, nullptr, 1e-6), 0);
  EXPECT_EQ(error_text(), "form has no faces");
  const int dims[2] = {0, 1};
  const double poles[3] = {0, 0, 0};
  const std::uint8_t flags[2] = {0, 0};
  EXPECT_EQ(occt_form(1, dims, poles, flags, nullptr, 1e-6), 0);
  EXPECT_EQ(error_text(), "form patch has an invalid number of spans");
}

}  // namespace
}  // namespace korvel
