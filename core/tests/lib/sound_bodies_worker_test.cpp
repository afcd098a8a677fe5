// Bodies that were wrong while their feature reported success, sent to the kernel worker as the page sends them:
// each now comes back with the volume its closed form gives, or its feature fails with a text that says what would
// have worked. Every reported solid is sound by OpenCASCADE's checker, and its display mesh encloses the volume the
// summary gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../kernel/mesh_blob.h"
#include "json.h"
#include "kernel/occt.h"
#include "kernel_worker.h"
#include "model/document.h"
#include "rebuild/rebuild.h"
#include "worker_call.h"

namespace korvel {
namespace {

constexpr double kPi = std::numbers::pi;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVEL_FIXTURES_DIR) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Reply call(KernelWorker& worker, const std::string& doc) {
  return testing::call_worker(worker, "rebuild", R"({"doc":)" + json_quote(doc) + "}");
}

std::uint32_t u32_at(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// What a bundle says: the failed features ("id: error"), and per body its summary volume and the volume its display
// mesh encloses.
struct Answer {
  std::vector<std::string> failed;
  std::vector<double> volumes, mesh_volumes;
};

Answer read_bundle(const std::string& bundle) {
  Answer out;
  const std::uint32_t header_length = u32_at(bundle, 0);
  auto header = json::parse_value(std::string_view(bundle).substr(4, header_length));
  EXPECT_TRUE(header.ok());
  if (!header.ok()) return out;
  for (const Value& s : json_member(*header, "features")->items)
    if (!json_member(s, "ok")->b) out.failed.push_back(json_member(s, "id")->s + ": " + json_member(s, "error")->s);
  for (const Value& b : json_member(*header, "bodies")->items)
    out.volumes.push_back(json_member(b, "volume")->number());
  std::size_t at = (4 + header_length + 3) / 4 * 4;
  const std::uint32_t bodies = u32_at(bundle, at);
  at += 4;
  for (std::uint32_t i = 0; i < bodies; ++i) {
    const std::uint32_t length = u32_at(bundle, at);
    at += 4;
    const std::vector<std::uint8_t> blob(bundle.begin() + static_cast<std::ptrdiff_t>(at),
                                         bundle.begin() + static_cast<std::ptrdiff_t>(at + length));
    out.mesh_volumes.push_back(length == 0 ? 0 : testing::enclosed_volume(testing::read_blob(blob)));
    at += length;
  }
  return out;
}

// The 40 x 30 x 20 box with its four upright edges rounded to r (0: sharp), shelled with its top open and a wall of
// t: outward (t < 0) the wall is the box grown by |t| everywhere but at the top, its joins rounded.
double open_box_wall(double r, double t) {
  const double area = 40 * 30 - (4 - kPi) * r * r, rim = 2 * (40 + 30) - 8 * r + 2 * kPi * r;
  if (t < 0) {
    const double w = -t;
    return 20 * (rim * w + kPi * w * w) + area * w + rim * kPi * w * w / 4 + 2 * kPi * w * w * w / 3;
  }
  const double inner = (40 - 2 * t) * (30 - 2 * t) - (4 - kPi) * (r - t) * (r - t);
  return 20 * area - (20 - t) * inner;
}

struct SoundCase {
  const char* file;
  std::string error;  // the shell's refusal; empty: it succeeds with `volume`
  double volume;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.file; }

class SoundBodiesInTheWorker : public ::testing::TestWithParam<SoundCase> {
 protected:
  static void SetUpTestSuite() {
    KernelWorkerOptions o;
    o.time_limit = 60;
    worker_ = new KernelWorker(o);
    worker_->start();
  }
  static void TearDownTestSuite() {
    delete worker_;
    worker_ = nullptr;
  }
  static KernelWorker* worker_;
};

KernelWorker* SoundBodiesInTheWorker::worker_ = nullptr;

TEST_P(SoundBodiesInTheWorker, ComeBackRightOrRefused) {
  const SoundCase& c = GetParam();
  const std::string doc = fixture("rebuild/" + std::string(c.file));
  const Reply r = call(*worker_, doc);
  ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  const Answer got = read_bundle(r.body);
  ASSERT_EQ(got.volumes.size(), 1u);
  if (!c.error.empty()) {
    EXPECT_EQ(got.failed, std::vector<std::string>{"sh: " + c.error});
  } else {
    EXPECT_TRUE(got.failed.empty()) << got.failed.front();
    EXPECT_NEAR(got.volumes[0], c.volume, 1e-6 * c.volume);
  }
  // One truth: the mesh the page shows and exports encloses what the summary says.
  EXPECT_NEAR(got.mesh_volumes[0], got.volumes[0], 2e-3 * got.volumes[0]);

  // The same document here, for OpenCASCADE's checker to look at each body.
  auto parsed = document_from_json(doc);
  ASSERT_TRUE(parsed.ok());
  const RebuildOutput out = rebuild_document(*parsed);
  for (const ShapeHandle& body : out.bodies) {
    EXPECT_EQ(occt_count_solids(body.raw()), 1);
    EXPECT_EQ(occt_check_valid(body.raw()), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoundBodiesInTheWorker,
    ::testing::Values(
        // Just under the radius the offset left a body of 11,210 mm³ (right: 14,570) or cut it down to a fifth.
        SoundCase{"shell_rounded_box_wall_just_under_the_radius.json",
                  "shell failed - a wall of 4.9998 mm does not fit inside a rounded face of radius 5 mm (use a wall "
                  "thinner than 4.994 mm)",
                  0},
        SoundCase{"shell_rounded_box_r10_wall_just_under_the_radius.json",
                  "shell failed - a wall of 9.9998 mm does not fit inside a rounded face of radius 10 mm (use a wall "
                  "thinner than 9.994 mm)",
                  0},
        // The summary said 6,133.56 mm³ where the body's own mesh enclosed 6,278.9.
        SoundCase{"shell_rod_wall_just_under_the_radius.json",
                  "shell failed - a wall of 9.9998 mm does not fit inside a rounded face of radius 10 mm (use a wall "
                  "thinner than 9.996 mm)",
                  0},
        // Outward walls came back inside out: -10,080 mm³, and -17,179.7 for the rounded box.
        SoundCase{"shell_box_outer_wall.json", "", open_box_wall(0, -6)},
        SoundCase{"shell_rounded_box_outer_wall.json", "", open_box_wall(5, -6)}),
    [](const auto& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

// The offset builder gathers the shell's faces by their addresses: five fresh workers gave five different bundles
// for this part (its faces in other orders, the volume's last digit). A fresh worker each time, as after a restart.
TEST(SoundBodiesInFreshWorkers, AShelledPartIsTheSameBundleInEveryWorker) {
  const std::string doc = fixture("rebuild/shell_l_part_far_end.json");
  std::set<std::string> bundles;
  for (int i = 0; i < 5; ++i) {
    KernelWorker worker(KernelWorkerOptions{});
    const Reply r = call(worker, doc);
    ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
    EXPECT_TRUE(read_bundle(r.body).failed.empty());
    bundles.insert(r.body);
  }
  EXPECT_EQ(bundles.size(), 1u) << "five fresh workers gave " << bundles.size() << " bundles";
}

// The front end's default drafts hold a circular pattern of a part that an earlier pattern had already made
// six-fold about the same axis: the copies lie on one another, and their union ran for minutes, so whether the
// pattern failed depended on the machine's speed. It is refused before any boolean now.
TEST(CoincidentCopiesInTheWorker, TheDefaultDraftsPatternIsRefusedWhateverTheMachine) {
  KernelWorker worker(KernelWorkerOptions{});
  const Reply r = call(worker, fixture("documents/frontend/default-drafts.kernel.json"));
  ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  const Answer got = read_bundle(r.body);
  const std::string refused =
      "in-patternCirc: the pattern's copies lie on one another: 909 of their curved faces lie on faces of the body "
      "(of 806 faces), too much to join in reasonable time - change the angle or the spacing, or pattern features in "
      "place of the whole body";
  EXPECT_NE(std::find(got.failed.begin(), got.failed.end(), refused), got.failed.end())
      << ::testing::PrintToString(got.failed);
  for (const std::string& f : got.failed) EXPECT_EQ(f.find("time limit"), std::string::npos) << f;
}

}  // namespace
}  // namespace korvel
