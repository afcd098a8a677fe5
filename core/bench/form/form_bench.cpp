// build_form of a box cage subdivided twice (96 quads) and four times (1,536 quads), against a direct
// OpenCASCADE program that makes the same B-spline faces from the same grids and sews them into a solid.
#include <benchmark/benchmark.h>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>

#include <cmath>
#include <cstdio>
#include <string>

#include "form/build_form.h"
#include "form/form_cage.h"
#include "form/form_grid.h"
#include "form_cages.h"
#include "rebuild/rebuild.h"

namespace korvel {
namespace {

using bench::box_cage;
using bench::form_document;
using bench::Input;
using bench::time_build_form;
using bench::time_whole_rebuild;
using bench::triangle_sheet;

std::vector<FormPatch> grids_of(const Input& in) {
  return form_grids(form_cage_patches(in.verts, in.faces, {}).value());
}

// The same faces made and sewn by hand: B-spline surfaces from the grids' poles, the same knot smoothing,
// sewing and the solid.
int sew_directly(const std::vector<FormPatch>& grids, double tolerance) {
  BRepBuilderAPI_Sewing sewing(tolerance);
  for (const FormPatch& g : grids) {
    const int u = static_cast<int>(g.u), v = static_cast<int>(g.v);
    TColgp_Array2OfPnt poles(1, 3 * u + 1, 1, 3 * v + 1);
    for (int i = 0; i <= 3 * u; ++i)
      for (int j = 0; j <= 3 * v; ++j) {
        const auto& p = g.poles[static_cast<std::size_t>(i * (3 * v + 1) + j)];
        poles.SetValue(i + 1, j + 1, gp_Pnt(p[0], p[1], p[2]));
      }
    TColStd_Array1OfReal uk(1, u + 1), vk(1, v + 1);
    TColStd_Array1OfInteger um(1, u + 1), vm(1, v + 1);
    for (int k = 0; k <= u; ++k) uk.SetValue(k + 1, k), um.SetValue(k + 1, k == 0 || k == u ? 4 : 3);
    for (int k = 0; k <= v; ++k) vk.SetValue(k + 1, k), vm.SetValue(k + 1, k == 0 || k == v ? 4 : 3);
    Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(poles, uk, vk, um, vm, 3, 3);
    for (int k = s->NbUKnots() - 1; k >= 2; --k)
      if (!s->RemoveUKnot(k, 1, tolerance)) s->RemoveUKnot(k, 2, tolerance);
    for (int k = s->NbVKnots() - 1; k >= 2; --k)
      if (!s->RemoveVKnot(k, 1, tolerance)) s->RemoveVKnot(k, 2, tolerance);
    sewing.Add(BRepBuilderAPI_MakeFace(s, 1e-7).Face());
  }
  sewing.Perform();
  int solids = 0;
  for (TopExp_Explorer ex(sewing.SewedShape(), TopAbs_SHELL); ex.More(); ex.Next()) {
    BRepBuilderAPI_MakeSolid make(TopoDS::Shell(ex.Current()));
    solids += make.IsDone();
  }
  return solids;
}

void BM_FormBox_Layer(benchmark::State& state) { time_build_form(state, box_cage(static_cast<int>(state.range(0)))); }

void BM_FormBox_Direct(benchmark::State& state) {
  const Input in = box_cage(static_cast<int>(state.range(0)));
  const std::vector<FormPatch> grids = grids_of(in);
  const double tolerance = form_sewing_tolerance(grids);
  for (auto _ : state) benchmark::DoNotOptimize(sew_directly(grids, tolerance));
  state.counters["quads"] = static_cast<double>(in.faces.size());
}

// The cage half alone (subdivision, poles and grids), without a twin: where the layer's time goes.
void BM_FormBoxGrids(benchmark::State& state) {
  const Input in = box_cage(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(grids_of(in));
}

// Forms from triangle cages, 200, 2,048 and 20,000 triangles: the builder alone, and the whole rebuild
// a user waits for (the body's properties and box, and its display mesh).
constexpr int kSheetSides[] = {10, 32, 100};

void BM_FormTriangles_Layer(benchmark::State& state) {
  time_build_form(state, triangle_sheet(static_cast<int>(state.range(0))));
}

void BM_FormTriangles_Direct(benchmark::State& state) {
  const Input in = triangle_sheet(static_cast<int>(state.range(0)));
  const std::vector<FormPatch> grids = grids_of(in);
  const double tolerance = form_sewing_tolerance(grids);
  for (auto _ : state) benchmark::DoNotOptimize(sew_directly(grids, tolerance));
  state.counters["triangles"] = static_cast<double>(in.faces.size());
}

void BM_FormTriangles_Rebuild(benchmark::State& state) {
  time_whole_rebuild(state, form_document(triangle_sheet(static_cast<int>(state.range(0)))));
}

BENCHMARK(BM_FormTriangles_Layer)
    ->Arg(kSheetSides[0])
    ->Arg(kSheetSides[1])
    ->Arg(kSheetSides[2])
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_FormTriangles_Direct)
    ->Arg(kSheetSides[0])
    ->Arg(kSheetSides[1])
    ->Arg(kSheetSides[2])
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_FormTriangles_Rebuild)
    ->Arg(kSheetSides[0])
    ->Arg(kSheetSides[1])
    ->Arg(kSheetSides[2])
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_FormBoxGrids)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FormBox_Direct)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FormBox_Layer)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace korvel

// The allocator set up as in the kernel worker, for both programs alike.
int main(int argc, char** argv) { return korvel::bench::run_as_kernel_worker(argc, argv); }
