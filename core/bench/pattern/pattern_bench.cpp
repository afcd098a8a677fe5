// A pattern of 100 instances: the engine's batched union against the same copies united one by one,
// and against one OpenCASCADE fuse written directly. Shapes: 5 mm cubes 10 mm apart (no two touch),
// 5 mm cubes 3 mm apart (each overlaps its neighbours), and 100 drill cylinders cut from a plate.
// And a part whose box is patterned into thousands of separate copies, rebuilt with the faces named and
// without names, beside the same copies fused by OpenCASCADE directly: what naming adds to a large pattern.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <unordered_map>
#include <vector>

#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "model/document.h"
#include "occt/bindings.h"
#include "rebuild/apply.h"
#include "rebuild/pattern.h"
#include "rebuild/rebuild.h"

namespace korvel {
namespace {

constexpr int kSide = 10;  // a 10 x 10 pattern: the body and 99 copies

TopLoc_Location shifted(const Transform3x4& m) {
  gp_Trsf t;
  t.SetTranslation(gp_Vec(m[3], m[7], m[11]));
  return TopLoc_Location(t);
}

ShapeHandle own(const TopoDS_Shape& s) { return ShapeHandle(static_cast<std::uint32_t>(kernel::registry_put(s))); }

std::vector<Transform3x4> grid(double spacing) {
  std::vector<Transform3x4> out;
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j)
      if (i != 0 || j != 0) out.push_back({1, 0, 0, i * spacing, 0, 1, 0, j * spacing, 0, 0, 1, 0});
  return out;
}

TopoDS_Shape cube() { return BRepPrimAPI_MakeBox(5, 5, 5).Shape(); }
TopoDS_Shape drill() { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp::DZ()), 2, 12).Shape(); }
TopoDS_Shape plate() { return BRepPrimAPI_MakeBox(10 * kSide, 10 * kSide, 10).Shape(); }

// The body pattern as the engine runs it: every copy and the body in one union.
void BM_BodyPatternBatched(benchmark::State& st, double spacing) {
  const auto placements = grid(spacing);
  for (auto _ : st) {
    std::vector<ShapeHandle> bodies;
    bodies.push_back(own(cube()));
    if (!pattern_body(bodies, {}, 0, {}, placements)) st.SkipWithError("pattern failed");
  }
}

// A row of cubes 0.001 mm apart, all lying over one another: refused before any boolean.
void BM_DeepOverlapRefused(benchmark::State& st) {
  std::vector<Transform3x4> placements;
  for (int k = 1; k < st.range(0); ++k) placements.push_back({1, 0, 0, 0.001 * k, 0, 1, 0, 0, 0, 0, 1, 0});
  for (auto _ : st) {
    std::vector<ShapeHandle> bodies;
    bodies.push_back(own(cube()));
    if (pattern_body(bodies, {}, 0, {}, placements)) st.SkipWithError("the pattern was joined");
  }
}
BENCHMARK(BM_DeepOverlapRefused)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same union made one copy at a time, each fuse taking the growing result.
void BM_BodyPatternOneByOne(benchmark::State& st, double spacing) {
  const auto placements = grid(spacing);
  for (auto _ : st) {
    ShapeHandle body = own(cube());
    auto running = body.copy();
    for (const auto& m : placements) {
      auto moved = transform_shape(body, m);
      auto fused = fuse_shapes(*running, *moved);
      if (!fused) st.SkipWithError("fuse failed");
      *running = std::move(*fused);
    }
  }
}

// One OpenCASCADE boolean of `first` with every placed copy of `placed` as tools, written directly,
// with the same face merging as the engine's booleans.
void direct_boolean(BRepAlgoAPI_BooleanOperation& op, const TopoDS_Shape& first, const TopoDS_Shape& placed,
                    const std::vector<Transform3x4>& placements) {
  TopTools_ListOfShape args, tools;
  args.Append(first);
  for (const auto& m : placements) tools.Append(placed.Moved(shifted(m)));
  op.SetArguments(args);
  op.SetTools(tools);
  op.SetRunParallel(true);
  op.Build();
  ShapeUpgrade_UnifySameDomain unify(op.Shape(), true, true, false);
  unify.Build();
  benchmark::DoNotOptimize(unify.Shape());
}

void BM_BodyPatternDirect(benchmark::State& st, double spacing) {
  const auto placements = grid(spacing);
  for (auto _ : st) {
    const TopoDS_Shape body = cube();
    BRepAlgoAPI_Fuse fuse;
    direct_boolean(fuse, body, body, placements);
  }
}

// A drilled hole repeated over the plate: the recorded cut replayed at 99 placements.
void BM_HolePatternBatched(benchmark::State& st) {
  const auto placements = grid(10);
  std::unordered_map<std::string, ToolEntry> tools;
  tools.emplace("h1", ToolEntry{own(drill()), Op::Cut, std::nullopt});
  for (auto _ : st) {
    std::vector<ShapeHandle> bodies;
    bodies.push_back(own(plate()));
    if (!replay_patterned_features(bodies, tools, {"h1"}, placements)) st.SkipWithError("replay failed");
  }
}

void BM_HolePatternOneByOne(benchmark::State& st) {
  const auto placements = grid(10);
  const ShapeHandle tool = own(drill());
  for (auto _ : st) {
    std::vector<ShapeHandle> bodies;
    bodies.push_back(own(plate()));
    // The drills joined one at a time, each join taking the growing union, then one cut.
    ShapeHandle unioned;
    for (const auto& m : placements) {
      ShapeHandle moved = transform_shape(tool, m).value();
      unioned = unioned ? fuse_shapes(unioned, moved).value() : std::move(moved);
    }
    if (!apply_boolean_to_body(bodies, std::move(unioned), Op::Cut, std::nullopt)) st.SkipWithError("cut failed");
  }
}

// One cut of the plate by all 99 drills as OpenCASCADE tools.
void BM_HolePatternDirect(benchmark::State& st) {
  const auto placements = grid(10);
  for (auto _ : st) {
    BRepAlgoAPI_Cut cut;
    direct_boolean(cut, plate(), drill(), placements);
  }
}

// ---- a box patterned into a grid of separate copies: 50 x 40 (2,000) and 100 x 80 (8,000) instances

constexpr int kColumns(int instances) { return instances == 2000 ? 50 : 100; }

// A 5 mm box extruded from a sketched square, patterned `instances` times 10 mm apart in two directions.
std::string box_pattern_document(int instances) {
  const int columns = kColumns(instances), rows = instances / columns;
  return R"({"features":[{"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
         R"("geom":[],"regions":[{"loops":[[{"k":"line","a":[0,0],"b":[5,0]},{"k":"line","a":[5,0],"b":[5,5]},)"
         R"({"k":"line","a":[5,5],"b":[0,5]},{"k":"line","a":[0,5],"b":[0,0]}]]}]},)"
         R"({"id":"e1","type":"extrude","sketch":"s1","distance":5},)"
         R"({"id":"p1","type":"patternRect","body":0,"dir1":[1,0,0],"count1":)" +
         std::to_string(columns) + R"(,"spacing1":10,"dir2":[0,1,0],"count2":)" + std::to_string(rows) +
         R"(,"spacing2":10}]})";
}

// The whole rebuild of the patterned part (no display meshes), with names or without.
void BM_BoxPatternRebuild(benchmark::State& st) {
  const auto doc = document_from_json(box_pattern_document(static_cast<int>(st.range(0))));
  if (!doc) {
    st.SkipWithError("document error");
    return;
  }
  occt_set_naming_enabled(static_cast<int>(st.range(1)));
  for (auto _ : st) {
    RebuildOutput out = rebuild_document(*doc);
    if (out.features.back().error) st.SkipWithError(out.features.back().error->c_str());
    benchmark::DoNotOptimize(out.bodies);
  }
  occt_set_naming_enabled(1);
  st.SetLabel(st.range(1) ? "names" : "no names");
}

// The peer: the box and its moved copies as one OpenCASCADE fuse, with the same face merging.
void BM_BoxPatternDirect(benchmark::State& st) {
  const int instances = static_cast<int>(st.range(0)), columns = kColumns(instances), rows = instances / columns;
  std::vector<Transform3x4> placements;
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < rows; ++j)
      if (i != 0 || j != 0) placements.push_back({1, 0, 0, i * 10.0, 0, 1, 0, j * 10.0, 0, 0, 1, 0});
  for (auto _ : st) {
    const TopoDS_Shape body = cube();
    BRepAlgoAPI_Fuse fuse;
    direct_boolean(fuse, body, body, placements);
  }
}

BENCHMARK(BM_BoxPatternRebuild)
    ->ArgsProduct({{2000, 8000}, {1, 0}})
    ->ArgNames({"instances", "named"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BoxPatternDirect)
    ->Arg(2000)
    ->Arg(8000)
    ->ArgName("instances")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(BM_BodyPatternBatched, apart, 10.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BodyPatternOneByOne, apart, 10.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BodyPatternDirect, apart, 10.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BodyPatternBatched, overlapping, 3.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BodyPatternOneByOne, overlapping, 3.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BodyPatternDirect, overlapping, 3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HolePatternBatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HolePatternOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HolePatternDirect)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
