// The display tessellation: the "KRM1" blob's layout, its face and edge records, winding, normals,
// moved bodies and meshing of shared shapes on two threads.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Array1OfTriangle.hxx>
#include <Poly_Triangulation.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include "kernel/mesh/topology_copy.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel_test.h"
#include "mesh_blob.h"
#include "test_shapes.h"

namespace korvel::testing {
namespace {

constexpr double kPi = std::numbers::pi;

Blob mesh_of(const ShapeHandle& s, double linear = 0.1, double angular = 0.3) {
  return read_blob(take(tessellate_shape(s, linear, angular)));
}

struct V3 {
  double x, y, z;
  V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  double dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
  V3 cross(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double norm() const { return std::sqrt(dot(*this)); }
};

V3 at(const std::vector<float>& v, std::size_t i) { return {v[3 * i], v[3 * i + 1], v[3 * i + 2]}; }
V3 v3(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

TEST_F(KernelTest, BodyWithoutFacesIsTwentyBytes) {
  ShapeHandle empty = take(make_compound({}));
  std::vector<std::uint8_t> bytes = take(tessellate_shape(empty, 0.1, 0.3));
  ASSERT_EQ(bytes.size(), 20u);
  const std::uint8_t magic[4] = {'K', 'R', 'M', '1'};
  EXPECT_EQ(std::memcmp(bytes.data(), magic, 4), 0);
  for (std::size_t i = 4; i < 20; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(KernelTest, UnknownHandleHasNoMesh) {
  ShapeHandle cube = box(0, 0, 0, 1, 1, 1);
  int gone = cube.raw();
  cube.reset();
  std::uint8_t* out = nullptr;
  std::size_t len = 7;
  EXPECT_EQ(occt_tessellate(gone, 0.1, 0.3, &out, &len), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_EQ(out, nullptr);
}

TEST_F(KernelTest, BoxMeshIsConsistentAndOutward) {
  ShapeHandle cube = box(1, 2, 3, 10, 20, 30);
  std::vector<std::uint8_t> bytes = take(tessellate_shape(cube, 0.1, 0.3));
  Blob b = read_blob(bytes);
  EXPECT_EQ(b.magic, 0x314D524Bu);
  EXPECT_EQ(b.bytes_read, bytes.size()) << "no bytes after the last edge record";
  const std::size_t nv = b.positions.size() / 3;
  ASSERT_EQ(b.normals.size(), b.positions.size());
  ASSERT_EQ(b.faces.size(), 6u);
  EXPECT_NEAR(enclosed_volume(b), 6000, 1e-3);

  const V3 middle{6, 12, 18};
  // Faces own contiguous vertex ranges in face order; each triangle stays inside its face's range.
  std::vector<std::uint32_t> lo(6, UINT32_MAX), hi(6, 0);
  for (std::size_t t = 0; t < b.tri_face.size(); ++t) {
    std::uint32_t f = b.tri_face[t];
    ASSERT_LT(f, 6u);
    for (int k = 0; k < 3; ++k) {
      std::uint32_t v = b.indices[3 * t + k];
      ASSERT_LT(v, nv);
      lo[f] = std::min(lo[f], v), hi[f] = std::max(hi[f], v);
    }
  }
  for (std::size_t f = 0; f + 1 < 6; ++f) EXPECT_LT(hi[f], lo[f + 1]) << "face " << f;
  for (std::size_t f = 0; f < 6; ++f) {
    const BlobFace& rec = b.faces[f];
    EXPECT_EQ(rec.type, 0u);
    V3 dir = v3(rec.dir), out = v3(rec.centre) - middle;
    EXPECT_NEAR(dir.norm(), 1, 1e-6);
    EXPECT_GT(dir.dot(out), 0) << "the record's direction points out of the body";
    for (std::uint32_t v = lo[f]; v <= hi[f]; ++v) {
      EXPECT_NEAR(at(b.normals, v).dot(dir), 1, 1e-6);
    }
  }
  // Twelve straight edges, each a two-point polyline along the box.
  ASSERT_EQ(b.edges.size(), 12u);
  for (const std::vector<float>& e : b.edges) {
    ASSERT_EQ(e.size(), 6u);
    double len = (at(e, 1) - at(e, 0)).norm();
    EXPECT_TRUE(std::abs(len - 10) < 1e-5 || std::abs(len - 20) < 1e-5 || std::abs(len - 30) < 1e-5) << len;
  }
}

TEST_F(KernelTest, ReversedFaceSwapsWindingAndDirection) {
  TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 4, 0, 3).Face();
  ShapeHandle forward = registered(face);
  ShapeHandle reversed = registered(face.Reversed());
  Blob f = mesh_of(forward), r = mesh_of(reversed);
  ASSERT_EQ(f.positions, r.positions);
  ASSERT_EQ(f.indices.size(), r.indices.size());
  ASSERT_FALSE(f.indices.empty());
  for (std::size_t t = 0; t < f.indices.size(); t += 3) {
    EXPECT_EQ(r.indices[t], f.indices[t]);
    EXPECT_EQ(r.indices[t + 1], f.indices[t + 2]);
    EXPECT_EQ(r.indices[t + 2], f.indices[t + 1]);
  }
  EXPECT_NEAR(f.faces[0].dir[2], 1, 1e-9);
  EXPECT_NEAR(r.faces[0].dir[2], -1, 1e-9);
  EXPECT_NEAR(r.normals[2], -1, 1e-6);
  EXPECT_NEAR(r.faces[0].centre[0], 2, 1e-6);
  EXPECT_NEAR(r.faces[0].centre[1], 1.5, 1e-6);
}

// A mirror turns the planes' frames left-handed; the records must still carry each face's outward
// normal, the one its vertex normals show.
TEST_F(KernelTest, PlaneRecordsOfAMirroredBodyPointOutwards) {
  struct Case {
    const char* name;
    Transform3x4 m;
  };
  const Case cases[] = {
      {"moved", {1, 0, 0, 4, 0, 1, 0, -2, 0, 0, 1, 1}},
      {"mirrored in x", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
      {"mirrored in z and moved", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 7}},
      {"turned and mirrored", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
  };
  ShapeHandle block = box(1, 2, 3, 10, 20, 30);
  for (const Case& c : cases) {
    ShapeHandle placed = take(transform_shape(block, c.m));
    Blob b = mesh_of(placed);
    std::array<double, 6> bb = bbox(placed);
    const V3 middle{(bb[0] + bb[3]) / 2, (bb[1] + bb[4]) / 2, (bb[2] + bb[5]) / 2};
    EXPECT_NEAR(enclosed_volume(b), 6000, 1e-3) << c.name;
    ASSERT_FALSE(b.faces.empty()) << c.name;
    for (std::size_t f = 0; f < b.faces.size(); ++f) {
      const BlobFace& rec = b.faces[f];
      EXPECT_EQ(rec.type, 0u) << c.name;
      EXPECT_GT(v3(rec.dir).dot(v3(rec.centre) - middle), 0) << c.name << ", face " << f;
      for (std::size_t t = 0; t < b.tri_face.size(); ++t) {
        if (b.tri_face[t] != f) continue;
        EXPECT_NEAR(at(b.normals, b.indices[3 * t]).dot(v3(rec.dir)), 1, 1e-6) << c.name << ", face " << f;
      }
    }
  }
}

// A cylinder of radius 2 and height 5 on the z axis: records, seam and circles.
void expect_cylinder(const Blob& b, V3 axis, V3 axis_point) {
  int cylinders = 0;
  for (std::size_t f = 0; f < b.faces.size(); ++f) {
    const BlobFace& rec = b.faces[f];
    if (rec.type != 1) {
      EXPECT_EQ(rec.type, 0u) << "caps are planes";
      EXPECT_NEAR(std::abs(v3(rec.dir).dot(axis)), 1, 1e-6);
      continue;
    }
    ++cylinders;
    EXPECT_NEAR(rec.radius, 2, 1e-6);
    EXPECT_NEAR(std::abs(v3(rec.dir).dot(axis)), 1, 1e-6);
    V3 off = v3(rec.axis_point) - axis_point;
    EXPECT_NEAR(off.cross(axis).norm(), 0, 1e-5) << "the axis point lies on the axis";
    // Every normal of the side is unit, perpendicular to the axis and points away from it.
    for (std::size_t t = 0; t < b.tri_face.size(); ++t) {
      if (b.tri_face[t] != f) continue;
      std::uint32_t v = b.indices[3 * t];
      V3 n = at(b.normals, v), radial = at(b.positions, v) - axis_point;
      radial = radial - V3{axis.x * radial.dot(axis), axis.y * radial.dot(axis), axis.z * radial.dot(axis)};
      EXPECT_NEAR(n.norm(), 1, 1e-5);
      EXPECT_NEAR(n.dot(axis), 0, 1e-5);
      EXPECT_NEAR(n.dot(radial) / radial.norm(), 1, 1e-5);
    }
  }
  EXPECT_EQ(cylinders, 1);
  // Three edges: the seam has no polyline, the two circles do.
  ASSERT_EQ(b.edges.size(), 3u);
  int empty = 0;
  for (const std::vector<float>& e : b.edges) {
    if (e.empty()) {
      ++empty;
      continue;
    }
    EXPECT_GT(e.size() / 3, 8u);
    for (std::size_t i = 0; i < e.size() / 3; ++i) {
      V3 r = at(e, i) - axis_point;
      EXPECT_NEAR(r.cross(axis).norm(), 2, 1e-4);
    }
  }
  EXPECT_EQ(empty, 1);
  EXPECT_NEAR(enclosed_volume(b), kPi * 4 * 5, kPi * 4 * 5 * 0.02);
}

TEST_F(KernelTest, CylinderSeamHasAnEmptyPolyline) {
  ShapeHandle cyl = take(make_cylinder({0, 0, 0}, {0, 0, 1}, 2, 5));
  expect_cylinder(mesh_of(cyl), {0, 0, 1}, {0, 0, 0});
}

// The face location must be applied once: a body placed by a location (not by copied geometry)
// gets the same records and normals as the same body with the move baked in.
TEST_F(KernelTest, MovedBodyGetsModelCoordinatesOnce) {
  gp_Trsf move;
  move.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), kPi / 2);  // z turns to -y
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(3, 4, 50));
  move.PreMultiply(shift);
  ShapeHandle cyl = take(make_cylinder({0, 0, 0}, {0, 0, 1}, 2, 5));
  TopoDS_Shape s;
  ASSERT_TRUE(kernel::registry_get(cyl.raw(), s));
  ShapeHandle placed = registered(s.Moved(TopLoc_Location(move)));
  expect_cylinder(mesh_of(placed), {0, -1, 0}, {3, 4, 50});

  const Transform3x4 m{1, 0, 0, 3, 0, 0, -1, 4, 0, 1, 0, 50};
  ShapeHandle baked = take(transform_shape(cyl, m));
  Blob a = mesh_of(placed), b = mesh_of(baked);
  ASSERT_EQ(a.faces.size(), b.faces.size());
  for (std::size_t f = 0; f < a.faces.size(); ++f) {
    EXPECT_EQ(a.faces[f].type, b.faces[f].type);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(a.faces[f].centre[k], b.faces[f].centre[k], 1e-3);
      EXPECT_NEAR(a.faces[f].dir[k], b.faces[f].dir[k], 1e-6);
    }
  }
}

TEST_F(KernelTest, ConeApexIsADegeneratedEdgeWithoutPolyline) {
  ShapeHandle cone = take(make_cone({0, 0, 0}, {0, 0, 1}, 3, 0, 4));
  Blob b = mesh_of(cone);
  EXPECT_NEAR(enclosed_volume(b), kPi * 9 * 4 / 3, kPi * 12 * 0.03);
  std::size_t empty = 0;
  for (const std::vector<float>& e : b.edges) empty += e.empty();
  EXPECT_EQ(empty, 2u) << "the seam and the apex carry no polyline";
  EXPECT_EQ(b.edges.size(), 3u);
  for (const BlobFace& f : b.faces) EXPECT_TRUE(f.type == 0 || f.type == 2) << f.type;
}

// Meshing writes triangulations into faces that copies of a handle share; two threads meshing
// them at once at different deflections must each get a whole, consistent mesh.
TEST_F(KernelTest, TwoThreadsMeshSharedFaces) {
  ShapeHandle body = take(make_cylinder({0, 0, 0}, {0, 0, 1}, 5, 8));
  ShapeHandle shared = take(body.copy());
  std::vector<ShapeHandle> members;
  members.push_back(take(body.copy()));
  ShapeHandle compound = take(make_compound(members));
  std::atomic<int> bad{0};
  auto work = [&](const ShapeHandle& h, double base) {
    for (int i = 0; i < 150; ++i) {
      double lin = base * (1 + (i % 5));
      auto bytes = tessellate_shape(h, lin, 0.1 + 0.1 * (i % 3));
      if (!bytes.ok()) {
        ++bad;
        continue;
      }
      Blob b = read_blob(*bytes);
      if (b.faces.size() != 3 || b.tri_face.empty() || b.indices.size() != 3 * b.tri_face.size()) ++bad;
      if (std::abs(enclosed_volume(b) - kPi * 25 * 8) > kPi * 25 * 8 * 0.1) ++bad;
    }
  };
  std::thread t1(work, std::cref(shared), 0.01), t2(work, std::cref(compound), 0.02);
  work(body, 0.015);
  t1.join();
  t2.join();
  EXPECT_EQ(bad.load(), 0);
}

// A triangulation without surface parameters gives zero normals, for the front end to compute.
TEST_F(KernelTest, FaceWithoutSurfaceParametersHasZeroNormals) {
  TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 1, 0, 1).Face();
  TColgp_Array1OfPnt nodes(1, 3);
  nodes.SetValue(1, gp_Pnt(0, 0, 0));
  nodes.SetValue(2, gp_Pnt(1, 0, 0));
  nodes.SetValue(3, gp_Pnt(0, 1, 0));
  Poly_Array1OfTriangle triangles(1, 1);
  triangles.SetValue(1, Poly_Triangle(1, 2, 3));
  Handle(Poly_Triangulation) tri = new Poly_Triangulation(nodes, triangles);
  tri->Deflection(0);  // fine enough for any request, so the mesher keeps it
  BRep_Builder().UpdateFace(face, tri);
  ShapeHandle h = registered(face);
  Blob b = mesh_of(h);
  ASSERT_EQ(b.normals.size(), 9u);
  for (float n : b.normals) EXPECT_EQ(n, 0.0f);
  EXPECT_NEAR(b.faces[0].centre[0], 1.0 / 3, 1e-6);
}

// A 20 x 20 x 10 block with a through hole of radius 3 at (10, 10), drilled along drill_dir.
ShapeHandle holed_block(const Vec3& drill_origin, const Vec3& drill_dir) {
  ShapeHandle block = box(0, 0, 0, 20, 20, 10);
  ShapeHandle drill = take(make_cylinder(drill_origin, drill_dir, 3, 12));
  return take(boolean_shapes(block, drill, BooleanOp::cut));
}

// The front end picks faces and edges by their record index, so record i must be the i-th face
// (edge) of the body's own map order; checked on a moved body against each face's triangulation and
// each edge's curve.
TEST_F(KernelTest, FaceAndEdgeRecordsFollowTheBodysMapOrder) {
  ShapeHandle holed = holed_block({10, 10, -1}, {0, 0, 1});
  TopoDS_Shape plain;
  ASSERT_TRUE(kernel::registry_get(holed.raw(), plain));
  gp_Trsf move;
  move.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 0)), 0.7);
  move.SetTranslationPart(gp_Vec(-40, 15, 8));
  ShapeHandle moved = registered(plain.Moved(TopLoc_Location(move)));
  Blob b = mesh_of(moved, 0.2, 0.3);
  TopoDS_Shape s;
  ASSERT_TRUE(kernel::registry_get(moved.raw(), s));
  // The display mesh is made on a copy of the body; the same mesher run on the body itself is the reference.
  BRepMesh_IncrementalMesh(s, 0.2, /*isRelative=*/false, 0.3, /*isInParallel=*/true);

  TopTools_IndexedMapOfShape faces, edges;
  TopExp::MapShapes(s, TopAbs_FACE, faces);
  TopExp::MapShapes(s, TopAbs_EDGE, edges);
  ASSERT_EQ(b.faces.size(), static_cast<std::size_t>(faces.Extent()));
  ASSERT_EQ(b.edges.size(), static_cast<std::size_t>(edges.Extent()));
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopoDS_Face& face = TopoDS::Face(faces(i));
    const BlobFace& rec = b.faces[i - 1];
    const GeomAbs_SurfaceType kind = BRepAdaptor_Surface(face).GetType();
    EXPECT_EQ(rec.type, kind == GeomAbs_Plane ? 0u : kind == GeomAbs_Cylinder ? 1u : 2u) << "face " << i;
    TopLoc_Location loc;
    Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, loc);
    ASSERT_FALSE(tri.IsNull()) << "face " << i;
    gp_XYZ sum(0, 0, 0);
    for (int j = 1; j <= tri->NbNodes(); ++j) sum += tri->Node(j).Transformed(loc.Transformation()).XYZ();
    sum /= tri->NbNodes();
    EXPECT_NEAR(rec.centre[0], sum.X(), 1e-4) << "face " << i;
    EXPECT_NEAR(rec.centre[1], sum.Y(), 1e-4) << "face " << i;
    EXPECT_NEAR(rec.centre[2], sum.Z(), 1e-4) << "face " << i;
  }
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(s, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  int seams = 0;
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
    const std::vector<float>& line = b.edges[i - 1];
    bool seam = false;
    for (const TopoDS_Shape& f : edge_faces.FindFromKey(edge)) seam |= BRep_Tool::IsClosed(edge, TopoDS::Face(f));
    seams += seam;
    EXPECT_EQ(line.empty(), seam) << "edge " << i;
    if (line.empty()) continue;
    BRepAdaptor_Curve curve(edge);
    const gp_Pnt first = curve.Value(curve.FirstParameter()), last = curve.Value(curve.LastParameter());
    const std::size_t n = line.size() / 3;
    EXPECT_LT((at(line, 0) - V3{first.X(), first.Y(), first.Z()}).norm(), 1e-4) << "edge " << i;
    EXPECT_LT((at(line, n - 1) - V3{last.X(), last.Y(), last.Z()}).norm(), 1e-4) << "edge " << i;
  }
  EXPECT_EQ(seams, 1) << "the hole's seam";
}

// A hole's wall is a reversed cylindrical face: its record keeps the axis as the surface defines it
// (the drill's direction, not flipped), while its normals point out of the material, into the hole.
TEST_F(KernelTest, HoleRecordKeepsTheSurfaceAxisAndNormalsPointIntoTheHole) {
  struct Drill {
    Vec3 origin, dir;
  };
  for (const Drill& d : {Drill{{10, 10, -1}, {0, 0, 1}}, Drill{{10, 10, 11}, {0, 0, -1}}}) {
    ShapeHandle holed = holed_block(d.origin, d.dir);
    Blob b = mesh_of(holed, 0.05, 0.2);
    int walls = 0;
    for (std::size_t f = 0; f < b.faces.size(); ++f) {
      const BlobFace& rec = b.faces[f];
      if (rec.type != 1) continue;
      ++walls;
      EXPECT_NEAR(rec.dir[2], d.dir[2], 1e-6);
      EXPECT_NEAR(rec.radius, 3, 1e-6);
      EXPECT_NEAR(rec.axis_point[0], 10, 1e-6);
      EXPECT_NEAR(rec.axis_point[1], 10, 1e-6);
      for (std::size_t t = 0; t < b.tri_face.size(); ++t) {
        if (b.tri_face[t] != f) continue;
        const std::uint32_t v = b.indices[3 * t];
        const V3 radial = at(b.positions, v) - V3{10, 10, at(b.positions, v).z};
        EXPECT_NEAR(at(b.normals, v).dot(radial) / radial.norm(), -1, 1e-5);
      }
    }
    EXPECT_EQ(walls, 1);
    EXPECT_NEAR(enclosed_volume(b), 4000 - kPi * 9 * 10, 2);
  }
}

}  // namespace
}  // namespace korvel::testing

namespace korvel::testing {
namespace {

// Each sub-shape of the copy, in the copy's map order: its type, orientation and the geometry it stands on.
std::vector<std::string> layout(const TopoDS_Shape& s) {
  std::vector<std::string> out;
  TopTools_IndexedMapOfShape all;
  for (TopAbs_ShapeEnum type : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX}) TopExp::MapShapes(s, type, all);
  for (int i = 1; i <= all.Extent(); ++i) {
    const TopoDS_Shape& sub = all(i);
    std::string row = std::to_string(sub.ShapeType()) + "/" + std::to_string(sub.Orientation());
    TopLoc_Location l;
    if (sub.ShapeType() == TopAbs_FACE) {
      const TopoDS_Face& f = TopoDS::Face(sub);
      row += " surface " + std::to_string(reinterpret_cast<std::uintptr_t>(BRep_Tool::Surface(f, l).get()));
      row += " mesh " + std::to_string(reinterpret_cast<std::uintptr_t>(BRep_Tool::Triangulation(f, l).get()));
      row += " tol " + std::to_string(BRep_Tool::Tolerance(f));
    } else if (sub.ShapeType() == TopAbs_EDGE) {
      double a, b;
      row += " curve " +
             std::to_string(reinterpret_cast<std::uintptr_t>(BRep_Tool::Curve(TopoDS::Edge(sub), l, a, b).get()));
      row += " range " + std::to_string(a) + ".." + std::to_string(b);
      row += " tol " + std::to_string(BRep_Tool::Tolerance(TopoDS::Edge(sub)));
    } else {
      const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(sub));
      row += " at " + std::to_string(p.X()) + "," + std::to_string(p.Y()) + "," + std::to_string(p.Z());
    }
    out.push_back(row);
  }
  return out;
}

// The display mesh is made on a copy of the body's topology that the time limit can break off; it is the copy
// BRepBuilderAPI_Copy makes without copying geometry: the same elements in the same order, on the same surfaces
// and curves, with the triangulations a body already had.
TEST_F(KernelTest, DisplayCopyIsTheTopologyCopyOnTheSameGeometry) {
  auto registry_shape = [](const ShapeHandle& h) {
    TopoDS_Shape s;
    kernel::registry_get(static_cast<int>(h.raw()), s);
    return s;
  };
  ShapeHandle block = box(0, 0, 0, 10, 20, 5);
  ShapeHandle drill = take(make_cylinder({5, 10, -1}, {0, 0, 1}, 3, 7));
  ShapeHandle holed = take(boolean_shapes(block, drill, BooleanOp::cut));
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 0)), 0.7);
  const TopoDS_Shape moved = registry_shape(holed).Moved(TopLoc_Location(turn));
  TopoDS_Shape meshed = registry_shape(box(0, 0, 0, 3, 3, 3));
  BRepMesh_IncrementalMesh(meshed, 0.1);
  for (const TopoDS_Shape& s : {registry_shape(holed), moved, meshed}) {
    const TopoDS_Shape ours = kernel::copy_topology(s);
    ASSERT_FALSE(ours.IsNull());
    EXPECT_FALSE(ours.IsSame(s));
    EXPECT_EQ(layout(ours), layout(BRepBuilderAPI_Copy(s, false, true).Shape()));
  }
}

}  // namespace
}  // namespace korvel::testing
