// Mesh to Solid on OpenCASCADE's sample meshes (Debian's occt-misc) and on closed spheres, beside the plain
// OpenCASCADE program that sews one face per triangle, the way FreeCAD's makeShapeFromMesh does.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Poly_Triangulation.hxx>
#include <RWStl.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/occt.h"
#include "occt/stitch.h"
#include "stl_file.h"

namespace korvel {
namespace {

using testing::IndexedMesh;
using testing::read_stl;

// A closed latitude-longitude sphere of radius 10 with n rings and 2n segments: 4n(n - 1) triangles.
IndexedMesh sphere(int n) {
  IndexedMesh m;
  const int segs = 2 * n;
  m.positions = {0, 0, 10};
  for (int i = 1; i < n; ++i) {
    const double phi = std::numbers::pi * i / n;
    for (int j = 0; j < segs; ++j) {
      const double th = 2 * std::numbers::pi * j / segs;
      m.positions.insert(m.positions.end(), {float(10 * std::sin(phi) * std::cos(th)),
                                             float(10 * std::sin(phi) * std::sin(th)), float(10 * std::cos(phi))});
    }
  }
  m.positions.insert(m.positions.end(), {0, 0, -10});
  const auto south = static_cast<std::uint32_t>(m.positions.size() / 3 - 1);
  auto ring = [&](int i, int j) { return static_cast<std::uint32_t>(1 + (i - 1) * segs + (j % segs)); };
  for (int j = 0; j < segs; ++j) m.indices.insert(m.indices.end(), {0, ring(1, j), ring(1, j + 1)});
  for (int i = 1; i < n - 1; ++i) {
    for (int j = 0; j < segs; ++j) {
      m.indices.insert(m.indices.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
      m.indices.insert(m.indices.end(), {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
    }
  }
  for (int j = 0; j < segs; ++j) m.indices.insert(m.indices.end(), {south, ring(n - 1, j + 1), ring(n - 1, j)});
  return m;
}

const char* const kSamples[] = {"/usr/share/opencascade/data/stl/sh1.stl",
                                "/usr/share/opencascade/data/stl/TR12J_OCC.stl",
                                "/usr/share/opencascade/data/stl/bearing.stl"};

double volume_of_handle(const ShapeHandle& h) {
  double props[5] = {};
  return occt_mass_properties(static_cast<int>(h.raw()), props) ? props[0] : 0;
}

void run_mesh_to_solid(benchmark::State& state, const IndexedMesh& m) {
  for (auto _ : state) {
    auto solid = mesh_to_solid(m.positions, m.indices);
    if (!solid) {
      state.SkipWithError(solid.error().c_str());
      return;
    }
  }
  // Measured outside the timing: the volume is the body's properties, not the conversion.
  auto solid = mesh_to_solid(m.positions, m.indices);
  state.counters["triangles"] = static_cast<double>(m.indices.size() / 3);
  state.counters["volume"] = solid ? volume_of_handle(*solid) : 0;
}

void BM_MeshToSolidSample(benchmark::State& state) {
  const IndexedMesh m = read_stl(kSamples[state.range(0)]);
  if (m.indices.empty()) {
    state.SkipWithError("install Debian's occt-misc for OpenCASCADE's sample meshes");
    return;
  }
  run_mesh_to_solid(state, m);
}
BENCHMARK(BM_MeshToSolidSample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// An open sample (the bearing, 131 open facets): refused, from the mesh alone.
void BM_MeshToSolidRefusesOpenSample(benchmark::State& state) {
  const IndexedMesh m = read_stl(kSamples[2]);
  if (m.indices.empty()) {
    state.SkipWithError("install Debian's occt-misc for OpenCASCADE's sample meshes");
    return;
  }
  for (auto _ : state) {
    if (mesh_to_solid(m.positions, m.indices)) {
      state.SkipWithError("an open mesh was made a solid");
      return;
    }
  }
  state.counters["triangles"] = static_cast<double>(m.indices.size() / 3);
}
BENCHMARK(BM_MeshToSolidRefusesOpenSample)->Unit(benchmark::kMillisecond);

// The plain program's least step on the same file: OpenCASCADE reads it into one triangulation, merging
// coincident nodes. The refusal above starts from a mesh already read, so it should cost about this or less.
void BM_DirectReadOpenSample(benchmark::State& state) {
  for (auto _ : state) {
    Handle(Poly_Triangulation) t = RWStl::ReadFile(kSamples[2]);
    if (t.IsNull()) {
      state.SkipWithError("install Debian's occt-misc for OpenCASCADE's sample meshes");
      return;
    }
    state.counters["triangles"] = t->NbTriangles();
  }
}
BENCHMARK(BM_DirectReadOpenSample)->Unit(benchmark::kMillisecond);

// 141 rings: 78,960 triangles, about the most the Mesh to Solid button takes.
void BM_MeshToSolidSphere(benchmark::State& state) {
  run_mesh_to_solid(state, sphere(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_MeshToSolidSphere)->Arg(16)->Arg(50)->Arg(141)->Unit(benchmark::kMillisecond);

// The plain program: one face per triangle, all sewn, the first shell made a solid.
void BM_DirectSewingSample(benchmark::State& state) {
  const IndexedMesh m = read_stl(kSamples[state.range(0)]);
  if (m.indices.empty()) {
    state.SkipWithError("install Debian's occt-misc for OpenCASCADE's sample meshes");
    return;
  }
  double volume = 0;
  for (auto _ : state) {
    BRepBuilderAPI_Sewing sewing(1e-4);
    auto p = [&](std::uint32_t i) {
      return gp_Pnt(m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]);
    };
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
      BRepBuilderAPI_MakePolygon polygon(p(m.indices[t]), p(m.indices[t + 1]), p(m.indices[t + 2]), Standard_True);
      if (!polygon.IsDone()) continue;
      BRepBuilderAPI_MakeFace face(polygon.Wire(), Standard_True);
      if (face.IsDone()) sewing.Add(face.Face());
    }
    sewing.Perform();
    TopExp_Explorer ex(sewing.SewedShape(), TopAbs_SHELL);
    if (!ex.More()) {
      state.SkipWithError("no shell");
      return;
    }
    // an open mesh (the bearing) is told by its shell's free edges, as the plain program would tell it
    if (!BRep_Tool::IsClosed(ex.Current())) continue;
    BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(ex.Current()));
    state.PauseTiming();
    GProp_GProps props;
    BRepGProp::VolumeProperties(solid.Solid(), props);
    volume = std::abs(props.Mass());
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(m.indices.size() / 3);
  state.counters["volume"] = volume;
}
BENCHMARK(BM_DirectSewingSample)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
