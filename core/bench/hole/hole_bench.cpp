// A Hole feature with 200 through positions (d 6) on a 400 x 200 x 10 plate, run through the hole arm,
// against the plate with the same 200 holes made by a plain OpenCASCADE program: one compound of
// cylinders cut from the plate once. The ratio of the two is the hole arm's overhead.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <vector>

#include "kernel/naming/registry.h"
#include "rebuild/arms.h"
#include "rebuild/state.h"

namespace korvel {
namespace {

constexpr double kRadius = 3;

// 20 x 10 centres 20 apart on the plate's top face.
std::vector<Vec3> centres() {
  std::vector<Vec3> out;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 10; ++j) out.push_back({10.0 + 20 * i, 10.0 + 20 * j, 10});
  return out;
}

TopoDS_Shape plate() { return BRepPrimAPI_MakeBox(400, 200, 10).Shape(); }

ShapeHandle own(const TopoDS_Shape& s) { return ShapeHandle(static_cast<std::uint32_t>(kernel::registry_put(s))); }

void BM_HoleFeature200(benchmark::State& st) {
  Hole hole;
  hole.positions = centres();
  hole.normal = {0, 0, 1};
  hole.diameter = 2 * kRadius;
  hole.through = true;
  for (auto _ : st) {
    RebuildState state;
    state.bodies.push_back(own(plate()));
    if (!hole_arm("h1", hole, state)) st.SkipWithError("hole failed");
  }
}

void BM_PlainOcctCut200(benchmark::State& st) {
  const auto points = centres();
  for (auto _ : st) {
    const TopoDS_Shape body = plate();
    BRep_Builder builder;
    TopoDS_Compound drills;
    builder.MakeCompound(drills);
    for (const Vec3& c : points)
      builder.Add(drills, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(c[0], c[1], -1), gp::DZ()), kRadius, 12).Shape());
    BRepAlgoAPI_Cut cut(body, drills);
    if (!cut.IsDone()) st.SkipWithError("cut failed");
    benchmark::DoNotOptimize(cut.Shape());
  }
}

BENCHMARK(BM_HoleFeature200)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainOcctCut200)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
