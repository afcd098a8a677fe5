// Whole rebuilds (document text to bundle) of Mesh to Solid bodies, whose display mesh and measures come from
// their triangles, beside the 200-hole plate in the same run; and the same bodies measured and meshed from
// their faces, as every body was before, so the two can be read off one run.
#include <benchmark/benchmark.h>

#include <TopoDS_Shape.hxx>

#include <string>
#include <vector>

#include "kernel/registry.h"
#include "kernel/tolerances.h"
#include "mesh_docs.h"
#include "occt/bindings.h"
#include "rebuild/apply.h"
#include "rebuild/bundle.h"
#include "rebuild/rebuild.h"
#include "reference_parts.h"
#include "stl_file.h"

namespace korvel {
namespace {

using testing::TestMesh;

TestMesh sample(const char* name) {
  const testing::IndexedMesh m = testing::read_stl(std::string(testing::kSampleStlDir) + name);
  TestMesh t;
  t.p.assign(m.positions.begin(), m.positions.end());
  t.i.assign(m.indices.begin(), m.indices.end());
  return t;
}

struct Row {
  const char* name;
  std::string (*document)();
};

std::string mesh_solid_of(const TestMesh& m) {
  if (m.i.empty()) return {};
  return testing::mesh_document(testing::kMeshSolidFeature, m);
}

// 141 rings: the closed sphere of 78,960 triangles.
const Row kRows[] = {{"plate_200_holes", plate_document},
                     {"sh1", [] { return mesh_solid_of(sample("sh1.stl")); }},
                     {"TR12J_OCC", [] { return mesh_solid_of(sample("TR12J_OCC.stl")); }},
                     {"sphere_78960", [] { return mesh_solid_of(testing::sphere_mesh(141)); }}};

bool missing(benchmark::State& state, const std::string& text) {
  if (!text.empty()) return false;
  state.SkipWithError("install Debian's occt-misc for OpenCASCADE's sample meshes");
  return true;
}

void BM_KnownMeshWholeRebuild(benchmark::State& state) {
  const Row& row = kRows[state.range(0)];
  const std::string text = row.document();
  state.SetLabel(row.name);
  if (missing(state, text)) return;
  for (auto _ : state) {
    auto bundle = build_rebuild_bundle(text, nullptr);
    if (!bundle) state.SkipWithError(bundle.error().c_str());
    benchmark::DoNotOptimize(bundle);
  }
}

// The same rebuild with each body then measured and meshed from its faces, under a handle that knows nothing
// of its triangles: the work every body did before.
void BM_KnownMeshWholeRebuildFromFaces(benchmark::State& state) {
  const Row& row = kRows[state.range(0)];
  const std::string text = row.document();
  state.SetLabel(row.name);
  if (missing(state, text)) return;
  for (auto _ : state) {
    auto doc = document_from_json(text);
    RebuildOutput out = rebuild_document(*doc);
    std::vector<ShapeHandle> plain;
    for (const auto& b : out.bodies) {
      TopoDS_Shape s;
      kernel::registry_get(b.raw(), s);
      plain.emplace_back(static_cast<std::uint32_t>(kernel::registry_put(s)));
    }
    std::vector<BodyInfo> infos;
    for (const auto& b : plain) infos.push_back(body_info(b, ""));
    const double linear = display_deflection(bodies_box(plain));
    auto header = write_summary(out.features, infos, out.flat);
    std::string bundle = begin_bundle(*header, static_cast<uint32_t>(plain.size()));
    for (const auto& b : plain) {
      auto blob = tessellate_shape(b, linear, tolerance::kDisplayAngular);
      append_body_record(bundle, blob ? std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size())
                                      : std::string_view());
    }
    benchmark::DoNotOptimize(bundle);
  }
}

BENCHMARK(BM_KnownMeshWholeRebuild)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KnownMeshWholeRebuildFromFaces)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvel
