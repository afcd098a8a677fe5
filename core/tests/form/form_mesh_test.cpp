// A form body's display mesh and measures, taken from its patches, against meshing and integrating its
// B-spline faces for the same shape; made for the deflection asked and no other; and a body made from a form
// body is meshed and measured from its faces again.
#include <gtest/gtest.h>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "../kernel/kernel_test.h"
#include "../kernel/mesh_blob.h"
#include "cages.h"
#include "form/build_form.h"
#include "form/form_cage.h"
#include "form_bodies.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "occt/shape_handle.h"

namespace korvel {
namespace {

using testing::Blob;
using testing::Cage;
using testing::KernelTest;

constexpr double kPi = 3.14159265358979323846;

Cage moved(Cage c, double dx, double dy, double dz) {
  for (Vec3& p : c.verts) p = {p[0] + dx, p[1] + dy, p[2] + dz};
  return c;
}

// The form panel's cylinder with closed ends: rings of `around` vertices, each end a fan of quads round
// a centre vertex.
Cage cylinder_cage(int around, int along, double r, double h) {
  Cage c;
  for (int k = 0; k <= along; ++k)
    for (int i = 0; i < around; ++i)
      c.verts.push_back(
          {r * std::cos(2 * kPi * i / around), r * std::sin(2 * kPi * i / around), (double(k) / along - 0.5) * h});
  auto at = [&](int k, int i) { return static_cast<Index>(k * around + (i % around)); };
  for (int k = 0; k < along; ++k)
    for (int i = 0; i < around; ++i) c.faces.push_back({at(k, i), at(k, i + 1), at(k + 1, i + 1), at(k + 1, i)});
  const auto bottom = static_cast<Index>(c.verts.size());
  c.verts.push_back({0, 0, -h / 2});
  const auto top = static_cast<Index>(c.verts.size());
  c.verts.push_back({0, 0, h / 2});
  for (int i = 0; i < around; i += 2) {
    c.faces.push_back({bottom, at(0, i + 2), at(0, i + 1), at(0, i)});
    c.faces.push_back({top, at(along, i), at(along, i + 1), at(along, i + 2)});
  }
  return c;
}

// The box primitive's grid pushed out onto a sphere (the panel's quadball).
Cage quadball_cage(int n, double r) {
  Cage c = testing::lattice_box_cage(n, 1);
  for (Vec3& p : c.verts) {
    const double t[3] = {std::tan(p[0] * kPi / 4), std::tan(p[1] * kPi / 4), std::tan(p[2] * kPi / 4)};
    const double len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    p = {r * t[0] / len, r * t[1] / len, r * t[2] / len};
  }
  return c;
}

struct FormCase {
  const char* label;
  Cage (*make)();
  bool closed;
};

const FormCase kForms[] = {
    {"box", [] { return testing::box_cage(10); }, true},
    {"creased_box", [] { return testing::creased_box_cage(10); }, true},
    {"box_primitive", [] { return testing::lattice_box_cage(3, 20); }, true},
    {"quadball", [] { return quadball_cage(2, 20); }, true},
    {"cylinder", [] { return cylinder_cage(8, 2, 20, 50); }, true},
    {"torus", [] { return testing::torus_cage(8, 6, 30, 7.5); }, true},
    {"box_far_from_origin", [] { return moved(testing::box_cage(10), 5000, -3000, 700); }, true},
    {"open_plane", [] { return testing::plane_cage(4, 3, 1.5); }, false},
    {"open_extraordinary_vertex", testing::fan_cage, false},
    {"open_triangle_sheet", [] { return testing::triangle_sheet(5, 0.9, 0.7); }, false},
};

using testing::shape_of;

// The same shape under a handle that knows nothing of how it was made: meshed and integrated from its faces.
ShapeHandle plain_copy(const ShapeHandle& h) {
  return ShapeHandle(static_cast<std::uint32_t>(kernel::registry_put(shape_of(h))));
}

Blob blob_of(const ShapeHandle& h, double linear, double angular = 0.35) {
  std::uint8_t* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(occt_tessellate(static_cast<int>(h.raw()), linear, angular, &buffer, &size), 1) << occt_last_error();
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  occt_free(buffer);
  return testing::read_blob(bytes);
}

using P3 = std::array<float, 3>;

P3 vertex(const Blob& b, std::uint32_t v) {
  return {b.positions[3 * v], b.positions[3 * v + 1], b.positions[3 * v + 2]};
}

// Distance from a point to a polyline of x, y, z floats.
double to_polyline(const std::vector<float>& line, const gp_Pnt& p) {
  double best = 1e300;
  for (std::size_t k = 0; k + 5 < line.size(); k += 3) {
    const gp_XYZ a(line[k], line[k + 1], line[k + 2]), b(line[k + 3], line[k + 4], line[k + 5]);
    const gp_XYZ ab = b - a;
    const double len2 = ab.SquareModulus();
    const double t = len2 > 0 ? std::clamp((p.XYZ() - a).Dot(ab) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, (a + ab * t - p.XYZ()).Modulus());
  }
  return best;
}

class FormMeshTest : public testing::KernelTestP<FormCase> {};

TEST_P(FormMeshTest, MeasuresAgreeWithIntegratingTheFaces) {
  ShapeHandle known = testing::body_of(GetParam().make());
  ASSERT_TRUE(known);
  ASSERT_NE(kernel::registry_known(known.raw()), nullptr) << "the form body keeps its patches";
  ShapeHandle plain = plain_copy(known);
  double got[5], today[5], got_box[6], want_box[6];
  ASSERT_EQ(occt_mass_properties(known.raw(), got), 1);
  ASSERT_EQ(occt_mass_properties(plain.raw(), today), 1);
  ASSERT_EQ(occt_bounding_box(known.raw(), got_box), 1);
  ASSERT_EQ(occt_bounding_box(plain.raw(), want_box), 1);
  const double size = std::hypot(want_box[3] - want_box[0], want_box[4] - want_box[1], want_box[5] - want_box[2]);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(got_box[k], want_box[k], 1e-6 * size) << "exact box " << k;
  // The cage's own patches, integrated here with eight Gauss points a way: the faces lie within the sewing
  // tolerance (1e-6 of the size) of the patches, so volume and area agree to 1e-6, the centre to 1e-6 of the
  // size. A closed body's centre by the divergence theorem; a sheet's volume and centre are those of the cones
  // from the mean of its vertices (met once per edge end), as the faces' integration has always taken them.
  const Cage cage = GetParam().make();
  const auto patches = form_cage_patches(cage.verts, cage.faces, cage.creases);
  ASSERT_TRUE(patches) << patches.error();
  std::array<double, 5> want;
  if (GetParam().closed) {
    EXPECT_GT(got[0], 0);
    want = testing::patch_measures(*patches);
  } else {
    gp_XYZ apex(0, 0, 0);
    int count = 0;
    for (TopExp_Explorer ex(shape_of(known), TopAbs_VERTEX); ex.More(); ex.Next(), ++count)
      apex += BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ();
    want = testing::patch_cones(*patches, apex / count);
  }
  EXPECT_NEAR(got[0], want[0], 1e-6 * std::abs(want[0]) + 1e-9 * size * size * size) << "volume";
  EXPECT_NEAR(got[1], want[1], 1e-6 * want[1]) << "area";
  for (int k = 2; k < 5; ++k) EXPECT_NEAR(got[k], want[k], 1e-6 * (size + std::abs(want[k]))) << "centre " << k;

  // Today's fixed-order integration of the faces is coarser (a symmetric body's centre off by 1e-4 of its
  // size): it agrees within what the display mesh itself may be off, the deflection over the whole surface.
  const double deflection = 0.0006 * size;
  EXPECT_NEAR(got[0], today[0], deflection * want[1]) << "volume";
  EXPECT_NEAR(got[1], today[1], 0.01 * want[1]) << "area";
  for (int k = 2; k < 5; ++k) EXPECT_NEAR(got[k], today[k], deflection) << "centre " << k;
}

TEST_P(FormMeshTest, DisplayMeshFollowsTheSurfaceWithinTheDeflection) {
  ShapeHandle known = testing::body_of(GetParam().make());
  ASSERT_TRUE(known);
  ShapeHandle plain = plain_copy(known);
  const TopoDS_Shape shape = shape_of(known);
  double box[6];
  ASSERT_EQ(occt_bounding_box(known.raw(), box), 1);
  const double size = std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  double volume[5];
  ASSERT_EQ(occt_mass_properties(known.raw(), volume), 1);

  // The rebuild's own deflection and one ten times coarser, each against today's mesh at the same one.
  for (const double linear : {0.0006 * size, 0.006 * size}) {
    SCOPED_TRACE("deflection " + std::to_string(linear));
    const Blob a = blob_of(known, linear), b = blob_of(plain, linear);
    ASSERT_EQ(a.magic, 0x314D524Bu);
    ASSERT_EQ(a.faces.size(), b.faces.size());
    ASSERT_EQ(a.faces.size(), static_cast<std::size_t>(faces.Extent()));
    for (std::size_t f = 0; f < a.faces.size(); ++f) {
      EXPECT_EQ(a.faces[f].type, b.faces[f].type) << "face " << f;
      EXPECT_EQ(a.faces[f].dir, b.faces[f].dir) << "face " << f;
      // The mean of the face's points: taken over other points, so only near today's.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.faces[f].centre[k], b.faces[f].centre[k], 0.1 * size) << "face " << f;
    }

    // Every triangle's points and middle on its face's surface, within the deflection; normals unit and outward.
    std::vector<Handle(Geom_Surface)> surfaces;
    for (int f = 1; f <= faces.Extent(); ++f) surfaces.push_back(BRep_Tool::Surface(TopoDS::Face(faces(f))));
    // The distance to the whole surface: each of OpenCASCADE's two searches can stop at a nearer fold of a
    // creased B-spline and report a point that lies on it as far from it, so the nearer of the two. Each
    // face's two searches are set up once: building the search's sampling of the surface is what costs, and
    // the same searches answer every point of the face.
    struct Searches {
      GeomAPI_ProjectPointOnSurf grad, tree;
    };
    std::vector<Searches> searches(surfaces.size());
    for (std::size_t f = 0; f < surfaces.size(); ++f) {
      double u1, u2, v1, v2;
      surfaces[f]->Bounds(u1, u2, v1, v2);
      searches[f].grad.Init(surfaces[f], u1, u2, v1, v2, Extrema_ExtAlgo_Grad);
      searches[f].tree.Init(surfaces[f], u1, u2, v1, v2, Extrema_ExtAlgo_Tree);
    }
    const auto distance = [&searches](const gp_Pnt& p, std::uint32_t face) {
      double best = std::numeric_limits<double>::infinity();
      for (GeomAPI_ProjectPointOnSurf* on : {&searches.at(face).grad, &searches.at(face).tree}) {
        on->Perform(p);
        if (on->NbPoints() > 0) best = std::min(best, on->LowerDistance());
      }
      return best;
    };
    for (std::size_t t = 0; t < a.tri_face.size(); ++t) {
      const std::uint32_t s = a.tri_face[t];
      gp_XYZ middle(0, 0, 0);
      for (int k = 0; k < 3; ++k) {
        const P3 p = vertex(a, a.indices[3 * t + k]);
        middle += gp_XYZ(p[0], p[1], p[2]) / 3;
        if (t % 7 == 0) {
          ASSERT_LT(distance(gp_Pnt(p[0], p[1], p[2]), s), 1e-5 * size)
              << "a display point off the surface, triangle " << t;
        }
      }
      ASSERT_LT(distance(gp_Pnt(middle), s), linear) << "triangle " << t << " of face " << a.tri_face[t];
    }
    // Unit normals, but where the surface has none (a crease's corner where the patch folds, as the faces
    // have it too), which stay as computed.
    std::size_t without = 0;
    for (std::size_t v = 0; v < a.normals.size(); v += 3) {
      const double len = std::hypot(a.normals[v], a.normals[v + 1], a.normals[v + 2]);
      if (len < 1e-6)
        ++without;
      else
        ASSERT_NEAR(len, 1, 1e-5) << "vertex " << v / 3;
    }
    EXPECT_LT(without, 20u);
    // Outward: the triangles enclose the body's volume, to what cutting the surface into triangles loses.
    if (GetParam().closed) {
      EXPECT_NEAR(testing::enclosed_volume(a), volume[0], linear * volume[1]);
    }

    // Edges: one record per edge of the body; the same edges drawn as today, through points of the edge.
    ASSERT_EQ(a.edges.size(), b.edges.size());
    for (std::size_t e = 0; e < a.edges.size(); ++e) {
      ASSERT_EQ(a.edges[e].empty(), b.edges[e].empty()) << "edge " << e << ": a smooth seam in one mesh only";
      if (a.edges[e].empty()) continue;
      const std::vector<float>&x = a.edges[e], &y = b.edges[e];
      for (int end : {0, 1}) {
        const std::size_t i = end ? x.size() - 3 : 0, j = end ? y.size() - 3 : 0;
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(x[i + k], y[j + k], 1e-6 * size) << "edge " << e << " end " << end;
      }
      for (std::size_t k = 0; k < x.size(); k += 3)
        ASSERT_LT(to_polyline(y, gp_Pnt(x[k], x[k + 1], x[k + 2])), linear) << "edge " << e;
    }

    // Watertight: the faces share their border points, so every side of a triangle of a closed body is met
    // once the other way round by exactly one other triangle.
    if (GetParam().closed) {
      std::map<P3, std::uint32_t> welded;
      std::vector<std::uint32_t> id(a.positions.size() / 3);
      for (std::uint32_t v = 0; v < id.size(); ++v) id[v] = welded.emplace(vertex(a, v), welded.size()).first->second;
      std::map<std::pair<std::uint32_t, std::uint32_t>, int> sides;
      for (std::size_t t = 0; t < a.tri_face.size(); ++t)
        for (int k = 0; k < 3; ++k) ++sides[{id[a.indices[3 * t + k]], id[a.indices[3 * t + (k + 1) % 3]]}];
      for (const auto& [side, n] : sides) {
        ASSERT_EQ(n, 1) << "a side met twice the same way";
        ASSERT_EQ(sides.count({side.second, side.first}), 1u) << "a side without its neighbour: a gap";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cages, FormMeshTest, ::testing::ValuesIn(kForms), testing::by_label);

// Along a smooth seam both faces show one normal, so the seam casts no line; along a crease each keeps its own.
TEST_F(KernelTest, SmoothSeamsShareNormalsAndCreasesKeepThem) {
  for (const bool creased : {false, true}) {
    ShapeHandle body = testing::body_of(creased ? testing::creased_box_cage(10) : testing::box_cage(10));
    ASSERT_TRUE(body);
    const Blob b = blob_of(body, 0.02);
    std::map<P3, std::vector<std::uint32_t>> at;
    for (std::uint32_t v = 0; v < b.positions.size() / 3; ++v) at[vertex(b, v)].push_back(v);
    double widest = 0;
    for (const auto& [p, vs] : at)
      for (std::uint32_t v : vs)
        for (std::uint32_t w : vs) {
          const double dot = b.normals[3 * v] * b.normals[3 * w] + b.normals[3 * v + 1] * b.normals[3 * w + 1] +
                             b.normals[3 * v + 2] * b.normals[3 * w + 2];
          widest = std::max(widest, std::acos(std::clamp(dot, -1.0, 1.0)));
        }
    if (creased) {
      EXPECT_GT(widest, 0.5) << "the crease keeps its two normals";
    } else {
      EXPECT_LT(widest, 0.02) << "coincident points of smooth seams show one normal";
    }
  }
}

// The mesh belongs to the deflection it was asked at: a coarser request gets a coarser mesh, and returning to
// the first gets that one again.
TEST_F(KernelTest, AFormMeshIsMadeForTheDeflectionAsked) {
  ShapeHandle body = testing::body_of(testing::torus_cage(8, 6, 30, 7.5));
  ASSERT_TRUE(body);
  const kernel::KnownMeshPtr known = kernel::registry_known(body.raw());
  ASSERT_TRUE(known && known->deflected);
  const auto fine = known->deflected->at(0.01, 0.35), coarse = known->deflected->at(0.5, 0.35);
  const auto sharp = known->deflected->at(0.5, 0.05);
  ASSERT_TRUE(fine && coarse && sharp);
  EXPECT_GT(fine->tri_face.size(), 4 * coarse->tri_face.size());
  EXPECT_GT(sharp->tri_face.size(), coarse->tri_face.size()) << "the angular deflection counts too";
  EXPECT_EQ(known->deflected->at(0.5, 0.05), sharp);
  EXPECT_EQ(blob_of(body, 0.5, 0.35).tri_face.size(), coarse->tri_face.size());
  EXPECT_EQ(blob_of(body, 0.01, 0.35).tri_face.size(), fine->tri_face.size());
}

// A cage of triangles makes patches whose poles run unevenly within the surface. That moves points along the
// surface, not off it: a nearly flat sheet of them is cut into a few cells per patch, as its shape needs,
// not into the dozens a patch that the parameter's unevenness alone asked for (a 20,000-triangle sheet was once
// 4.3 million display triangles). Its triangles still follow the surface (the table above).
TEST_F(KernelTest, AnUnevenlyParametrisedFlatPatchIsNotCutFinerThanItsShapeNeeds) {
  for (const double wave : {0.0, 0.3}) {
    SCOPED_TRACE("wave " + std::to_string(wave));
    ShapeHandle body = testing::body_of(testing::triangle_sheet(12, wave, wave));
    ASSERT_TRUE(body);
    double box[6];
    ASSERT_EQ(occt_bounding_box(body.raw(), box), 1);
    const double size = std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
    const Blob b = blob_of(body, 0.0006 * size, 0.35);
    ASSERT_FALSE(b.faces.empty());
    EXPECT_LE(b.tri_face.size(), 12 * b.faces.size()) << "more than six cells a patch on average";
  }
}

// What is known belongs to the body the form made: a moved or cut form body is meshed and measured from its
// faces, and one whose grids had to be sewn (neighbours wound against each other) never claims to be known.
TEST_F(KernelTest, AFormBodyChangedByAnotherFeatureIsMeshedFromItsFaces) {
  ShapeHandle body = testing::body_of(testing::box_cage(10));
  ASSERT_TRUE(body);
  double before[5];
  ASSERT_EQ(occt_mass_properties(body.raw(), before), 1);

  const double shift[12] = {1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0};
  ShapeHandle shifted(static_cast<std::uint32_t>(occt_transform(body.raw(), shift)));
  ASSERT_TRUE(shifted) << occt_last_error();
  EXPECT_EQ(kernel::registry_known(shifted.raw()), nullptr);
  double props[5], box[6];
  ASSERT_EQ(occt_mass_properties(shifted.raw(), props), 1);
  ASSERT_EQ(occt_bounding_box(shifted.raw(), box), 1);
  EXPECT_NEAR(props[0], before[0], 1e-3 * before[0]);
  EXPECT_NEAR(props[2], before[2] + 100, 1e-3);
  EXPECT_GT(box[0], 85);
  const Blob m = blob_of(shifted, 0.05);
  ASSERT_FALSE(m.positions.empty());
  for (std::size_t k = 0; k < m.positions.size(); k += 3) ASSERT_GT(m.positions[k], 85.0f);

  // A body made with it (a compound, as a combine keeps bodies that do not touch) is a new shape.
  const double origin[3] = {50, 0, 0}, up[3] = {0, 0, 1};
  ShapeHandle pin(static_cast<std::uint32_t>(occt_make_cylinder(origin, up, 2, 5)));
  ASSERT_TRUE(pin) << occt_last_error();
  const int parts[2] = {body.raw(), pin.raw()};
  ShapeHandle both(static_cast<std::uint32_t>(occt_make_compound(2, parts)));
  ASSERT_TRUE(both) << occt_last_error();
  EXPECT_EQ(kernel::registry_known(both.raw()), nullptr);
  ASSERT_EQ(occt_mass_properties(both.raw(), props), 1);
  EXPECT_NEAR(props[0], before[0] + 20 * kPi, 1e-3 * before[0]);
  const Blob joined = blob_of(both, 0.05);
  EXPECT_TRUE(std::any_of(joined.positions.begin(), joined.positions.end(), [](float x) { return x > 47; }))
      << "the pin is shown";
  // Another handle of the very shape the form made keeps what is known of it.
  ShapeHandle same(static_cast<std::uint32_t>(occt_copy_handle(body.raw())));
  EXPECT_NE(kernel::registry_known(same.raw()), nullptr);

  Cage flipped = testing::plane_cage(2, 1);
  std::reverse(flipped.faces[1].begin(), flipped.faces[1].end());
  ShapeHandle sewn = testing::body_of(flipped);
  ASSERT_TRUE(sewn);
  EXPECT_EQ(kernel::registry_known(sewn.raw()), nullptr);
}

}  // namespace
}  // namespace korvel
