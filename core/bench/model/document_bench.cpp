// Reading a large kernel document (2,000 features and a 1,000,000-triangle mesh) next to a general JSON parse.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "model/document.h"

namespace {

// Prints at most six significant digits, so 12.3456789 becomes 12.3457. The longest such text,
// like -1.23457e-308, fits the buffer with room to spare, and n leaves out the terminating zero,
// so only the digits are appended.
void append_number(std::string& out, double v) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%.6g", v);
  out.append(buf, static_cast<std::size_t>(n));
}

// "a":[x,y],"b":[x,y] of a line segment.
void append_ends(std::string& out, const double* a, const double* b) {
  out += "\"a\":[";
  append_number(out, a[0]);
  out += ',';
  append_number(out, a[1]);
  out += "],\"b\":[";
  append_number(out, b[0]);
  out += ',';
  append_number(out, b[1]);
  out += ']';
}

// The shape the front end sends: sketches with solved curves and regions, and the features built on them.
void append_features(std::string& out, int count, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-100.0, 100.0);
  out += "\"features\":[";
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    const std::string id = "f" + std::to_string(i);
    // Four kinds take turns, so 2,000 features hold 500 of each. The order matters: the extrusion
    // names the feature just before it as its sketch, as f1 names f0.
    switch (i % 4) {
      case 0: {
        out += "{\"id\":\"" + id + "\",\"name\":\"Sketch" + std::to_string(i) +
               "\",\"type\":\"sketch\",\"plane\":{\"origin\":[0,0,0],\"xDir\":[1,0,0],\"normal\":[0,0,1]},\"geom\":[";
        double x0 = u(rng), y0 = u(rng);
        // Corners run round a 20 by 10 rectangle, which is where the region's literal area of 200
        // comes from; change one and the other must follow.
        const double corners[4][2] = {{x0, y0}, {x0 + 20, y0}, {x0 + 20, y0 + 10}, {x0, y0 + 10}};
        for (int k = 0; k < 4; ++k) {
          if (k) out += ',';
          out += "{\"id\":\"g" + std::to_string(k) + "\",\"k\":\"line\",";
          // The modulo closes the outline: for k = 3 the segment runs from corner 3 back to corner
          // 0.
          append_ends(out, corners[k], corners[(k + 1) % 4]);
          out += ",\"construction\":false}";
        }
        out += "],\"regions\":[{\"loops\":[[";
        for (int k = 0; k < 4; ++k) {
          if (k) out += ',';
          out += "{\"k\":\"line\",";
          append_ends(out, corners[k], corners[(k + 1) % 4]);
          out += "}";
        }
        out += "]],\"area\":200}]}";
        break;
      }
      case 1:
        out += "{\"id\":\"" + id + "\",\"name\":\"Extrusion\",\"type\":\"extrude\",\"sketch\":\"f" +
               std::to_string(i - 1) +
               "\",\"regions\":[0],\"distance\":10,\"distance2\":10,\"direction\":\"one\",\"through\":false,"
               "\"reverse\":false,\"operation\":\"join\"}";
        break;
      case 2:
        // The picked points are random and need not lie on an edge, since the document is only
        // parsed here, never rebuilt.
        out += "{\"id\":\"" + id + "\",\"name\":\"Fillet\",\"type\":\"fillet\",\"edges\":[{\"body\":0,\"p\":[";
        append_number(out, u(rng));
        out += ",1.5,10],\"d\":[1,0,0]},{\"body\":0,\"p\":[3.25,";
        append_number(out, u(rng));
        out += ",10]}],\"radius\":1.5}";
        break;
      default:
        out +=
            "{\"id\":\"" + id +
            "\",\"name\":\"Hole\",\"type\":\"hole\",\"body\":0,\"positions\":[[12.5,7.25,10]],"
            "\"normal\":[0,0,1],\"diameter\":6.8,\"depth\":12,\"holeType\":\"counterbore\",\"cbDiameter\":11,"
            "\"cbDepth\":6.5,\"tap\":{\"pitch\":1.25,\"length\":10,\"modeled\":false,\"designation\":\"M8x1.25-6H\"}}";
        break;
    }
  }
  out += ']';
}

// A triangulated grid: about half as many vertices as triangles.
void append_mesh(std::string& out, int triangles, std::mt19937& rng) {
  std::uniform_real_distribution<double> jitter(-0.05, 0.05);
  const int cells = triangles / 2;
  // Finds the smallest square grid with enough cells. For 1,000,000 triangles that is 500,000
  // cells: 707 squared is 499,849, too few, so side is 708 and the grid has 709 x 709 = 502,681
  // vertices.
  int side = 1;
  while (side * side < cells) ++side;
  out += "{\"id\":\"scan\",\"positions\":[";
  for (int y = 0; y <= side; ++y) {
    for (int x = 0; x <= side; ++x) {
      if (x || y) out += ',';
      append_number(out, x * 0.25 + jitter(rng));
      out += ',';
      append_number(out, y * 0.25 + jitter(rng));
      out += ',';
      append_number(out, 3.0 + jitter(rng) * 10);
    }
  }
  out += "],\"indices\":[";
  int written = 0;
  // The grid has room for 1,002,528 triangles, so writing stops early and the last row of vertices
  // stays unused. The count is checked between cells, each adding two, so it is met exactly only
  // when even.
  for (int y = 0; y < side && written < triangles; ++y) {
    for (int x = 0; x < side && written < triangles; ++x) {
      // A row holds side + 1 vertices. With side 708, the cell at x = 0, y = 1 has a = 709, b =
      // 710, c = 1418 and d = 1419; both triangles share the diagonal a to d and wind the same
      // way.
      const int a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
      const int tris[2][3] = {{a, b, d}, {a, d, c}};
      for (const auto& t : tris) {
        if (written) out += ',';
        out += std::to_string(t[0]) + ',' + std::to_string(t[1]) + ',' + std::to_string(t[2]);
        ++written;
      }
    }
  }
  out += "]}";
}

const std::string& large_document() {
  // Built once, on the first call, and from a fixed seed, so both benchmarks parse the same text.
  // They call this before their timed loops, which keeps the building out of the figures.
  static const std::string text = [] {
    std::mt19937 rng(7);
    std::string out = "{";
    append_features(out, 2000, rng);
    out += ",\"meshes\":[";
    append_mesh(out, 1000000, rng);
    out += "]}";
    return out;
  }();
  return text;
}

void BM_document_from_json(benchmark::State& state) {
  const std::string& text = large_document();
  for (auto _ : state) {
    auto doc = korvel::document_from_json(text);
    if (!doc.ok()) state.SkipWithError(doc.error().c_str());
    // Keeps the compiler from dropping the unused result. The document is also destroyed inside
    // the loop, so freeing it counts in the time.
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_nlohmann_parse(benchmark::State& state) {
  const std::string& text = large_document();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_document_from_json)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_nlohmann_parse)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
