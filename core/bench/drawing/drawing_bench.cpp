// Front, top and side views of a 200 x 100 x 10 plate with 200 holes: the projection command's work
// after its rebuild, side by side with the same hidden-line removal written directly against
// OpenCASCADE on the same body. Names end in _Layer and _Direct for core/bench/kernel/ratios.py.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Curve.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_Algo.hxx>
#include <HLRBRep_HLRToShape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <cstdio>
#include <string>
#include <vector>

#include "drawing/projection.h"
#include "kernel/naming/registry.h"
#include "rebuild/rebuild.h"
#include "tasks.h"

namespace korvel {
namespace {

std::vector<Vec2> hole_centres() {
  std::vector<Vec2> c;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 10; ++j) c.push_back({5.0 + 10 * i, 5.0 + 10 * j});
  return c;
}

// One sketch region (the plate's outline with 200 round holes) extruded 10 mm.
std::string plate_document() {
  auto pt = [](double x, double y) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%.17g,%.17g]", x, y);
    return std::string(buf);
  };
  auto line = [&](double ax, double ay, double bx, double by) {
    return R"({"k":"line","a":)" + pt(ax, ay) + R"(,"b":)" + pt(bx, by) + "}";
  };
  std::string loops = "[" + line(0, 0, 200, 0) + "," + line(200, 0, 200, 100) + "," + line(200, 100, 0, 100) + "," +
                      line(0, 100, 0, 0) + "]";
  for (const Vec2& c : hole_centres()) loops += R"(,[{"k":"circle","c":)" + pt(c[0], c[1]) + R"(,"r":2}])";
  return R"({"features":[{"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
         R"("regions":[{"loops":[)" +
         loops + R"(]}]},{"id":"e1","type":"extrude","sketch":"s1","distance":10}]})";
}

const std::vector<ViewReq> kViews = {
    {{0, 0, 1}, {1, 0, 0}, std::nullopt}, {{0, 1, 0}, {1, 0, 0}, std::nullopt}, {{1, 0, 0}, {0, 0, -1}, std::nullopt}};
constexpr const char* kViewsJson =
    R"([{"dir":[0,0,1],"x":[1,0,0]},{"dir":[0,1,0],"x":[1,0,0]},{"dir":[1,0,0],"x":[0,0,-1]}])";

// What the projection computes, without the layer: removal, the five edge sets, sampled points.
std::size_t hidden_lines_directly(const TopoDS_Shape& shape, const ViewReq& view, double deflection) {
  Handle(HLRBRep_Algo) algo = new HLRBRep_Algo();
  algo->Add(shape);
  algo->Projector(HLRAlgo_Projector(
      gp_Ax2(gp::Origin(), gp_Dir(view.dir[0], view.dir[1], view.dir[2]), gp_Dir(view.x[0], view.x[1], view.x[2]))));
  algo->Update();
  algo->Hide();
  HLRBRep_HLRToShape result(algo);
  std::vector<std::vector<float>> lines;
  for (const TopoDS_Shape& c : {result.VCompound(), result.Rg1LineVCompound(), result.OutLineVCompound(),
                                result.HCompound(), result.OutLineHCompound()}) {
    if (c.IsNull()) continue;
    for (TopExp_Explorer ex(c, TopAbs_EDGE); ex.More(); ex.Next()) {
      BRepAdaptor_Curve curve(TopoDS::Edge(ex.Current()));
      GCPnts_TangentialDeflection sampler(curve, 0.15, deflection, 2, 1e-9, 1e-7);
      std::vector<float> xy;
      for (int i = 1; i <= sampler.NbPoints(); ++i) {
        xy.push_back(static_cast<float>(sampler.Value(i).X()));
        xy.push_back(static_cast<float>(sampler.Value(i).Y()));
      }
      if (xy.size() >= 4) lines.push_back(std::move(xy));
    }
  }
  return lines.size();
}

// The deflection the command picks for this plate: half the display deflection of its box.
double plate_deflection() { return display_deflection(std::array<double, 6>{0, 0, 0, 200, 100, 10}) * 0.5; }

// The whole command (document text to JSON answer) for the record: the rebuild dominates it.
void ProjectViewsCommandWithRebuild(benchmark::State& state) {
  const std::string doc = plate_document();
  for (auto _ : state) {
    auto answer = project_views_task(doc, kViewsJson);
    if (!answer) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}

// Everything the command does after the rebuild: the shape to project, the deflection, three views
// through the kernel layer's buffer, and the JSON answer.
void ThreeViewsOfPlate_Layer(benchmark::State& state) {
  auto doc = document_from_json(plate_document());
  RebuildOutput out = rebuild_document(*doc);
  for (auto _ : state) {
    auto views = project_bodies(out.bodies, kViews);
    if (!views) state.SkipWithError(views.error().c_str());
    std::string json = view_lines_json(*views);
    benchmark::DoNotOptimize(json);
  }
}

// The same, each line also told what it was drawn from (the body's key, the names of its edge and corners), as a
// part's drawing asks for it.
void ThreeViewsOfPlateNamed_Layer(benchmark::State& state) {
  auto doc = document_from_json(plate_document());
  RebuildOutput out = rebuild_document(*doc);
  std::vector<std::string> keys;
  for (const BodyInfo& info : out.infos) keys.push_back(info.key);
  for (auto _ : state) {
    auto views = project_bodies(out.bodies, kViews, keys);
    if (!views) state.SkipWithError(views.error().c_str());
    std::string json = view_lines_json(*views);
    benchmark::DoNotOptimize(json);
  }
}

// The same rebuilt body projected with OpenCASCADE alone.
void ThreeViewsOfPlate_Direct(benchmark::State& state) {
  auto doc = document_from_json(plate_document());
  RebuildOutput out = rebuild_document(*doc);
  TopoDS_Shape plate;
  kernel::registry_get(out.bodies.front().raw(), plate);
  const double deflection = plate_deflection();
  for (auto _ : state) {
    for (const ViewReq& v : kViews) benchmark::DoNotOptimize(hidden_lines_directly(plate, v, deflection));
  }
}

BENCHMARK(ProjectViewsCommandWithRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreeViewsOfPlate_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreeViewsOfPlateNamed_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreeViewsOfPlate_Direct)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
