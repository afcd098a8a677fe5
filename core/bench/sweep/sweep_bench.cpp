// Coils, threads, pipes and ribs through the kernel layer, side by side with the shortest direct
// OpenCASCADE program that makes the same body (knowing the answer where the layer searches for it).
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <gp_Circ.hxx>

#include <cmath>
#include <numbers>

#include "kernel/naming/registry.h"
#include "occt/bindings.h"
#include "occt/sweep.h"
#include "occt/thread.h"

namespace {

using korvel::ShapeHandle;
constexpr double kPi = std::numbers::pi;

ShapeHandle own(const TopoDS_Shape& s) {
  return ShapeHandle(static_cast<std::uint32_t>(korvel::kernel::registry_put(s)));
}

// A helix about +z through (radius, 0, 0) as one edge, the way a single sweep is usually written.
TopoDS_Wire helix(double radius, double pitch, double turns, double z0 = 0) {
  Handle(Geom_CylindricalSurface) cylinder =
      new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, z0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)), radius);
  Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(0, 0), gp_Dir2d(2 * kPi, pitch));
  TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(line, cylinder, 0, std::hypot(2 * kPi, pitch) * turns);
  BRepLib::BuildCurves3d(edge);
  return BRepBuilderAPI_MakeWire(edge);
}

TopoDS_Shape helical_sweep(const TopoDS_Wire& spine, const TopoDS_Wire& profile) {
  BRepOffsetAPI_MakePipeShell pipe(spine);
  pipe.SetMode(gp_Dir(0, 0, 1));
  pipe.Add(profile);
  pipe.Build();
  pipe.MakeSolid();
  return pipe.Shape();
}

TopoDS_Wire ring_wire() {
  return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(10, 0, 0), gp_Dir(0, -1, 0)), 1)));
}

// A spring: a disc of radius 1, 10 from the axis, five turns of pitch 5.
void BM_Coil_Direct(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(helical_sweep(helix(10, 5, 5), ring_wire()));
}

void BM_Coil_Layer(benchmark::State& state) {
  ShapeHandle disc = own(BRepBuilderAPI_MakeFace(ring_wire()).Face());
  for (auto _ : state) {
    auto coil = korvel::make_coil(disc, {0, 0, 0}, {0, 0, 1}, 5, 5, true);
    if (!coil.ok()) {
      state.SkipWithError(coil.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(coil.value().id());
  }
}

// Long springs: the cost grows with the turns; the coil arm refuses more turns than finish in seconds.
void BM_CoilTurns_Layer(benchmark::State& state) {
  ShapeHandle disc = own(BRepBuilderAPI_MakeFace(ring_wire()).Face());
  for (auto _ : state) {
    auto coil = korvel::make_coil(disc, {0, 0, 0}, {0, 0, 1}, 5, static_cast<double>(state.range(0)), true);
    if (!coil.ok()) {
      state.SkipWithError(coil.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(coil.value().id());
  }
}

// M10 x 1 over 10 mm of a shaft 20 long: the groove triangle swept ten turns and cut once.
TopoDS_Wire thread_triangle() {
  const double h = 0.6134, w = h * std::tan(kPi / 6) + 0.02;
  return BRepBuilderAPI_MakePolygon(gp_Pnt(0, 5.05, -w), gp_Pnt(0, 5.05, w), gp_Pnt(0, 5 - h, 0), true).Wire();
}

TopoDS_Shape shaft() { return BRepPrimAPI_MakeCylinder(5, 20).Shape(); }

void BM_Thread_Direct(benchmark::State& state) {
  const TopoDS_Shape body = shaft();
  const TopoDS_Wire triangle = thread_triangle();
  for (auto _ : state) {
    // The triangle's centre lies on +y; the helix starts there.
    Handle(Geom_CylindricalSurface) cylinder =
        new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(0, 1, 0)), 5 + (0.1 - 0.6134) / 3);
    Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(0, 0), gp_Dir2d(2 * kPi, 1));
    TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(line, cylinder, 0, std::hypot(2 * kPi, 1) * 10);
    BRepLib::BuildCurves3d(edge);
    const TopoDS_Shape groove = helical_sweep(BRepBuilderAPI_MakeWire(edge), triangle);
    benchmark::DoNotOptimize(BRepAlgoAPI_Cut(body, groove).Shape());
  }
}

void BM_Thread_Layer(benchmark::State& state) {
  ShapeHandle body = own(shaft());
  for (auto _ : state) {
    auto threaded = korvel::cut_thread(body, {0, 0, 0}, {0, 0, 1}, 5, 1, 10, true);
    if (!threaded.ok()) {
      state.SkipWithError(threaded.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(threaded.value().id());
  }
}

// A tube of radius 2 bored to 1.5 along a polyline with two rounded bends.
const std::vector<korvel::Vec3> kBent{{0, 0, 0}, {0, 0, 20}, {20, 0, 20}, {20, 20, 20}};

TopoDS_Shape round_tube(const TopoDS_Wire& path, double radius) {
  BRepOffsetAPI_MakePipeShell pipe(path);
  pipe.SetMode(false);
  pipe.SetTransitionMode(BRepBuilderAPI_RoundCorner);
  pipe.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), radius))));
  pipe.Build();
  pipe.MakeSolid();
  return pipe.Shape();
}

void BM_Pipe_Direct(benchmark::State& state) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const auto& p : kBent) polygon.Add(gp_Pnt(p[0], p[1], p[2]));
  const TopoDS_Wire path = polygon.Wire();
  for (auto _ : state) benchmark::DoNotOptimize(BRepAlgoAPI_Cut(round_tube(path, 2), round_tube(path, 1.5)).Shape());
}

void BM_Pipe_Layer(benchmark::State& state) {
  ShapeHandle path = korvel::polyline_wire(kBent).value();
  for (auto _ : state) {
    auto tube = korvel::make_pipe(path, 2, 1.5, true);
    if (!tube.ok()) {
      state.SkipWithError(tube.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(tube.value().id());
  }
}

// A rib 2 thick in the corner of an L-shaped part: directly, the known triangle extruded and fused.
TopoDS_Shape l_part() {
  return BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(40, 20, 5).Shape(),
                          BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 5), gp_Pnt(5, 20, 40)).Shape())
      .Shape();
}

void BM_Rib_Direct(benchmark::State& state) {
  const TopoDS_Shape part = l_part();
  for (auto _ : state) {
    BRepBuilderAPI_MakePolygon triangle(gp_Pnt(5, 9, 5), gp_Pnt(35, 9, 5), gp_Pnt(5, 9, 30), true);
    TopoDS_Shape slab = BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(triangle.Wire()).Face(), gp_Vec(0, 2, 0));
    benchmark::DoNotOptimize(BRepAlgoAPI_Fuse(part, slab).Shape());
  }
}

void BM_Rib_Layer(benchmark::State& state) {
  ShapeHandle part = own(l_part());
  const korvel::PlaneFrame across{0, 10, 0, 1, 0, 0, 0, -1, 0};
  ShapeHandle line = korvel::path_wire(across, {korvel::seg::Line{{5, 30}, {35, 5}}}).value();
  for (auto _ : state) {
    auto ribbed = korvel::make_rib(part, line, across, 2);
    if (!ribbed.ok()) {
      state.SkipWithError(ribbed.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(ribbed.value().id());
  }
}

BENCHMARK(BM_Coil_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Coil_Layer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_CoilTurns_Layer)->Arg(50)->Arg(100)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Thread_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Thread_Layer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Pipe_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Pipe_Layer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Rib_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Rib_Layer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
