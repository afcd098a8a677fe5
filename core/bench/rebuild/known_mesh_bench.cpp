// Whole rebuilds (document text to bundle) of form bodies and of Mesh to Solid bodies, whose display mesh and measures
// come from their triangles, beside the 200-hole plate in the same run; and the same bodies measured and meshed from
// their faces, as every body was before, so the two can be read off one run.
#include <benchmark/benchmark.h>

#include <TopoDS_Shape.hxx>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "kernel/base/tolerances.h"
#include "kernel/naming/registry.h"
#include "mesh_docs.h"
#include "occt/bindings.h"
#include "occt/kernel_process.h"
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

// Whole rebuilds of the document, the free memory handed back to the system after each, as the worker hands it
// back after each call.
void time_rebuilds(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    {
      auto bundle = build_rebuild_bundle(text, nullptr);
      if (!bundle) state.SkipWithError(bundle.error().c_str());
      benchmark::DoNotOptimize(bundle);
    }
    state.PauseTiming();
    release_free_kernel_memory();
    state.ResumeTiming();
  }
}

void BM_KnownMeshWholeRebuild(benchmark::State& state) {
  const Row& row = kRows[state.range(0)];
  const std::string text = row.document();
  state.SetLabel(row.name);
  if (missing(state, text)) return;
  time_rebuilds(state, text);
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

// ---- form bodies: open triangle sheets and the form panel's largest box ----

struct Cage {
  std::vector<std::array<double, 3>> verts;
  std::vector<std::vector<int>> faces;
};

std::string form_document(const Cage& c) {
  std::string s = R"({"features":[{"id":"f1","type":"form","verts":[)";
  for (std::size_t i = 0; i < c.verts.size(); ++i)
    s += (i ? ",[" : "[") + std::to_string(c.verts[i][0]) + "," + std::to_string(c.verts[i][1]) + "," +
         std::to_string(c.verts[i][2]) + "]";
  s += R"(],"faces":[)";
  for (std::size_t i = 0; i < c.faces.size(); ++i) {
    s += i ? ",[" : "[";
    for (std::size_t k = 0; k < c.faces[i].size(); ++k) s += (k ? "," : "") + std::to_string(c.faces[i][k]);
    s += "]";
  }
  return s + R"(],"creases":[]}]})";
}

// An open n x n sheet of 2n² triangles, 1 mm apart, raised to a gentle dome.
Cage triangle_sheet(int n) {
  Cage c;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      c.verts.push_back({double(i), double(j), n / 4.0 * std::sin(M_PI * i / n) * std::sin(M_PI * j / n)});
  auto id = [n](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      c.faces.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      c.faces.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  return c;
}

// A 20 mm box cage of n x n quads a side, outward, its corners and edges shared.
Cage box_cage(int n) {
  using P = std::array<int, 3>;
  // Per side: its first corner and two directions whose cross product points out.
  const std::array<std::array<P, 3>, 6> sides{{{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}},
                                               {{{0, 0, n}, {1, 0, 0}, {0, 1, 0}}},
                                               {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}},
                                               {{{0, n, 0}, {0, 0, 1}, {1, 0, 0}}},
                                               {{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
                                               {{{n, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}};
  Cage c;
  std::map<P, int> index;
  auto vertex = [&](const P& o, const P& u, const P& v, int i, int j) {
    const P p{o[0] + i * u[0] + j * v[0], o[1] + i * u[1] + j * v[1], o[2] + i * u[2] + j * v[2]};
    auto [it, added] = index.try_emplace(p, static_cast<int>(c.verts.size()));
    if (added) c.verts.push_back({20.0 * p[0] / n, 20.0 * p[1] / n, 20.0 * p[2] / n});
    return it->second;
  };
  for (const auto& [o, u, v] : sides)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        c.faces.push_back({vertex(o, u, v, i, j), vertex(o, u, v, i + 1, j), vertex(o, u, v, i + 1, j + 1),
                           vertex(o, u, v, i, j + 1)});
  return c;
}

// Sheets of 200, 2,048 and 20,000 triangles, then the box of 64 quads a side (24,576 quads); each beside the
// plate in the same run.
void BM_FormWholeRebuild(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const std::string text = row == 3 ? form_document(box_cage(64))
                                    : form_document(triangle_sheet(row == 0   ? 10
                                                                   : row == 1 ? 32
                                                                              : 100));
  state.SetLabel(row == 3 ? "box_64_a_side" : row == 0 ? "sheet_200" : row == 1 ? "sheet_2048" : "sheet_20000");
  time_rebuilds(state, text);
}

BENCHMARK(BM_FormWholeRebuild)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KnownMeshWholeRebuild)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KnownMeshWholeRebuildFromFaces)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvel
