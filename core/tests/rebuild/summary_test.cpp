// The summary's member order and omission, and the bundle framing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rebuild/bundle.h"
#include "rebuild/summary.h"

namespace korvel {
namespace {

// Pins the output of write_summary character for character, so member order, number format,
// escaping and the choice between null and omission are all fixed here. The bundle tests then
// check the binary frame around such a summary: begin_bundle writes the header's length, the
// header, its padding and the body count, and append_body_record adds length-prefixed records to
// the same string. read_u32 decodes those integers at offsets worked out by hand, so a shift of
// one byte in the layout fails the tests. The 27 bytes of the empty summary are the header length
// that the empty bundle expects.
TEST(Summary, EmptyRebuildIs27Bytes) {
  auto s = write_summary({}, {}, std::nullopt);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, R"({"features":[],"bodies":[]})");
  EXPECT_EQ(s->size(), 27u);
}

TEST(Summary, StatusMembersInOrderAndLeftOutWhenAbsent) {
  FeatureStatus suppressed{"s1", true, {}, {}, {}, {}, {}};
  FeatureStatus failed{"e1", false, std::string("sketch not found"), {}, {}, {}, {}};
  FeatureStatus moved{"sk", true, {}, Vec3{0, 0, 12}, Vec3{1, 2, 12}, {}, {}};
  RefGeometry plane_ref = RefPlane{{5, 5, 10}, {0, 0, 1}};
  // An empty entry inside refs is written as null, unlike an empty member, which is dropped, so
  // the entries after it keep their positions.
  FeatureStatus refs{"wp", false, std::string("x"), {}, {}, std::vector<RefEntry>{plane_ref, std::nullopt}, {}};
  FeatureStatus warned{"ms", true, {}, {}, {}, {}, std::string("converted the first of 12 separate pieces")};
  // The picks carry 1 and 3 as their own "i", so a reader can't take it from the place in the
  // list. The second has no direction and loses "d" altogether.
  FeatureStatus picks{"f",
                      true,
                      {},
                      {},
                      {},
                      {},
                      {},
                      std::vector<ResolvedPick>{{1, {20, 0, 20}, Vec3{1, 0, 0}, "<e1:end|e1:side:c\"1\">"},
                                                {3, {5, 5, 20}, std::nullopt, "e1:end"}}};
  auto s = write_summary({suppressed, failed, moved, refs, warned, picks}, {}, std::nullopt);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(
      *s,
      R"({"features":[{"id":"s1","ok":true},{"id":"e1","ok":false,"error":"sketch not found"},)"
      R"({"id":"sk","ok":true,"planeOrigin":[0.0,0.0,12.0],"attachPoint":[1.0,2.0,12.0]},)"
      R"({"id":"wp","ok":false,"error":"x","refs":[[3.0,5.0,5.0,10.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],null]},)"
      R"({"id":"ms","ok":true,"warning":"converted the first of 12 separate pieces"},)"
      R"({"id":"f","ok":true,"picks":[{"i":1,"p":[20.0,0.0,20.0],"d":[1.0,0.0,0.0],"name":"<e1:end|e1:side:c\"1\">"},)"
      R"({"i":3,"p":[5.0,5.0,20.0],"name":"e1:end"}]}],)"
      R"("bodies":[]})");
}

TEST(Summary, BodyInfoAndFlatPatternLast) {
  // JSON has no NaN, so each such component becomes null and "cog" keeps its three places.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  BodyInfo solid{1000, 600, {5, 5, 5}, {0, 0, 0, 10, 10, 10}, false, "e1"};
  BodyInfo sheet{0, 100, {nan, nan, nan}, {0, 0, 0, 10, 10, 0}, true, "e1#2"};
  // 0.1f must come out as 0.1; widened to double before printing it would read
  // 0.10000000149011612.
  FlatPattern flat{{{{0.f, 0.f}, {0.1f, 20.f}}}, {BendLine{{0, 5}, {10, 5}, 90, 1, false}}, 2};
  auto s = write_summary({}, {solid, sheet}, flat);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, R"({"features":[],"bodies":[{"volume":1000.0,"area":600.0,"cog":[5.0,5.0,5.0],)"
                R"("bbox":[0.0,0.0,0.0,10.0,10.0,10.0],"surface":false,"key":"e1"},)"
                R"({"volume":0.0,"area":100.0,"cog":[null,null,null],"bbox":[0.0,0.0,0.0,10.0,10.0,0.0],)"
                R"("surface":true,"key":"e1#2"}],"flat":{"outline":[[[0.0,0.0],[0.1,20.0]]],)"
                R"("bends":[{"a":[0.0,5.0],"b":[10.0,5.0],"angle":90.0,"radius":1.0,"up":false}],"thickness":2.0}})");
}

// The names a drawing's dimensions on a flat view follow: per line [edge, start, end] (null for none, an ordinal
// count where one holds a place in a list), null for a line without any; a bend's with the bend.
TEST(Summary, FlatPatternLinesCarryTheirNames) {
  // The name entries run parallel to the three outline lines, so the empty third entry must still
  // yield a null. In the second only the first of three flags is set, which adds the single
  // trailing 1.
  FlatPattern flat{{{{0.f, 0.f}, {10.f, 0.f}}, {{10.f, 0.f}, {10.f, 5.f}}, {{0.f, 5.f}, {10.f, 5.f}}},
                   {BendLine{{5, 0}, {5, 5}, 90, 1, true, {"fl:bend:line", "<a|b>", "<c|d>"}}},
                   2,
                   {{"f1:face:side:c\"1\"", "<x|y>", ""}, {"f1:face:side:l0s1", "", "", true, false, false}, {}}};
  auto s = write_summary({}, {}, flat);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, R"({"features":[],"bodies":[],"flat":{"outline":[[[0.0,0.0],[10.0,0.0]],[[10.0,0.0],[10.0,5.0]],)"
                R"([[0.0,5.0],[10.0,5.0]]],"names":[["f1:face:side:c\"1\"","<x|y>",null],)"
                R"(["f1:face:side:l0s1",null,null,1],null],"bends":[{"a":[5.0,0.0],"b":[5.0,5.0],"angle":90.0,)"
                R"("radius":1.0,"up":true,"names":["fl:bend:line","<a|b>","<c|d>"]}],"thickness":2.0}})");
}

TEST(Summary, FlatPatternThatFailedSaysWhyInsteadOfAFlat) {
  auto s = write_summary({}, {}, std::nullopt, std::string("empty \"sheet\""));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, R"({"features":[],"bodies":[],"flatError":"empty \"sheet\""})");
}

// Least significant byte first. The cast to unsigned char comes before widening because a signed
// char of 0x80 or more would fill the upper bits with ones. The caller must make sure that four
// bytes exist at the offset.
uint32_t read_u32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

TEST(Bundle, EmptyDocumentIs36Bytes) {
  const std::string header = R"({"features":[],"bodies":[]})";
  const std::string b = begin_bundle(header, 0);
  // 4 for the length, 27 of header, 1 space and 4 for the count. The length excludes the space.
  ASSERT_EQ(b.size(), 36u);
  EXPECT_EQ(read_u32(b, 0), 27u);
  EXPECT_EQ(b.substr(4, 27), header);
  EXPECT_EQ(b[31], ' ');
  EXPECT_EQ(read_u32(b, 32), 0u);
}

TEST(Bundle, PaddingDependsOnHeaderLength) {
  for (size_t len = 1; len <= 8; ++len) {
    const std::string b = begin_bundle(std::string(len, 'x'), 0);
    // The outer modulo turns a pad of 4 into 0: a length of 4 ends at 8 and needs none, while a
    // length of 1 ends at 5 and needs 3.
    const size_t pad = (4 - (4 + len) % 4) % 4;
    ASSERT_EQ(b.size(), 4 + len + pad + 4) << len;
    EXPECT_EQ(read_u32(b, 0), len);
    EXPECT_EQ(b.substr(4 + len, pad), std::string(pad, ' '));
  }
}

TEST(Bundle, FailedMeshIsZeroLengthFollowedDirectlyByNext) {
  // "{}" ends at 6 and is padded to 8, so the count sits at 8 and the first record's length at 12.
  std::string b = begin_bundle("{}", 3);
  append_body_record(b, "KRM1aaaa");
  append_body_record(b, "");
  append_body_record(b, "KRM1bb");
  ASSERT_EQ(read_u32(b, 8), 3u);
  EXPECT_EQ(read_u32(b, 12), 8u);
  EXPECT_EQ(b.substr(16, 8), "KRM1aaaa");
  EXPECT_EQ(read_u32(b, 24), 0u);
  EXPECT_EQ(read_u32(b, 28), 6u);
  // Reading to the end of the string also shows that nothing pads the last record, though its 6
  // bytes are no multiple of 4.
  EXPECT_EQ(b.substr(32), "KRM1bb");
}

}  // namespace
}  // namespace korvel
