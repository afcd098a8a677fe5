// Costs of mesh to solid, of finding picks again on bodies with many faces, and of a STEP round trip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/occt.h"
#include "occt/dressup.h"
#include "occt/exchange.h"
#include "occt/refs.h"
#include "occt/stitch.h"

namespace korvel {
namespace {

// A closed latitude-longitude sphere mesh of radius 10 with n rings and 2n segments.
void sphere_mesh(int n, std::vector<float>& pos, std::vector<std::uint32_t>& idx) {
  const int segs = 2 * n;
  // Vertices run from the north pole at index 0, through rings 1 to n - 1 of segs points each, to
  // the south pole last; the index arithmetic below relies on this order.
  pos = {0, 0, 10};
  for (int i = 1; i < n; ++i) {
    const double phi = std::numbers::pi * i / n;
    for (int j = 0; j < segs; ++j) {
      const double th = 2 * std::numbers::pi * j / segs;
      pos.insert(pos.end(), {float(10 * std::sin(phi) * std::cos(th)), float(10 * std::sin(phi) * std::sin(th)),
                             float(10 * std::cos(phi))});
    }
  }
  pos.insert(pos.end(), {0, 0, -10});
  const std::uint32_t south = static_cast<std::uint32_t>(pos.size() / 3 - 1);
  // The modulo wraps the last segment onto the ring's first vertex, so the seam is closed by
  // shared indices and not by duplicate points. With n = 8, segs is 16 and ring(1, 16) gives 1,
  // the same as ring(1, 0).
  auto ring = [&](int i, int j) { return static_cast<std::uint32_t>(1 + (i - 1) * segs + (j % segs)); };
  idx.clear();
  for (int j = 0; j < segs; ++j) idx.insert(idx.end(), {0, ring(1, j), ring(1, j + 1)});
  for (int i = 1; i < n - 1; ++i) {
    for (int j = 0; j < segs; ++j) {
      idx.insert(idx.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
      idx.insert(idx.end(), {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
    }
  }
  // The ring vertices are taken in the reverse order of the north cap, so that these triangles
  // also face outwards.
  for (int j = 0; j < segs; ++j) idx.insert(idx.end(), {south, ring(n - 1, j + 1), ring(n - 1, j)});
}

void BM_MeshToSolid(benchmark::State& state) {
  std::vector<float> pos;
  std::vector<std::uint32_t> idx;
  sphere_mesh(static_cast<int>(state.range(0)), pos, idx);
  for (auto _ : state) {
    auto solid = mesh_to_solid(pos, idx);
    if (!solid) state.SkipWithError(solid.error().c_str());
  }
  // The two caps give 2 * segs triangles and the n - 2 bands between them 2 * segs each, so 4n(n -
  // 1) in all: 224, 960 and 3,968 for the arguments 8, 16 and 32.
  state.counters["triangles"] = static_cast<double>(idx.size() / 3);
}
BENCHMARK(BM_MeshToSolid)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The same mesh made into a solid once; its faces are the candidates of every pick.
void BM_SnapReferenceOnMeshSolid(benchmark::State& state) {
  std::vector<float> pos;
  std::vector<std::uint32_t> idx;
  sphere_mesh(static_cast<int>(state.range(0)), pos, idx);
  auto solid = mesh_to_solid(pos, idx);
  if (!solid) {
    state.SkipWithError(solid.error().c_str());
    return;
  }
  // The picked point lies 2 above the north pole, where 2n triangles meet, so no single face is
  // clearly the nearest.
  for (auto _ : state) benchmark::DoNotOptimize(snap_reference(*solid, SnapKind::Face, {0, 0, 12}));
  // Taken from the index list, one face per triangle, not counted on the solid.
  state.counters["faces"] = static_cast<double>(idx.size() / 3);
}
BENCHMARK(BM_SnapReferenceOnMeshSolid)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_StepRoundTripOfFilletedBody(benchmark::State& state) {
  const double origin[3] = {0, 0, 0}, up[3] = {0, 0, 1};
  ShapeHandle cyl(static_cast<std::uint32_t>(occt_make_cylinder(origin, up, 10, 20)));
  // The pick is a point on the cylinder's top rim, at radius 10 and height 20.
  auto rounded = fillet_edges(cyl, {{10, 0, 20}}, 2.0);
  if (!rounded) {
    state.SkipWithError(rounded.error().c_str());
    return;
  }
  std::vector<ShapeHandle> bodies;
  bodies.push_back(std::move(*rounded));
  // Each iteration writes to this one path, and the file is removed after the loop, also when a
  // failed write ends it early.
  const std::string path = (std::filesystem::temp_directory_path() / "korvel-scaling-bench.step").string();
  for (auto _ : state) {
    if (!write_step_iges(bodies, {"Body1"}, {OptColor{{0.5, 0.5, 0.5}}}, "Part", false, path)) {
      state.SkipWithError("write failed");
      break;
    }
    benchmark::DoNotOptimize(read_step(path));
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_StepRoundTripOfFilletedBody)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
