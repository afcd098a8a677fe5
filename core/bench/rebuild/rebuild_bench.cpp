// Reference parts rebuilt whole (document text to bundle) beside the best direct OpenCASCADE program for
// the same solids, measured and meshed alike, so the whole rebuild's cost over the direct one can be read off;
// and a part of 50 features rebuilt from nothing beside edits of its last and of a middle feature, which
// start from the states the rebuild cache kept.
#include <benchmark/benchmark.h>

#include <cmath>
#include <future>
#include <numbers>
#include <string>
#include <vector>

#include "json.h"
#include "kernel/occt.h"
#include "kernel_worker.h"
#include "occt/bindings.h"
#include "occt/segment.h"
#include "rebuild/body_keys.h"
#include "rebuild/bundle.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_cache.h"
#include "reference_parts.h"

namespace korvel {
namespace {

// ---- the reference parts as kernel documents ----

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}
std::string pt(Vec2 p) { return "[" + num(p[0]) + "," + num(p[1]) + "]"; }
std::string line_json(Vec2 a, Vec2 b) { return R"({"k":"line","a":)" + pt(a) + R"(,"b":)" + pt(b) + "}"; }
std::string plane_json(Vec3 o, Vec3 x, Vec3 n) {
  auto v = [](Vec3 p) { return "[" + num(p[0]) + "," + num(p[1]) + "," + num(p[2]) + "]"; };
  return R"({"origin":)" + v(o) + R"(,"xDir":)" + v(x) + R"(,"normal":)" + v(n) + "}";
}
std::string polygon_loop(const std::vector<Vec2>& p) {
  std::string s = "[";
  for (size_t i = 0; i < p.size(); ++i) s += (i ? "," : "") + line_json(p[i], p[(i + 1) % p.size()]);
  return s + "]";
}
std::string sketch_json(const std::string& id, const std::string& plane,
                        const std::vector<std::string>& loops_per_region, const std::string& geom = "[]") {
  std::string regions;
  for (size_t i = 0; i < loops_per_region.size(); ++i)
    regions += (i ? "," : "") + std::string(R"({"loops":[)") + loops_per_region[i] + "]}";
  return R"({"id":")" + id + R"(","type":"sketch","plane":)" + plane + R"(,"geom":)" + geom + R"(,"regions":[)" +
         regions + "]}";
}

const Vec3 X{1, 0, 0}, Z{0, 0, 1}, DOWN{0, 0, -1};

std::vector<Vec2> rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// The plate: 400 x 200 x 10 with 200 through holes of radius 3, 20 mm apart.
constexpr double kPlateX = 400, kPlateY = 200, kHoleRadius = 3;

// Hole centres on the plate's top face, in the coordinates of a sketch facing down (y runs along -y).
std::vector<Vec2> hole_centres() {
  std::vector<Vec2> c;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 10; ++j) c.push_back({10.0 + 20 * i, -(10.0 + 20 * j)});
  return c;
}

}  // namespace

std::string plate_document() {
  std::vector<std::string> holes;
  for (const auto& c : hole_centres())
    holes.push_back(R"([{"k":"circle","c":)" + pt(c) + R"(,"r":)" + num(kHoleRadius) + "}]");
  return R"({"features":[)" +
         sketch_json("s1", plane_json({0, 0, 0}, X, Z), {polygon_loop(rect(0, 0, kPlateX, kPlateY))}) +
         R"(,{"id":"e1","type":"extrude","sketch":"s1","distance":10},)" +
         sketch_json("s2", plane_json({0, 0, 10}, X, DOWN), holes) +
         R"(,{"id":"h1","type":"extrude","sketch":"s2","distance":10,"operation":"cut"}]})";
}

namespace {

std::vector<Vec2> shaft_profile() {
  return {{0, 0},   {120, 0}, {120, 8}, {100, 8}, {100, 12}, {70, 12},
          {70, 16}, {40, 16}, {40, 10}, {10, 10}, {10, 6},   {0, 6}};
}

std::string shaft_document() {
  const std::string geom = R"([{"id":"ax","k":"line","a":[0,0],"b":[120,0]}])";
  return R"({"features":[)" + sketch_json("s1", plane_json({0, 0, 0}, X, Z), {polygon_loop(shaft_profile())}, geom) +
         R"(,{"id":"r1","type":"revolve","sketch":"s1","axis":"ax","angle":360}]})";
}

// Four sections: a square, a circle, a smaller square turned by 45 degrees, a circle.
std::vector<Seg> loft_section(int k) {
  if (k % 2 == 1) return {seg::Circle{{0, 0}, k == 1 ? 18.0 : 10.0}};
  const double h = k == 0 ? 20 : 12;
  const double t = k == 0 ? 0 : std::numbers::pi / 4;
  std::vector<Vec2> p;
  for (int i = 0; i < 4; ++i) {
    const double a = t + std::numbers::pi / 4 + i * std::numbers::pi / 2;
    p.push_back({h * std::sqrt(2.0) * std::cos(a), h * std::sqrt(2.0) * std::sin(a)});
  }
  std::vector<Seg> segs;
  for (int i = 0; i < 4; ++i) segs.push_back(seg::Line{p[i], p[(i + 1) % 4]});
  return segs;
}

std::string loop_json(const std::vector<Seg>& segs) {
  std::string s = "[";
  for (size_t i = 0; i < segs.size(); ++i) {
    if (i) s += ",";
    if (const auto* l = std::get_if<seg::Line>(&segs[i])) s += line_json(l->a, l->b);
    if (const auto* c = std::get_if<seg::Circle>(&segs[i]))
      s += R"({"k":"circle","c":)" + pt(c->c) + R"(,"r":)" + num(c->r) + "}";
  }
  return s + "]";
}

std::string loft_document() {
  std::string f = R"({"features":[)";
  std::string sections;
  for (int k = 0; k < 4; ++k) {
    const std::string id = "s" + std::to_string(k);
    f += sketch_json(id, plane_json({0, 0, 20.0 * k}, X, Z), {loop_json(loft_section(k))}) + ",";
    sections += (k ? "," : "") + std::string(R"({"sketch":")") + id + "\"}";
  }
  return f + R"({"id":"l1","type":"loft","sections":[)" + sections + "]}]}";
}

// ---- the same kernel calls without the engine ----

int face_of(const std::vector<std::vector<Seg>>& loops, Vec3 o, Vec3 n) {
  const double plane[9] = {o[0], o[1], o[2], 1, 0, 0, n[0], n[1], n[2]};
  std::vector<double> buf;
  std::vector<int> counts;
  for (const auto& loop : loops) {
    counts.push_back(static_cast<int>(loop.size()));
    for (const auto& s : loop) encode_segment(s, buf);
  }
  return occt_profile_face(plane, static_cast<int>(counts.size()), counts.data(), buf.data(), nullptr);
}

std::vector<Seg> polygon(const std::vector<Vec2>& p) {
  std::vector<Seg> s;
  for (size_t i = 0; i < p.size(); ++i) s.push_back(seg::Line{p[i], p[(i + 1) % p.size()]});
  return s;
}

// What the engine asks of the kernel after the features: properties and box of every body, then meshes.
void measure_and_mesh(const std::vector<int>& bodies, bool mesh) {
  for (int b : bodies) {
    double props[5], box[6];
    benchmark::DoNotOptimize(occt_mass_properties(b, props));
    benchmark::DoNotOptimize(occt_count_solids(b));
    benchmark::DoNotOptimize(occt_bounding_box(b, box));
  }
  if (!mesh) return;
  for (int b : bodies) {
    double box[6];
    occt_bounding_box(b, box);
    const double d = std::sqrt((box[3] - box[0]) * (box[3] - box[0]) + (box[4] - box[1]) * (box[4] - box[1]) +
                               (box[5] - box[2]) * (box[5] - box[2]));
    uint8_t* data = nullptr;
    size_t len = 0;
    if (occt_tessellate(b, std::min(0.5, std::max(0.002, 0.0006 * d)), 0.35, &data, &len)) occt_free(data);
  }
}

// The best direct program for the plate: one cut with all the hole prisms as one tool compound.
void direct_plate(bool mesh) {
  const int plate_face = face_of({polygon(rect(0, 0, kPlateX, kPlateY))}, {0, 0, 0}, Z);
  const int plate = occt_extrude(plate_face, 0, 0, 10);
  std::vector<int> prisms;
  for (const auto& c : hole_centres()) {
    const int face = face_of({{seg::Circle{c, kHoleRadius}}}, {0, 0, 10}, DOWN);
    prisms.push_back(occt_extrude(face, 0, 0, -10));
    occt_release(face);
  }
  const int tool = occt_make_compound(static_cast<int>(prisms.size()), prisms.data());
  const int cut = occt_boolean(plate, tool, 1);
  measure_and_mesh({cut}, mesh);
  for (int h : prisms) occt_release(h);
  for (int h : {plate_face, plate, tool, cut}) occt_release(h);
}

void direct_shaft(bool mesh) {
  const int face = face_of({polygon(shaft_profile())}, {0, 0, 0}, Z);
  const double o[3] = {0, 0, 0}, d[3] = {1, 0, 0};
  const int solid = occt_revolve(face, o, d, 2 * std::numbers::pi);
  occt_release(face);
  const int tool = occt_copy_handle(solid);
  measure_and_mesh({solid}, mesh);
  for (int h : {solid, tool}) occt_release(h);
}

void direct_loft(bool mesh) {
  int faces[4];
  for (int k = 0; k < 4; ++k) faces[k] = face_of({loft_section(k)}, {0, 0, 20.0 * k}, Z);
  const int loft = occt_loft(4, faces, 1, 0);
  const int tool = occt_copy_handle(loft);
  measure_and_mesh({loft}, mesh);
  for (int h : {loft, tool, faces[0], faces[1], faces[2], faces[3]}) occt_release(h);
}

// ---- benchmarks ----

struct Part {
  const char* name;
  std::string (*document)();
  void (*direct)(bool);
};
const Part kParts[] = {{"plate_200_holes", plate_document, direct_plate},
                       {"revolved_shaft", shaft_document, direct_shaft},
                       {"four_section_loft", loft_document, direct_loft}};

// From nothing: no kept states, no kept meshes.
void BM_WholeRebuildBundle(benchmark::State& state) {
  const Part& part = kParts[state.range(0)];
  const std::string text = part.document();
  state.SetLabel(part.name);
  for (auto _ : state) {
    auto bundle = build_rebuild_bundle(text, nullptr);
    if (!bundle) state.SkipWithError(bundle.error().c_str());
    benchmark::DoNotOptimize(bundle);
  }
}

void BM_DirectKernelCallsWithMeshes(benchmark::State& state) {
  const Part& part = kParts[state.range(0)];
  state.SetLabel(part.name);
  for (auto _ : state) part.direct(true);
}

void BM_RebuildAndSummaryNoMeshes(benchmark::State& state) {
  const Part& part = kParts[state.range(0)];
  const std::string text = part.document();
  state.SetLabel(part.name);
  for (auto _ : state) {
    auto doc = document_from_json(text);
    RebuildOutput out = rebuild_document(*doc);
    for (const auto& f : out.features)
      if (!f.ok) state.SkipWithError(f.error->c_str());
    auto header = write_summary(out.features, out.infos, out.flat);
    benchmark::DoNotOptimize(header);
  }
}

void BM_DirectKernelCallsNoMeshes(benchmark::State& state) {
  const Part& part = kParts[state.range(0)];
  state.SetLabel(part.name);
  for (auto _ : state) part.direct(false);
}

// The engine's own work alone: reading the document, keys, summary and bundle framing around
// meshes made beforehand. Its time over the whole rebuild's is the engine's share.
void BM_EngineOwnWork(benchmark::State& state) {
  const Part& part = kParts[state.range(0)];
  const std::string text = part.document();
  state.SetLabel(part.name);
  auto doc = document_from_json(text);
  RebuildOutput out = rebuild_document(*doc);
  std::vector<std::vector<uint8_t>> blobs;
  for (const auto& b : out.bodies) blobs.push_back(tessellate_shape(b, 0.05, 0.35).value());
  std::vector<int32_t> handles;
  for (const auto& b : out.bodies) handles.push_back(b.raw());
  for (auto _ : state) {
    auto read = document_from_json(text);
    benchmark::DoNotOptimize(read);
    std::vector<std::string> keys;
    std::vector<int32_t> before;
    for (const auto& f : read->features) {
      keys = update_body_keys(f.id, before, keys, handles);
      before = handles;
    }
    auto header = write_summary(out.features, out.infos, out.flat);
    std::string bundle = begin_bundle(*header, static_cast<uint32_t>(blobs.size()));
    for (const auto& blob : blobs)
      append_body_record(bundle, std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    benchmark::DoNotOptimize(bundle);
  }
}

// ---- a 50-feature part: cold, and edits through the rebuild cache ----

std::string circle_sketch(const std::string& id, Vec2 c, double r) {
  return sketch_json(id, plane_json({0, 0, 20}, X, DOWN), {loop_json({seg::Circle{c, r}})});
}

// A 200 x 100 x 20 block; 13 blind holes (a sketch and a cut each); 8 bosses (a sketch and a join each);
// its four vertical edges filleted; a pattern of the first hole and one of the first boss. The edits
// change one number of a feature by a little, so every edit is a feature text not seen before.
std::vector<std::string> reference_features(double middle_depth, double last_spacing) {
  std::vector<std::string> f;
  f.push_back(sketch_json("s0", plane_json({0, 0, 0}, X, Z), {polygon_loop(rect(0, 0, 200, 100))}));
  f.push_back(R"({"id":"e0","type":"extrude","sketch":"s0","distance":20})");
  for (int k = 0; k < 13; ++k) {
    const std::string n = std::to_string(k);
    f.push_back(circle_sketch("sh" + n, {15.0 + 14 * k, -20}, 3));
    const double depth = k == 11 ? middle_depth : 8;
    f.push_back(R"({"id":"h)" + n + R"(","type":"extrude","sketch":"sh)" + n + R"(","distance":)" + num(depth) +
                R"(,"operation":"cut"})");
  }
  for (int k = 0; k < 8; ++k) {
    const std::string n = std::to_string(k);
    const double x = 20.0 + 22 * k;
    f.push_back(sketch_json("sb" + n, plane_json({0, 0, 20}, X, Z), {polygon_loop(rect(x, 60, x + 10, 80))}));
    f.push_back(R"({"id":"b)" + n + R"(","type":"extrude","sketch":"sb)" + n + R"(","distance":5,"operation":"join"})");
  }
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {200, 0}, {200, 100}, {0, 100}})
    f.push_back(R"({"id":"f)" + num(x) + "_" + num(y) + R"(","type":"fillet","edges":[{"body":0,"p":[)" + num(x) + "," +
                num(y) + R"(,10]}],"radius":3})");
  f.push_back(R"({"id":"pb","type":"patternRect","body":0,"features":["b0"],"dir1":[0,-1,0],"count1":2,)"
              R"("spacing1":25})");
  f.push_back(R"({"id":"ph","type":"patternRect","body":0,"features":["h0"],"dir1":[0,1,0],"count1":3,)"
              R"("spacing1":)" +
              num(last_spacing) + "}");
  return f;
}

// The middle edit changes h11's cut, feature 25 of 50: 24 features come after it.

std::string reference_document(double middle_depth = 8, double last_spacing = 25) {
  const auto f = reference_features(middle_depth, last_spacing);
  std::string out = R"({"features":[)";
  for (std::size_t i = 0; i < f.size(); ++i) out += (i ? "," : "") + f[i];
  return out + "]}";
}

// False (and the benchmark skipped) when the rebuild failed or one of its features did.
bool check_reference(benchmark::State& state, const Result<std::string>& bundle) {
  if (!bundle) {
    state.SkipWithError(bundle.error().c_str());
    return false;
  }
  const std::size_t failed = bundle->find(R"("ok":false)");
  if (failed == std::string::npos) return true;
  state.SkipWithError(("a reference feature failed: " + bundle->substr(failed > 40 ? failed - 40 : 0, 160)).c_str());
  return false;
}

void BM_ReferencePartCold(benchmark::State& state) {
  const std::string text = reference_document();
  for (auto _ : state) {
    auto bundle = build_rebuild_bundle(text, nullptr);
    if (!check_reference(state, bundle)) break;
  }
  state.counters["features"] = static_cast<double>(reference_features(8, 25).size());
}

// The same rebuild through an empty cache each time: what keeping every state costs a rebuild.
void BM_ReferencePartKeepingStates(benchmark::State& state) {
  const std::string text = reference_document();
  for (auto _ : state) {
    RebuildCache cache(512.0 * 1024 * 1024);
    auto bundle = build_rebuild_bundle(text, &cache);
    if (!check_reference(state, bundle)) break;
    occt_clear_mesh_cache();
  }
}

// Each iteration edits one feature to a value not used before, as a dialog's live preview does, and rebuilds
// through a cache that holds the states of the unedited document.
void edit_through_cache(benchmark::State& state, bool last) {
  RebuildCache cache(512.0 * 1024 * 1024);
  occt_set_mesh_cache_limit(128.0 * 1024 * 1024);
  (void)build_rebuild_bundle(reference_document(), &cache);
  double step = 0;
  for (auto _ : state) {
    step += 1e-3;
    const std::string text = last ? reference_document(8, 25 + step) : reference_document(8 + step, 25);
    auto bundle = build_rebuild_bundle(text, &cache);
    if (!check_reference(state, bundle)) break;
  }
  const RebuildCacheStats s = cache.stats();
  state.counters["reused_per_rebuild"] =
      static_cast<double>(s.features_reused) / static_cast<double>(std::max<std::size_t>(s.hits, 1));
  state.counters["kept_states"] = static_cast<double>(s.states);
  state.counters["kept_MB"] = s.bytes / (1024.0 * 1024);
  occt_clear_mesh_cache();
}

// A part made by Mesh to Solid from a closed sphere of 4,976 triangles (n = 36 rings: 5,040), then a work point
// whose position each iteration edits: the mesh did not change, so the cache starts after its solid.
std::string mesh_part(double point) {
  const int n = 36, segs = 2 * n;
  std::string pos = "0,0,10", idx;
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < segs; ++j) {
      const double phi = std::numbers::pi * i / n, th = 2 * std::numbers::pi * j / segs;
      pos += "," + std::to_string(10 * std::sin(phi) * std::cos(th)) + "," +
             std::to_string(10 * std::sin(phi) * std::sin(th)) + "," + std::to_string(10 * std::cos(phi));
    }
  pos += ",0,0,-10";
  const int south = 1 + (n - 1) * segs;
  auto ring = [&](int i, int j) { return std::to_string(1 + (i - 1) * segs + (j % segs)); };
  auto tri = [&](const std::string& a, const std::string& b, const std::string& c) {
    idx += (idx.empty() ? "" : ",") + a + "," + b + "," + c;
  };
  for (int j = 0; j < segs; ++j) tri("0", ring(1, j), ring(1, j + 1));
  for (int i = 1; i < n - 1; ++i)
    for (int j = 0; j < segs; ++j) {
      tri(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
      tri(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
    }
  for (int j = 0; j < segs; ++j) tri(std::to_string(south), ring(n - 1, j + 1), ring(n - 1, j));
  return R"({"features":[{"id":"ms","type":"meshSolid","mesh":"m1"},{"id":"w1","type":"workPoint","p":[)" +
         std::to_string(point) + R"(,0,0]}],"meshes":[{"id":"m1","positions":[)" + pos + R"(],"indices":[)" + idx +
         "]}]}";
}

void BM_MeshPartCold(benchmark::State& state) {
  const std::string text = mesh_part(1);
  for (auto _ : state) {
    if (!build_rebuild_bundle(text, nullptr)) state.SkipWithError("rebuild failed");
    occt_clear_mesh_cache();
  }
}

void BM_MeshPartEditAfterTheMesh(benchmark::State& state) {
  RebuildCache cache(512.0 * 1024 * 1024);
  occt_set_mesh_cache_limit(128.0 * 1024 * 1024);
  (void)build_rebuild_bundle(mesh_part(1), &cache);
  double step = 1;
  for (auto _ : state) {
    step += 1e-3;
    if (!build_rebuild_bundle(mesh_part(step), &cache)) state.SkipWithError("rebuild failed");
  }
  state.counters["reused_per_rebuild"] = static_cast<double>(cache.stats().features_reused) /
                                         static_cast<double>(std::max<std::size_t>(cache.stats().hits, 1));
  occt_clear_mesh_cache();
}

void BM_ReferencePartEditLast(benchmark::State& state) { edit_through_cache(state, true); }
void BM_ReferencePartEditMiddle(benchmark::State& state) { edit_through_cache(state, false); }

BENCHMARK(BM_MeshPartCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshPartEditAfterTheMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencePartCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferencePartKeepingStates)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferencePartEditLast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferencePartEditMiddle)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hop to the kernel worker: the same rebuild in this process and through the worker, both in
// wall-clock time, since the worker's time is not this process's CPU time. Index 3 is an empty
// document, so its time is the hop alone (two frames, the worker's task and pool).
std::string empty_document() { return R"({"features":[]})"; }
std::string part_document(int64_t i) { return i == 3 ? empty_document() : kParts[i].document(); }
const char* part_name(int64_t i) { return i == 3 ? "empty" : kParts[i].name; }

KernelWorker& bench_worker() {
  static KernelWorker worker([] {
    KernelWorkerOptions o;
    o.time_limit = 0;
    return o;
  }());
  return worker;
}

void BM_RebuildInProcess(benchmark::State& state) {
  const std::string text = part_document(state.range(0));
  state.SetLabel(part_name(state.range(0)));
  for (auto _ : state) {
    auto bundle = build_rebuild_bundle(text);
    if (!bundle) state.SkipWithError(bundle.error().c_str());
    benchmark::DoNotOptimize(bundle);
  }
}

void BM_RebuildThroughWorker(benchmark::State& state) {
  const std::string args = R"({"doc":)" + json_quote(part_document(state.range(0))) + "}";
  state.SetLabel(part_name(state.range(0)));
  bench_worker().start();
  for (auto _ : state) {
    std::promise<Reply> answered;
    bench_worker().call("rebuild", args, [&](Reply r) { answered.set_value(std::move(r)); });
    Reply r = answered.get_future().get();
    if (r.kind != Reply::Kind::Bytes) state.SkipWithError(r.body.c_str());
    benchmark::DoNotOptimize(r);
  }
}

// A chamfer's share of a rebuild on a loft beside the same chamfer on a block of the loft's size: the block, the
// block chamfered on one bottom edge, the loft (a 42.74 x 32.62 rectangle to a smaller one 17.77 up) and the loft
// chamfered on the same edge, which touches two faces on either.
std::string chamfer_share_document(int64_t i) {
  const std::string base =
      R"({"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
      R"("geom":[],"regions":[{"loops":[[{"k":"line","a":[0,0],"b":[42.74,0]},)"
      R"({"k":"line","a":[42.74,0],"b":[42.74,32.62]},{"k":"line","a":[42.74,32.62],"b":[0,32.62]},)"
      R"({"k":"line","a":[0,32.62],"b":[0,0]}]]}]})";
  const std::string top =
      R"({"id":"s2","type":"sketch","plane":{"origin":[0,0,17.77],"xDir":[1,0,0],"normal":[0,0,1]},)"
      R"("geom":[],"regions":[{"loops":[[{"k":"line","a":[5.59,5.59],"b":[37.15,5.59]},)"
      R"({"k":"line","a":[37.15,5.59],"b":[37.15,27.03]},{"k":"line","a":[37.15,27.03],"b":[5.59,27.03]},)"
      R"({"k":"line","a":[5.59,27.03],"b":[5.59,5.59]}]]}]})";
  const std::string body =
      i < 2 ? R"({"id":"e","type":"extrude","sketch":"s1","distance":17.77})"
            : top + R"(,{"id":"e","type":"loft","sections":[{"sketch":"s1"},{"sketch":"s2"}],"ruled":false})";
  const std::string chamfer =
      R"(,{"id":"c","type":"chamfer","edges":[{"body":0,"p":[21.37,0,0],"d":[1,0,0]}],"distance":2.45})";
  return R"({"features":[)" + base + "," + body + (i % 2 == 1 ? chamfer : "") + "]}";
}

void BM_ChamferShare(benchmark::State& state) {
  static const char* const kLabels[] = {"block", "block chamfered", "loft", "loft chamfered"};
  const std::string text = chamfer_share_document(state.range(0));
  state.SetLabel(kLabels[state.range(0)]);
  for (auto _ : state) {
    auto bundle = build_rebuild_bundle(text, nullptr);
    if (!bundle) state.SkipWithError(bundle.error().c_str());
    benchmark::DoNotOptimize(bundle);
  }
}

BENCHMARK(BM_ChamferShare)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildInProcess)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildThroughWorker)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineOwnWork)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeRebuildBundle)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectKernelCallsWithMeshes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAndSummaryNoMeshes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectKernelCallsNoMeshes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

// The benchmark program is also the kernel worker that its worker benchmarks start.
int main(int argc, char** argv) {
  if (korvel::is_kernel_worker_invocation(argc, argv)) return korvel::run_kernel_worker(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
