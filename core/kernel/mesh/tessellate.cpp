// The display tessellation of one body into a "KRM1" mesh blob: triangles with per-face records
// and per-edge polylines, in the body's face and edge order.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp_Face.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "kernel/base/occt_version.h"
#include "kernel/base/tolerances.h"
#include "kernel/form/form_seam.h"
#include "kernel/form/form_surface.h"
#include "kernel/mesh/display_mesh.h"
#include "kernel/mesh/mesh_lock.h"
#include "kernel/mesh/tessellate.h"
#include "kernel/mesh/topology_copy.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/guard.h"

namespace korvel::kernel {
namespace {

// Turns a body into a mesh blob by one of two routes: known_blob writes a mesh recorded with the
// registry entry, and failing that tessellate_blob copies the topology, meshes the copy and walks
// it. build_mesh appends all faces before it turns to the edges, because blending normals along a
// smooth seam needs the vertices of both faces in place. Faces and vertices are numbered from 0 in
// the mesh but from 1 in OpenCASCADE's maps and triangulations, hence the offsets by one.
std::array<float, 3> f3(const gp_XYZ& p) {
  return {static_cast<float>(p.X()), static_cast<float>(p.Y()), static_cast<float>(p.Z())};
}

// Makes the normals along a smooth seam agree on both faces, so the display shows no crease.
void smooth_seam_normals(const TopoDS_Edge& edge, const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces,
                         const TopTools_IndexedMapOfShape& face_map, DisplayMesh& mesh) {
  // Blending only affects shading, so a failure ends it here and the mesh goes on with the normals
  // as they then stand.
  try {
    TopoDS_Face a, b;
    if (!form_seam_is_smooth(edge_faces, edge, a, b)) return;
    const int ia = face_map.FindIndex(a), ib = face_map.FindIndex(b);
    // FindIndex gives 0 for a face that is not in the map.
    if (ia == 0 || ib == 0) return;
    const int base_a = mesh.first_vertex[ia - 1], base_b = mesh.first_vertex[ib - 1];
    // A face without a triangulation has no vertices to blend.
    if (base_a < 0 || base_b < 0) return;
    TopLoc_Location la, lb;
    Handle(Poly_Triangulation) ta = BRep_Tool::Triangulation(a, la);
    Handle(Poly_Triangulation) tb = BRep_Tool::Triangulation(b, lb);
    if (ta.IsNull() || tb.IsNull()) return;
    // Each polygon lists the edge's nodes within one face's triangulation. The nodes are paired by
    // position along the edge, so both lists must be equally long.
    Handle(Poly_PolygonOnTriangulation) pa = BRep_Tool::PolygonOnTriangulation(edge, ta, la);
    Handle(Poly_PolygonOnTriangulation) pb = BRep_Tool::PolygonOnTriangulation(edge, tb, lb);
    if (pa.IsNull() || pb.IsNull() || pa->NbNodes() != pb->NbNodes()) return;
    const int m = pa->NbNodes();
    const std::size_t nv = mesh.normals.size() / 3;
    // Node 1 of a face whose vertices start at 100 is vertex 100.
    auto vertex = [](int base, int node) { return static_cast<std::size_t>(base + node - 1); };
    auto dist2 = [&](std::size_t i, std::size_t j) {
      double d = 0;
      for (int k = 0; k < 3; ++k) {
        double x = mesh.positions[3 * i + k] - mesh.positions[3 * j + k];
        d += x * x;
      }
      return d;
    };
    const std::size_t a1 = vertex(base_a, pa->Node(1));
    const std::size_t b1 = vertex(base_b, pb->Node(1)), bm = vertex(base_b, pb->Node(m));
    if (a1 >= nv || b1 >= nv || bm >= nv) return;
    // The two polygons may run in opposite directions: the first node of a is compared with both
    // ends of b. If reversed with m = 5, node 1 pairs with 5 and node 2 with 4.
    const bool reversed = dist2(a1, b1) > dist2(a1, bm);
    for (int k = 1; k <= m; ++k) {
      const std::size_t va = vertex(base_a, pa->Node(k));
      const std::size_t vb = vertex(base_b, pb->Node(reversed ? m - k + 1 : k));
      if (va >= nv || vb >= nv) continue;
      gp_Vec s(mesh.normals[3 * va] + mesh.normals[3 * vb], mesh.normals[3 * va + 1] + mesh.normals[3 * vb + 1],
               mesh.normals[3 * va + 2] + mesh.normals[3 * vb + 2]);
      // Opposite or missing normals cancel to a sum without direction, which cannot be normalised;
      // both vertices then keep what they had.
      if (s.Magnitude() < tolerance::kDegenerateLength) continue;
      s.Normalize();
      for (int c = 0; c < 3; ++c)
        mesh.normals[3 * va + c] = mesh.normals[3 * vb + c] = static_cast<float>(s.Coord(c + 1));
    }
  } catch (...) {
  }
}

// Appends one face with vertices of its own, so neighbouring faces can have different normals
// along a shared edge. The index must equal the number of records already in mesh.faces, since
// tri_face and first_vertex refer to the face by it.
void add_face(const TopoDS_Face& face, std::uint32_t index, DisplayMesh& mesh) {
  FaceRecord rec;
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  TopLoc_Location loc;
  Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, loc);
  if (!tri.IsNull()) {
    const std::uint32_t base = static_cast<std::uint32_t>(mesh.positions.size() / 3);
    mesh.first_vertex[index] = static_cast<int>(base);
    const gp_Trsf to_model = loc.Transformation();
    const bool has_uv = tri_has_uv(*tri);
    BRepGProp_Face normals;
    // Without parameters on the nodes no normal can be evaluated, and zero vectors are written so
    // that normals stay as many as positions.
    if (has_uv) normals.Load(face);
    gp_XYZ sum(0, 0, 0);
    const int nodes = tri->NbNodes();
    for (int j = 1; j <= nodes; ++j) {
      // Nodes are stored in the face's local frame.
      gp_Pnt p = tri_node(*tri, j).Transformed(to_model);
      sum += p.XYZ();
      for (float c : f3(p.XYZ())) mesh.positions.push_back(c);
      gp_Vec n(0, 0, 0);
      if (has_uv) {
        // The adaptor behind BRepGProp_Face already carries the face's location: no second transform.
        gp_Pnt on_surface;
        gp_Pnt2d uv = tri_uv(*tri, j);
        normals.Normal(uv.X(), uv.Y(), on_surface, n);
        // Where the surface is singular, as at a cone's apex, the normal can vanish; it is then
        // written as it is rather than divided by zero.
        if (n.Magnitude() > 1e-12) n.Normalize();
      }
      for (float c : f3(n.XYZ())) mesh.normals.push_back(c);
    }
    // The mean of the mesh nodes, not weighted by area. A face without nodes keeps the record's
    // zero centre.
    if (nodes > 0) rec.centre = f3(sum / nodes);
    for (int t = 1; t <= tri->NbTriangles(); ++t) {
      int p, q, r;
      tri->Triangle(t).Get(p, q, r);
      // Triangles follow the surface, not the face, so a reversed face needs its winding turned:
      // nodes 1, 2, 3 with base 10 become 10, 12, 11. The normals need no such step, as
      // BRepGProp_Face heeds the orientation itself.
      if (reversed) std::swap(q, r);
      for (int v : {p, q, r}) mesh.indices.push_back(base + static_cast<std::uint32_t>(v - 1));
      mesh.tri_face.push_back(index);
    }
  }
  BRepAdaptor_Surface surface(face, /*Restriction=*/true);  // in model coordinates
  switch (surface.GetType()) {
    case GeomAbs_Plane: {
      // The record carries the face's outward normal. A plane on a left-handed frame (a mirrored
      // body, a chamfer) has its surface normal opposite to its main direction.
      const gp_Pln plane = surface.Plane();
      gp_Dir d = plane.Axis().Direction();
      // The two flips are independent: a reversed face on a left-handed frame gets both and ends
      // with the axis direction again.
      if (!plane.Position().Direct()) d.Reverse();
      if (reversed) d.Reverse();
      rec.type = 0;
      rec.dir = f3(d.XYZ());
      break;
    }
    case GeomAbs_Cylinder: {
      const gp_Cylinder c = surface.Cylinder();
      rec.type = 1;
      // For a cylinder this is the axis, not an outward normal, so the face's orientation plays no
      // part.
      rec.dir = f3(c.Axis().Direction().XYZ());
      rec.radius = static_cast<float>(c.Radius());
      rec.axis_point = f3(c.Location().XYZ());
      break;
    }
    // These kinds keep the record's defaults, type 2 among them, with the centre set above.
    case GeomAbs_Cone:
    case GeomAbs_Sphere:
    case GeomAbs_Torus:
    case GeomAbs_BezierSurface:
    case GeomAbs_BSplineSurface:
    case GeomAbs_SurfaceOfRevolution:
    case GeomAbs_SurfaceOfExtrusion:
    case GeomAbs_OffsetSurface:
    case GeomAbs_OtherSurface:
      break;
  }
  // Reached with or without a triangulation, so records stay in step with the face map.
  mesh.faces.push_back(rec);
}

// True for an edge along which a face meets itself, such as the line where a full cylinder's wall
// closes. build_mesh draws no line for it.
bool closed_on_a_face(const TopoDS_Edge& edge, const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces) {
  if (!edge_faces.Contains(edge)) return false;
  for (const TopoDS_Shape& f : edge_faces.FindFromKey(edge)) {
    if (BRep_Tool::IsClosed(edge, TopoDS::Face(f))) return true;
  }
  return false;
}

// Samples the curve itself rather than the edge's mesh nodes. A straight edge gives its two ends,
// six floats.
std::vector<float> edge_polyline(const TopoDS_Edge& edge, double linear, double angular) {
  std::vector<float> points;
  try {
    BRepAdaptor_Curve curve(edge);  // in model coordinates
    // The sampler takes the angle before the distance, the reverse of this function's own order.
    GCPnts_TangentialDeflection sampler(curve, angular, linear, 2, 1e-9, 1e-7);
    for (int k = 1; k <= sampler.NbPoints(); ++k) {
      for (float c : f3(sampler.Value(k).XYZ())) points.push_back(c);
    }
  } catch (...) {
    // The edge keeps what was sampled before the failure.
  }
  return points;
}

// The meshed shape's triangles and edge polylines; false when the time limit broke the walk off.
bool build_mesh(const TopoDS_Shape& shape, double linear, double angular, DisplayMesh& mesh) {
  TopTools_IndexedMapOfShape face_map;
  TopExp::MapShapes(shape, TopAbs_FACE, face_map);
  mesh.first_vertex.assign(face_map.Extent(), -1);
  // A first pass counts nodes and triangles, so the arrays are allocated once instead of growing
  // face by face.
  std::size_t nodes = 0, triangles = 0;
  for (int i = 1; i <= face_map.Extent(); ++i) {
    TopLoc_Location loc;
    const Handle(Poly_Triangulation)& tri = BRep_Tool::Triangulation(TopoDS::Face(face_map(i)), loc);
    if (!tri.IsNull()) nodes += tri->NbNodes(), triangles += tri->NbTriangles();
  }
  mesh.positions.reserve(3 * nodes);
  mesh.normals.reserve(3 * nodes);
  mesh.indices.reserve(3 * triangles);
  mesh.tri_face.reserve(triangles);
  for (int i = 1; i <= face_map.Extent(); ++i) {
    // The clock is asked at every 1024th item only, which keeps the check cheap on large bodies.
    if (i % 1024 == 0 && operation_overran()) return false;
    add_face(TopoDS::Face(face_map(i)), static_cast<std::uint32_t>(i - 1), mesh);
  }
  TopTools_IndexedMapOfShape edge_map;
  TopExp::MapShapes(shape, TopAbs_EDGE, edge_map);
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  for (int i = 1; i <= edge_map.Extent(); ++i) {
    if (i % 1024 == 0 && operation_overran()) return false;
    const TopoDS_Edge& edge = TopoDS::Edge(edge_map(i));
    const bool smooth_seam = is_smooth_form_seam(edge, edge_faces);
    // Writes into normals that add_face appended, so it must stay after the face loop.
    if (smooth_seam) smooth_seam_normals(edge, edge_faces, face_map, mesh);
    // A degenerated edge collapses to a point and an edge without geometry has no curve to sample;
    // the other two lie inside what should look like one continuous surface.
    const bool no_line = BRep_Tool::Degenerated(edge) || !BRep_Tool::IsGeometric(edge) ||
                         closed_on_a_face(edge, edge_faces) || smooth_seam;
    // An edge without a line still gets an empty entry, so that position i - 1 in mesh.edges stays
    // edge i of the map.
    mesh.edges.push_back(no_line ? std::vector<float>{} : edge_polyline(edge, linear, angular));
  }
  return true;
}

}  // namespace
}  // namespace korvel::kernel

using namespace korvel::kernel;

namespace korvel::kernel {

// Returning false leaves out and out_len untouched, since the blob is written as the last step.
bool tessellate_blob(const TopoDS_Shape& shape, double linear, double angular, std::uint8_t** out,
                     std::size_t* out_len) {
  // Meshed on a copy of its own topology (the geometry, and triangulations a face came with, stay shared):
  // display meshes then never land on faces that other bodies, kept rebuild states or other threads share,
  // so a body's mesh never depends on what was shown before it.
  const TopoDS_Shape own = copy_topology(shape);
  // The mesher's first steps over a large body do not heed the break: past the limit, they are not begun.
  if (own.IsNull() || operation_overran()) return false;
  DisplayMesh mesh;
  {
    // One lock spans meshing and reading, because build_mesh reads the triangulations that
    // mesh_shape wrote. The blob is written after its release, from data that belongs to this call
    // alone.
    std::lock_guard lock(mesh_mutex());
    if (!mesh_shape(own, linear, angular)) return false;
    if (!build_mesh(own, linear, angular, mesh)) return false;
  }
  write_display_blob(mesh, out, out_len);
  return true;
}

// Takes the registry id, not the shape, because the knowledge is looked up by entry. False sends
// the caller on to real meshing.
bool known_blob(int shape, double linear, double angular, std::uint8_t** out, std::size_t* out_len) {
  const KnownMeshPtr known = registry_known(shape);
  if (!known) return false;
  if (known->deflected) {
    const std::shared_ptr<const DisplayMesh> mesh = known->deflected->at(linear, angular);
    // Must not fall through to known->display, which is unused when deflected is set.
    if (!mesh) return false;
    write_display_blob(*mesh, out, out_len);
    return true;
  }
  write_display_blob(known->display, out, out_len);
  return true;
}

}  // namespace korvel::kernel

// Neither reads nor fills the mesh cache, unlike occt_tessellate_cached. On 1 the caller owns a
// malloc buffer; on 0 there is no blob to release.
extern "C" int occt_tessellate(int shape, double linear, double angular, std::uint8_t** out, std::size_t* out_len) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    if (known_blob(shape, linear, angular, out, out_len)) return 1;
    return tessellate_blob(s, linear, angular, out, out_len) ? 1 : 0;
  });
}
