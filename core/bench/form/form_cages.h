// Cages the form benchmarks build (the box after Catmull-Clark steps, waved sheets of triangles, the form
// panel's box primitive), a kernel document holding one of them as a form feature, and the two timings made
// of them: the builder alone and the whole rebuild.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "form/build_form.h"
#include "form/form_cage.h"
#include "model/records.h"
#include "occt/kernel_process.h"
#include "rebuild/rebuild.h"

namespace korvel::bench {

struct Input {
  std::vector<Vec3> verts;
  std::vector<std::vector<Index>> faces;
};

// The box [-10, 10]^3 after `steps` Catmull-Clark steps.
inline Input box_cage(int steps) {
  FormCage c;
  c.verts = {{-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10},
             {-10, -10, 10},  {10, -10, 10},  {10, 10, 10},  {-10, 10, 10}};
  c.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (int i = 0; i < steps; ++i) c = form_subdivide_once(c).value();
  Input in{c.verts, {}};
  for (const auto& f : c.faces) in.faces.emplace_back(f.begin(), f.end());
  return in;
}

// An open sheet of n x n squares, each split into two triangles, gently waved: 2n^2 triangles.
inline Input triangle_sheet(int n) {
  Input in;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) in.verts.push_back({2.0 * i, 2.0 * j, std::sin(0.3 * i) + std::cos(0.2 * j)});
  auto at = [n](int i, int j) { return static_cast<Index>(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      in.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      in.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return in;
}

// The form panel's box primitive, 40 mm, with n faces along every side: the cube's surface grid, each cube
// face an n x n block of quads wound outwards, grid points shared by several cube faces one vertex.
inline Input box_primitive(int n) {
  Input in;
  std::vector<Index> id(static_cast<std::size_t>((n + 1) * (n + 1) * (n + 1)), ~Index{0});
  auto vertex = [&](std::array<int, 3> q) {
    Index& v = id[static_cast<std::size_t>((q[0] * (n + 1) + q[1]) * (n + 1) + q[2])];
    if (v == ~Index{0}) {
      v = static_cast<Index>(in.verts.size());
      in.verts.push_back({(double(q[0]) / n - 0.5) * 40, (double(q[1]) / n - 0.5) * 40, (double(q[2]) / n - 0.5) * 40});
    }
    return v;
  };
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          std::vector<Index> quad;
          for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
            std::array<int, 3> q{};
            q[static_cast<std::size_t>(axis)] = side * n;
            q[static_cast<std::size_t>(ua)] = i + di;
            q[static_cast<std::size_t>(va)] = j + dj;
            quad.push_back(vertex(q));
          }
          if (side == 0) std::reverse(quad.begin(), quad.end());
          in.faces.push_back(std::move(quad));
        }
    }
  return in;
}

// A kernel document of one form feature with the cage.
inline std::string form_document(const Input& in) {
  std::string s = R"({"features":[{"id":"f1","type":"form","verts":[)";
  char buf[96];
  for (std::size_t i = 0; i < in.verts.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s[%.17g,%.17g,%.17g]", i ? "," : "", in.verts[i][0], in.verts[i][1],
                  in.verts[i][2]);
    s += buf;
  }
  s += R"(],"faces":[)";
  for (std::size_t i = 0; i < in.faces.size(); ++i) {
    s += i ? ",[" : "[";
    for (std::size_t k = 0; k < in.faces[i].size(); ++k) s += (k ? "," : "") + std::to_string(in.faces[i][k]);
    s += "]";
  }
  return s + "]}]}";
}

// The builder alone on the cage, the body dropped each time.
inline void time_build_form(benchmark::State& state, const Input& in) {
  for (auto _ : state) {
    auto body = build_form(in.verts, in.faces, {});
    if (!body) state.SkipWithError(body.error().c_str());
    benchmark::DoNotOptimize(body);
  }
  state.counters["faces"] = static_cast<double>(in.faces.size());
}

// The rebuild command's body on the document, without the rebuild cache. Between rebuilds the free memory
// goes back to the system, as the worker hands it back after each call: every rebuild a user waits for
// starts from the worker's trimmed heap, and a rebuild that reused the last one's pages would be timed
// faster than any the user sees.
inline void time_whole_rebuild(benchmark::State& state, const std::string& doc) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    {
      auto bundle = build_rebuild_bundle(doc, nullptr);
      if (!bundle) state.SkipWithError(bundle.error().c_str());
      bytes = bundle ? bundle->size() : 0;
      benchmark::DoNotOptimize(bundle);
    }
    state.PauseTiming();
    release_free_kernel_memory();
    state.ResumeTiming();
  }
  state.counters["bundle_MB"] = static_cast<double>(bytes) / 1e6;
}

// A benchmark program's main, with the allocator set up as in the kernel worker.
inline int run_as_kernel_worker(int argc, char** argv) {
  tune_kernel_allocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace korvel::bench
