// The freeform builder where it grows with the cage: forms from open sheets of 200, 2,048 and 20,000
// triangles and the form panel's largest box (64 faces a side, 24,576 quads), each as the builder alone
// and as the whole rebuild a user waits for (document text to bundle: body, properties, display meshes),
// beside the 200-hole plate's whole rebuild in the same run, the yardstick the goals are set in.
#include <benchmark/benchmark.h>

#include <string>

#include "form_cages.h"
#include "occt/bindings.h"

namespace korvel::bench {
namespace {

// The plate: 400 x 200 x 10, its 200 holes of radius 3 cut 20 mm apart by a second sketch's extrusion.
std::string plate_document() {
  std::string holes;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 10; ++j)
      holes += (holes.empty() ? "" : ",") + std::string(R"({"loops":[[{"k":"circle","c":[)") +
               std::to_string(10 + 20 * i) + "," + std::to_string(-(10 + 20 * j)) + R"(],"r":3}]]})";
  return std::string(
             R"({"features":[)"
             R"({"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
             R"("regions":[{"loops":[[{"k":"line","a":[0,0],"b":[400,0]},{"k":"line","a":[400,0],"b":[400,200]},)"
             R"({"k":"line","a":[400,200],"b":[0,200]},{"k":"line","a":[0,200],"b":[0,0]}]]}]},)"
             R"({"id":"e1","type":"extrude","sketch":"s1","distance":10},)"
             R"({"id":"s2","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,-1]},)"
             R"("regions":[)") +
         holes + R"(]},{"id":"h1","type":"extrude","sketch":"s2","distance":10,"operation":"cut"}]})";
}

// Sheets of 2n^2 triangles: n = 10, 32 and 100.
void BM_FormSheet_Builder(benchmark::State& state) {
  time_build_form(state, triangle_sheet(static_cast<int>(state.range(0))));
}
void BM_FormSheet_Rebuild(benchmark::State& state) {
  time_whole_rebuild(state, form_document(triangle_sheet(static_cast<int>(state.range(0)))));
}
void BM_FormBox_Builder(benchmark::State& state) {
  time_build_form(state, box_primitive(static_cast<int>(state.range(0))));
}
void BM_FormBox_Rebuild(benchmark::State& state) {
  time_whole_rebuild(state, form_document(box_primitive(static_cast<int>(state.range(0)))));
}
void BM_PlateRebuild(benchmark::State& state) { time_whole_rebuild(state, plate_document()); }
// The form arm's validity check alone, on the body built once beforehand.
void time_check(benchmark::State& state, const Input& in) {
  auto body = build_form(in.verts, in.faces, {});
  if (!body) {
    state.SkipWithError(body.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto valid = is_valid_shape(*body);
    if (!valid || !*valid) state.SkipWithError("the form body is not valid");
  }
}
void BM_FormSheet_Check(benchmark::State& state) {
  time_check(state, triangle_sheet(static_cast<int>(state.range(0))));
}
void BM_FormBox_Check(benchmark::State& state) { time_check(state, box_primitive(static_cast<int>(state.range(0)))); }

BENCHMARK(BM_PlateRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormSheet_Builder)->Arg(10)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormSheet_Rebuild)->Arg(10)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormBox_Builder)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormBox_Rebuild)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormSheet_Check)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormBox_Check)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvel::bench

// The allocator set up as in the kernel worker.
int main(int argc, char** argv) { return korvel::bench::run_as_kernel_worker(argc, argv); }
