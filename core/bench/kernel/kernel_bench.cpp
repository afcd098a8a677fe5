// The kernel layer's own cost: a filleted body tessellated, a chain of booleans and a loft, each through the
// layer and side by side with the same OpenCASCADE calls written directly.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Poly_Triangulation.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "occt/bindings.h"

namespace {

// Both sides get the same two limits, so a layer run and its direct twin mesh to the same
// fineness: chords within 0.01 of the true surface or curve, and at most about 0.1 radian of turn
// between neighbouring segments.
constexpr double kLinear = 0.01, kAngular = 0.1;

// A 40 x 30 x 20 block with every edge rounded by 4 mm.
TopoDS_Shape filleted_block() {
  TopoDS_Shape block = BRepPrimAPI_MakeBox(40, 30, 20).Shape();
  BRepFilletAPI_MakeFillet fillet(block);
  // The explorer meets each of the block's 12 edges twice, once from each adjoining face; the
  // repeat only sets the same radius again. Two opposite fillets take 8 of a side, which fits even
  // the shortest side of 20.
  for (TopExp_Explorer ex(block, TopAbs_EDGE); ex.More(); ex.Next()) fillet.Add(4, TopoDS::Edge(ex.Current()));
  return fillet.Shape();
}

// The tessellation's work without the layer: mesh, nodes with normals, triangles, face kinds and
// edge polylines into plain arrays.
std::size_t tessellate_directly(const TopoDS_Shape& shape) {
  // The mesh is stored on the shape's own faces, not in the mesher. The first flag, false, makes
  // kLinear an absolute length rather than a share of edge size; the last lets faces be meshed in
  // parallel. A mesh already there and fine enough is kept.
  BRepMesh_IncrementalMesh mesher(shape, kLinear, false, kAngular, true);
  std::vector<float> positions, normals, edges;
  std::vector<std::uint32_t> indices, tri_face, kinds;
  TopTools_IndexedMapOfShape faces;
  // The map holds each face once under a 1-based number. Its order ties the arrays together: a
  // triangle's entry in tri_face is i - 1, the position of that face's kind in kinds.
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopoDS_Face& face = TopoDS::Face(faces(i));
    TopLoc_Location loc;
    Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, loc);
    if (!tri.IsNull()) {
      // Nodes written so far, at three floats each. Every face writes its own nodes, even along
      // shared edges, so that each can carry its own face's normal there.
      const std::uint32_t base = static_cast<std::uint32_t>(positions.size() / 3);
      BRepGProp_Face gf;
      gf.Load(face);
      for (int j = 1; j <= tri->NbNodes(); ++j) {
        // Triangulation nodes are in the face's local coordinates; loc places them in the shape's.
        gp_Pnt p = tri->Node(j).Transformed(loc.Transformation());
        positions.insert(positions.end(), {float(p.X()), float(p.Y()), float(p.Z())});
        gp_Pnt on;
        gp_Vec n;
        gf.Normal(tri->UVNode(j).X(), tri->UVNode(j).Y(), on, n);
        // The normal is a cross product of surface derivatives, so its length varies and can drop
        // to zero where the parametrisation collapses, as at a sphere's pole. Normalizing a zero
        // vector is an error, so such a normal is left as it is.
        if (n.Magnitude() > 1e-12) n.Normalize();
        normals.insert(normals.end(), {float(n.X()), float(n.Y()), float(n.Z())});
      }
      for (int t = 1; t <= tri->NbTriangles(); ++t) {
        int a, b, c;
        tri->Triangle(t).Get(a, b, c);
        // Triangles follow the underlying surface, so on a reversed face two corners are swapped
        // to keep the winding in step with the normals, which already take the orientation into
        // account.
        if (face.Orientation() == TopAbs_REVERSED) std::swap(b, c);
        // Node numbers start at 1 within each face. If the first face wrote 4 nodes, node 1 of the
        // second becomes 4 + 1 - 1 = 4.
        indices.insert(indices.end(), {base + a - 1, base + b - 1, base + c - 1});
        tri_face.push_back(i - 1);
      }
    }
    // Outside the null check on purpose: a face without triangles still needs its entry, or the
    // kinds of later faces would shift against tri_face.
    kinds.push_back(BRepAdaptor_Surface(face, true).GetType());
  }
  TopTools_IndexedMapOfShape edge_map;
  TopExp::MapShapes(shape, TopAbs_EDGE, edge_map);
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  for (int i = 1; i <= edge_map.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(edge_map(i));
    // A degenerated edge is collapsed to a point and has no 3D curve to sample.
    if (BRep_Tool::Degenerated(edge)) continue;
    bool seam = false;
    // A seam is where a face closes on itself, as along a cylinder, and not a visible border, so
    // its polyline is left out.
    for (const TopoDS_Shape& f : edge_faces.FindFromKey(edge))
      seam = seam || BRep_Tool::IsClosed(edge, TopoDS::Face(f));
    if (seam) continue;
    BRepAdaptor_Curve curve(edge);
    // The angular limit comes first here, the reverse of the mesher's order. The minimum of 2
    // points gives a straight edge just its two ends.
    GCPnts_TangentialDeflection sampler(curve, kAngular, kLinear, 2, 1e-9, 1e-7);
    for (int k = 1; k <= sampler.NbPoints(); ++k) {
      gp_Pnt p = sampler.Value(k);
      edges.insert(edges.end(), {float(p.X()), float(p.Y()), float(p.Z())});
    }
  }
  return positions.size() + normals.size() + indices.size() + tri_face.size() + kinds.size() + edges.size();
}

void BM_TessellateFilleted_Direct(benchmark::State& state) {
  TopoDS_Shape body = filleted_block();
  for (auto _ : state) {
    BRepTools::Clean(body);  // mesh afresh every time, as a new body would be
    benchmark::DoNotOptimize(tessellate_directly(body));
  }
}

void BM_TessellateFilleted_Layer(benchmark::State& state) {
  TopoDS_Shape body = filleted_block();
  korvel::ShapeHandle handle(static_cast<std::uint32_t>(korvel::kernel::registry_put(body)));
  for (auto _ : state) {
    // Cleaning through the local body reaches the mesh the layer uses only while the registered
    // shape shares its faces, as plain TopoDS_Shape copies do.
    BRepTools::Clean(body);
    auto blob = korvel::tessellate_shape(handle, kLinear, kAngular);
    benchmark::DoNotOptimize(blob.value().data());
  }
}

// The same with the mesh already in place: the mesher returns at once, so what is measured is the
// extraction and, through the layer, its registry, lock, blob and copies.
void BM_ExtractMeshed_Direct(benchmark::State& state) {
  TopoDS_Shape body = filleted_block();
  tessellate_directly(body);
  for (auto _ : state) benchmark::DoNotOptimize(tessellate_directly(body));
}

void BM_ExtractMeshed_Layer(benchmark::State& state) {
  TopoDS_Shape body = filleted_block();
  // Meshes once before timing, with the limits the layer is given below; a finer limit there would
  // bring meshing back into the loop.
  tessellate_directly(body);
  korvel::ShapeHandle handle(static_cast<std::uint32_t>(korvel::kernel::registry_put(body)));
  for (auto _ : state) {
    auto blob = korvel::tessellate_shape(handle, kLinear, kAngular);
    benchmark::DoNotOptimize(blob.value().data());
  }
}

// Twelve small holes drilled one after another into a plate, each cut unified as the layer does.
constexpr int kHoles = 12;

TopoDS_Shape drill(int i) {
  // The cylinder runs from z = -1 to 11, past both faces of the 10 thick plate, so no tool face
  // lies flush with the plate's. Centres go from x = 5 to 87.5, leaving 3.5 between neighbouring
  // holes.
  return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5 + 7.5 * i, 10, -1), gp_Dir(0, 0, 1)), 2, 12).Shape();
}

void BM_BooleanChain_Direct(benchmark::State& state) {
  std::vector<TopoDS_Shape> tools;
  for (int i = 0; i < kHoles; ++i) tools.push_back(drill(i));
  for (auto _ : state) {
    TopoDS_Shape body = BRepPrimAPI_MakeBox(100, 20, 10).Shape();
    for (const TopoDS_Shape& tool : tools) {
      TopTools_ListOfShape args, tl;
      args.Append(body);
      tl.Append(tool);
      BRepAlgoAPI_Cut cut;
      cut.SetArguments(args);
      cut.SetTools(tl);
      cut.SetFuzzyValue(1e-5);
      cut.SetRunParallel(true);
      cut.Build();
      if (cut.HasErrors()) state.SkipWithError("cut failed");
      // Merges faces and edges that lie on the same geometry, without joining B-splines. The
      // result becomes the next cut's argument, so the body gains one hole per pass.
      ShapeUpgrade_UnifySameDomain unify(cut.Shape(), true, true, false);
      unify.SetLinearTolerance(1e-5);
      unify.SetAngularTolerance(1e-6);
      unify.Build();
      body = unify.Shape();
    }
    benchmark::DoNotOptimize(body);
  }
}

void BM_BooleanChain_Layer(benchmark::State& state) {
  std::vector<korvel::ShapeHandle> tools;
  for (int i = 0; i < kHoles; ++i)
    tools.emplace_back(static_cast<std::uint32_t>(korvel::kernel::registry_put(drill(i))));
  for (auto _ : state) {
    // Making and registering a fresh plate is inside the timed loop; the direct twin also makes
    // its box there, but registers nothing.
    korvel::ShapeHandle body(
        static_cast<std::uint32_t>(korvel::kernel::registry_put(BRepPrimAPI_MakeBox(100, 20, 10).Shape())));
    for (const korvel::ShapeHandle& tool : tools) {
      auto next = korvel::boolean_shapes(body, tool, korvel::BooleanOp::cut);
      if (!next.ok()) state.SkipWithError(next.error().c_str());
      body = std::move(next.value());
    }
    benchmark::DoNotOptimize(body.id());
  }
}

// The rebuild benchmark's loft: a square, a circle, a smaller square turned by 45 degrees and a circle, 20 apart.
TopoDS_Wire loft_section(int k) {
  const gp_Ax2 at(gp_Pnt(0, 0, 20.0 * k), gp_Dir(0, 0, 1));
  if (k % 2 == 1) return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(at, k == 1 ? 18 : 10))).Wire();
  // h is half the square's side. For k = 0 the first corner lies at 45 degrees and distance 20√2,
  // which is (20, 20); for k = 2 the turn moves it to 90 degrees, about (0, 16.97).
  const double h = k == 0 ? 20 : 12, turn = k == 0 ? 0 : std::numbers::pi / 4;
  BRepBuilderAPI_MakePolygon square;
  for (int i = 0; i < 4; ++i) {
    const double a = turn + std::numbers::pi / 4 + i * std::numbers::pi / 2;
    square.Add(gp_Pnt(h * std::sqrt(2.0) * std::cos(a), h * std::sqrt(2.0) * std::sin(a), 20.0 * k));
  }
  // Adds the fourth side, from the last corner back to the first.
  square.Close();
  return square.Wire();
}

void BM_Loft_Direct(benchmark::State& state) {
  std::vector<TopoDS_Wire> sections;
  for (int k = 0; k < 4; ++k) sections.push_back(loft_section(k));
  for (auto _ : state) {
    BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False, 1e-6);
    // The circles have one edge and the squares four; this check, set before Build, recuts the
    // sections so that their edges correspond.
    loft.CheckCompatibility(Standard_True);
    for (const TopoDS_Wire& w : sections) loft.AddWire(w);
    loft.Build();
    if (!loft.IsDone()) state.SkipWithError("loft failed");
    benchmark::DoNotOptimize(loft.Shape());
  }
}

// The layer's loft: the same build with its checks on the sections' order and on the loft running through itself,
// and the names of its faces.
void BM_Loft_Layer(benchmark::State& state) {
  std::vector<int> sections;
  for (int k = 0; k < 4; ++k) sections.push_back(korvel::kernel::registry_put(loft_section(k)));
  for (auto _ : state) {
    const int loft = occt_loft(4, sections.data(), 1, 0);
    if (loft == 0) state.SkipWithError("loft failed");
    // Released in every pass so that lofts do not pile up in the registry; the sections are read
    // by each pass and go only after the loop.
    occt_release(loft);
  }
  for (int h : sections) occt_release(h);
}

// Process CPU time adds up all threads, which matters because the mesher and the cuts run in
// parallel; the main thread's time alone would miss their work.
BENCHMARK(BM_TessellateFilleted_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_TessellateFilleted_Layer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ExtractMeshed_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ExtractMeshed_Layer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_BooleanChain_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_BooleanChain_Layer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Loft_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Loft_Layer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
