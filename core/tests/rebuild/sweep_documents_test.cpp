// Documents with sweeps, pipes, coils, ribs, embosses, patches, stitches and threads, rebuilt whole; every
// solid they make is also written to STEP and read back valid by the import path.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc_case.h"
#include "occt/exchange.h"
#include "temp_dir.h"

namespace korvel {
namespace {

constexpr double pi = std::numbers::pi;

void step_round_trip(const RebuildOutput& out) {
  testing::TempDir dir;
  for (size_t i = 0; i < out.bodies.size(); ++i) {
    if (out.infos[i].surface) continue;
    const std::string path = dir.file("body" + std::to_string(i) + ".step");
    std::span<const ShapeHandle> one(&out.bodies[i], 1);
    auto written = write_step_iges(one, {out.infos[i].key}, {}, "Part", false, path);
    ASSERT_TRUE(written.ok()) << written.error();
    auto read = read_step(path);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(shape_is_valid(*read)) << out.infos[i].key;
    EXPECT_EQ(occt_count_solids(read->raw()), occt_count_solids(out.bodies[i].raw())) << out.infos[i].key;
    double props[5] = {};
    ASSERT_EQ(occt_mass_properties(read->raw(), props), 1);
    expect_close(props[0], out.infos[i].volume, "volume read back", 1e-3);
  }
}

class SweepDocuments : public ::testing::TestWithParam<DocCase> {};

TEST_P(SweepDocuments, RebuildToExpectedBodiesThatSurviveASTEPRoundTrip) {
  check_document(GetParam(), step_round_trip);
}

// The part of a thread's cutting triangle inside the threaded surface, swept round its centroid.
double thread_groove(double r, double pitch, double turns) {
  const double h = 0.6134 * pitch;
  const double w = h * std::tan(pi / 6) + 0.02 * pitch;
  return w * h * h / (h + 0.05 * pitch) * 2 * pi * (r - h / 3) * turns;
}

const double shaft = pi * 25 * 20;

INSTANTIATE_TEST_SUITE_P(
    Table, SweepDocuments,
    ::testing::Values(DocCase{"thread_modeled_shaft.json",
                              {{"s1", ""}, {"e1", ""}, {"t1", ""}},
                              {{"e1", shaft - thread_groove(5, 1, 10), false, -1, {{0, 20}}, 1, 2e-3}}},
                      DocCase{"thread_refusals.json",
                              {{"s1", ""},
                               {"e1", ""},
                               {"t1", ""},
                               {"t2", "thread body missing"},
                               {"t3", "thread pitch must be positive"},
                               {"t4", "the thread could not be cut into the body"}},
                              {{"e1", shaft, false, -1, {{0, 20}}, 1}}}),
    [](const ::testing::TestParamInfo<DocCase>& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace korvel
