// The rebuild command's bundle end to end, the display deflection and the body-list measures.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "fixture.h"
#include "kernel/occt.h"
#include "rebuild/apply.h"
#include "rebuild/rebuild.h"

namespace korvel {
namespace {

// Takes the rebuild command's answer apart byte by byte, and checks the lengths derived from the
// size of the bodies. The bundle is a little-endian 32-bit header length, the JSON header, spaces
// up to a multiple of four, a mesh count, then each mesh behind its own length. Each part's offset
// follows from the one before, so the tests walk it in that order. Several compare handle or
// registry counts before and after, to notice a rebuild that keeps a shape.
uint32_t u32_at(const std::string& b, size_t at) {
  uint32_t v = 0;
  // Without the unsigned cast, a byte of 0x80 or more could turn negative where char is signed and
  // fill the upper bits.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}

// A cube of edge `size` standing on the origin, as a kernel document.
std::string cube_document(double size) {
  const std::string s = std::to_string(size);
  auto line = [](const std::string& a, const std::string& b) {
    return R"({"k":"line","a":)" + a + R"(,"b":)" + b + "}";
  };
  const std::string p0 = "[0,0]", p1 = "[" + s + ",0]", p2 = "[" + s + "," + s + "]", p3 = "[0," + s + "]";
  return R"({"features":[{"id":"s","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
         R"("regions":[{"loops":[[)" +
         line(p0, p1) + "," + line(p1, p2) + "," + line(p2, p3) + "," + line(p3, p0) +
         R"(]]}]},{"id":"e","type":"extrude","sketch":"s","distance":)" + s + "}]}";
}

TEST(RebuildCommand, EmptyDocumentAnswers36Bytes) {
  auto b = build_rebuild_bundle(read_fixture("empty.json"));
  ASSERT_TRUE(b.ok()) << b.error();
  // 4 bytes of length, 27 of header, 1 space to reach 32, and 4 for a mesh count of zero.
  ASSERT_EQ(b->size(), 36u);
  EXPECT_EQ(u32_at(*b, 0), 27u);
  EXPECT_EQ(b->substr(4, 27), R"({"features":[],"bodies":[]})");
  EXPECT_EQ((*b)[31], ' ');
  EXPECT_EQ(u32_at(*b, 32), 0u);
}

TEST(RebuildCommand, UndecodableDocumentIsRejectedWithPosition) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\"features\":[}", "document error: "},
      {"{}", "document error: missing field `features`"},
      {"{\"features\":[{\"id\":\"a\",\"type\":\"nope\"}]}", "document error: "},
  };
  for (const auto& [text, prefix] : cases) {
    auto b = build_rebuild_bundle(text);
    ASSERT_FALSE(b.ok()) << text;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(b.error().rfind(prefix, 0), 0u) << b.error();
    EXPECT_NE(b.error().find(" at line 1 column "), std::string::npos) << b.error();
  }
}

TEST(RebuildCommand, BundleCarriesHeaderThenOneMeshPerBodyInBodyOrder) {
  const int before = live_handles();
  auto b = build_rebuild_bundle(read_fixture("join_apart_adds_body.json"));
  ASSERT_TRUE(b.ok()) << b.error();
  // The bundle is plain bytes, so the bodies meshed for it must be released by the time it is
  // returned.
  EXPECT_EQ(live_handles(), before);
  const uint32_t h = u32_at(*b, 0);
  const std::string header = b->substr(4, h);
  EXPECT_EQ(header.rfind(R"({"features":[{"id":"s1","ok":true},)", 0), 0u) << header;
  EXPECT_NE(header.find(R"("key":"e1"},{"volume":)"), std::string::npos) << header;
  EXPECT_NE(header.find(R"("surface":false,"key":"j1"}]})"), std::string::npos) << header;
  // The header's length leaves the padding out, so the spaces are stepped over separately.
  size_t at = 4 + h;
  while (at % 4) EXPECT_EQ((*b)[at++], ' ');
  ASSERT_EQ(u32_at(*b, at), 2u);
  at += 4;
  for (int body = 0; body < 2; ++body) {
    const uint32_t len = u32_at(*b, at);
    ASSERT_GT(len, 8u);
    EXPECT_EQ(b->substr(at + 4, 4), "KRM1");
    // The stored length does not count its own four bytes.
    at += 4 + len;
  }
  EXPECT_EQ(at, b->size());
}

TEST(RebuildCommand, FailedFeaturesTravelInStatusesNotAsRejection) {
  const int before = live_handles();
  auto b = build_rebuild_bundle(read_fixture("cut_in_empty_part.json"));
  // The feature fails but the command succeeds: the error text travels in that feature's status.
  ASSERT_TRUE(b.ok());
  EXPECT_NE(b->find(R"({"id":"h1","ok":false,"error":"nothing to cut - create a body first"})"), std::string::npos);
  EXPECT_EQ(live_handles(), before);
}

// The header as the page reads it: moved sketches carry both points, refs entries hold 14 numbers or null, and a
// work feature's references found on an edge or a face the names of those elements.
TEST(RebuildCommand, HeaderCarriesMovedPlanesAndReferenceEntries) {
  // Wants a decimal point even in whole numbers, as in 12.0. The patterns write an entry of 14 as
  // its first number and {13} more, each with its comma.
  const std::string number = R"(-?[0-9]+\.[0-9]+(e-?[0-9]+)?)";
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"attach_face_moved.json",
       {R"(\{"id":"sa","ok":true,"planeOrigin":\[0\.0,0\.0,12\.0\],"attachPoint":\[)" + number + "," + number +
            R"(,12\.0\]\})",
        R"(\{"id":"e2","ok":true\})"}},
      {"refs_after_change.json",
       {R"(\{"id":"wp","ok":true,"refs":\[\[3\.0(,)" + number +
            R"(){13}\],null\],)"
            R"("picks":\[\{"i":0,"p":\[5\.0,5\.0,12\.0\],"name":"e1:end","body":0,"bodyKey":"e1"\}\]\})",
        R"("refs":\[\[1\.0(,)" + number + R"(){13}\],null,\[5\.0(,)" + number +
            R"(){13}\],null,null,null\],)"
            R"("picks":\[\{"i":0,"p":\[)" +
            number + "," + number +
            R"(,12\.0\],"name":"<e1:end\|e1:side:r0l0s0>","body":0,"bodyKey":"e1"\},)"
            R"(\{"i":2,"p":\[10\.0,10\.0,12\.0\],"name":"<e1:end\|e1:side:r0l0s1\|e1:side:r0l0s2>","body":0,"bodyKey":"e1"\}\]\})",
        R"(\{"id":"wb","ok":true\})",
        R"(\{"id":"sk","ok":true,"refs":\[\[5\.0(,)" + number +
            R"(){13}\],null\],)"
            R"("picks":\[\{"i":0,"p":\[10\.0,10\.0,12\.0\],"name":"<e1:end\|e1:side:r0l0s1\|e1:side:r0l0s2>",)"
            R"("body":0,"bodyKey":"e1"\}\]\})"}},
  };
  for (const auto& [file, patterns] : cases) {
    const int before = live_handles();
    auto b = build_rebuild_bundle(read_fixture(file));
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(live_handles(), before);
    // Leaves out the mesh bytes, so the patterns search the JSON text alone.
    const std::string header = b->substr(4, u32_at(*b, 0));
    for (const auto& p : patterns)
      EXPECT_TRUE(std::regex_search(header, std::regex(p))) << file << "\n" << p << "\n" << header;
  }
}

// Between the bounds the deflection is 0.0006 of the box diagonal, about 0.0104 for a cube of 10.
// A cube of 1 would get 0.00104 and is raised to 0.002; one of 1000 would get 1.04 and is held at
// 0.5. The last box has a diagonal of 500000, and its 5 is 0.00001 of that.
TEST(DisplayDeflection, ScalesWithThePartAndStaysInBounds) {
  const std::pair<std::optional<std::array<double, 6>>, double> cases[] = {
      {std::nullopt, 0.06},
      {std::array<double, 6>{0, 0, 0, 10, 10, 10}, 0.0006 * std::sqrt(300.0)},
      {std::array<double, 6>{0, 0, 0, 1, 1, 1}, 0.002},
      {std::array<double, 6>{0, 0, 0, 1000, 1000, 1000}, 0.5},
      // Past 50 m the share of the diagonal takes over again, so a huge part meshes in bounded time.
      {std::array<double, 6>{0, 0, 0, 3e5, 0, 4e5}, 5},
  };
  for (const auto& [box, want] : cases) EXPECT_NEAR(display_deflection(box), want, 1e-12);
}

struct MeasureCase {
  double cube;  // 0: no body
  double diagonal, through, search;
};

// The through length is 1000 plus twice the diagonal. The search distance is 0.3 of the diagonal
// but at least 5: a cube of 1 would give 0.52, while one of 10 gives 5.196, just over the floor.
// With no body the diagonal counts as 100, hence 1200 and 30.
TEST(BodyMeasures, DiagonalThroughLengthAndSearchDistance) {
  const MeasureCase cases[] = {
      {0, 100, 1200, 30},
      {1, std::sqrt(3.0), 1000 + 2 * std::sqrt(3.0), 5},
      {10, std::sqrt(300.0), 1000 + 2 * std::sqrt(300.0), 0.3 * std::sqrt(300.0)},
      {100, std::sqrt(30000.0), 1000 + 2 * std::sqrt(30000.0), 0.3 * std::sqrt(30000.0)},
  };
  const int before = occt_registry_count();
  for (const auto& c : cases) {
    auto doc = document_from_json(c.cube > 0 ? cube_document(c.cube) : read_fixture("empty.json"));
    ASSERT_TRUE(doc.ok()) << doc.error();
    RebuildOutput out = rebuild_document(*doc);
    EXPECT_NEAR(bodies_box_diagonal(out.bodies), c.diagonal, 1e-6) << c.cube;
    EXPECT_NEAR(through_length(out.bodies), c.through, 1e-6) << c.cube;
    EXPECT_NEAR(reference_search_distance(out.bodies), c.search, 1e-6) << c.cube;
  }
  // Each pass's output goes out of scope before the next one, so its shapes must have left the
  // registry by now.
  EXPECT_EQ(occt_registry_count(), before);
}

}  // namespace
}  // namespace korvel
