// The core's side of the bindings: segment encoding, the hidden-line reader and buffer ownership.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/occt.h"
#include "kernel_test.h"
#include "occt/bindings.h"
#include "occt/kernel_buffer.h"
#include "test_shapes.h"

namespace korvel::testing {
namespace {

// Each case pairs a segment with the values encode_segment must append for it and the points
// segment_points must return. The encoding is a kind number, the count n of the values that
// follow, then those values: the line from (1, 2) to (3, 4) gives 0, 4, 1, 2, 3, 4.
struct EncodeCase {
  const char* name;
  Seg seg;
  std::vector<double> buffer;
  std::vector<Vec2> points;
};

class SegmentEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(SegmentEncoding, BufferAndDefiningPoints) {
  std::vector<double> buf{99};  // appends after what is there
  encode_segment(GetParam().seg, buf);
  std::vector<double> expected{99};
  expected.insert(expected.end(), GetParam().buffer.begin(), GetParam().buffer.end());
  EXPECT_EQ(buf, expected);
  // The 99 already in the buffer sits at index 0, so the kind is at 1 and n at 2, which leaves
  // size minus 3 values after it. For the line that is 7 - 3 = 4.
  EXPECT_EQ(buf[2], static_cast<double>(buf.size() - 3)) << "n counts exactly the values that follow";
  EXPECT_EQ(segment_points(GetParam().seg), GetParam().points);
}

// The arc's two results differ in order: the buffer keeps the order of the struct's fields, while
// the defining points put the third field, (0, 1), between the other two. A circle and an ellipse
// give their centre alone, as their radii and angle are not points.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SegmentEncoding,
    ::testing::Values(
        EncodeCase{"line", seg::Line{{1, 2}, {3, 4}}, {0, 4, 1, 2, 3, 4}, {{1, 2}, {3, 4}}},
        EncodeCase{"arc", seg::Arc{{1, 0}, {-1, 0}, {0, 1}}, {1, 6, 1, 0, -1, 0, 0, 1}, {{1, 0}, {0, 1}, {-1, 0}}},
        EncodeCase{"circle", seg::Circle{{5, 6}, 2}, {2, 3, 5, 6, 2}, {{5, 6}}},
        EncodeCase{"ellipse", seg::Ellipse{{5, 6}, 4, 2, 0.5}, {3, 5, 5, 6, 4, 2, 0.5}, {{5, 6}}},
        EncodeCase{"spline", seg::Spline{{{0, 0}, {1, 1}, {2, 0}}}, {4, 6, 0, 0, 1, 1, 2, 0}, {{0, 0}, {1, 1}, {2, 0}}},
        EncodeCase{"bezier",
                   seg::Bezier{{{0, 0}, {1, 1}, {2, 1}, {3, 0}}},
                   {5, 8, 0, 0, 1, 1, 2, 1, 3, 0},
                   {{0, 0}, {1, 1}, {2, 1}, {3, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lays the words out in the machine's own byte order. The guard keeps memcpy from being handed the
// null pointer an empty vector may return, which is undefined even for zero bytes.
std::vector<std::uint8_t> hidden_line_bytes(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> b(words.size() * 4);
  if (!b.empty()) std::memcpy(b.data(), words.data(), b.size());
  return b;
}

// Copies the bit pattern instead of converting the value: a plain cast would turn 1.5 into the
// integer 1.
std::uint32_t f32_bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST(HiddenLineReader, ReadsPolylinesInBufferOrder) {
  // The first word counts the polylines; each one then has its kind, its point count and two
  // floats per point. Here kind 3 has one point and kind 0 has two.
  auto bytes = hidden_line_bytes(
      {2, 3, 1, f32_bits(1.5f), f32_bits(-2), 0, 2, f32_bits(0), f32_bits(0), f32_bits(4), f32_bits(5)});
  auto lines = read_hidden_lines(bytes.data(), bytes.size());
  ASSERT_TRUE(lines.ok()) << lines.error();
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].kind, 3);
  ASSERT_EQ((*lines)[0].points.size(), 1u);
  EXPECT_EQ((*lines)[0].points[0][0], 1.5f);
  EXPECT_EQ((*lines)[0].points[0][1], -2.0f);
  EXPECT_EQ((*lines)[1].kind, 0);
  EXPECT_EQ((*lines)[1].points.size(), 2u);
  EXPECT_EQ((*lines)[1].points[1][1], 5.0f);
}

TEST(HiddenLineReader, NeverReadsPastTheBuffer) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> words;
    bool ok;
  };
  // A count of zero still takes one word, so {0} reads as an empty list while a buffer without any
  // bytes fails. In "points past the end" two points need four floats and only two are there.
  const Case cases[] = {
      {"no polylines", {0}, true},
      {"empty buffer", {}, false},
      {"count without polylines", {1}, false},
      {"kind without point count", {1, 0}, false},
      {"points past the end", {1, 0, 2, f32_bits(1), f32_bits(2)}, false},
      {"huge point count", {1, 0, 0xFFFFFFFF, 0, 0}, false},
      {"huge polyline count", {0xFFFFFFFF, 0, 0}, false},
  };
  for (const Case& c : cases) {
    auto bytes = hidden_line_bytes(c.words);
    auto r = read_hidden_lines(bytes.data(), bytes.size());
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_TRUE(r->empty()) << c.name;
    } else {
      EXPECT_EQ(r.error(), "hidden-line buffer is shorter than its counts") << c.name;
    }
  }
}

// A text as the named buffer holds it: its byte count, then its bytes.
void put_text(std::vector<std::uint8_t>& bytes, const std::string& text) {
  // The count is four bytes with no terminator or padding after the text, so "<a|b>" takes nine
  // bytes and what follows it may start off a word boundary.
  const auto n = static_cast<std::uint32_t>(text.size());
  const auto* count = reinterpret_cast<const std::uint8_t*>(&n);
  bytes.insert(bytes.end(), count, count + 4);
  bytes.insert(bytes.end(), text.begin(), text.end());
}

TEST(HiddenLineReader, ReadsWhereEachLineWasDrawnFromAndNeverPastTheBuffer) {
  // one line of two points, from body 1: edge "<a|b>", a corner at its first point only
  auto bytes = hidden_line_bytes({1, 0, 2, f32_bits(0), f32_bits(0), f32_bits(1), f32_bits(0), 1});
  for (const char* t : {"<a|b>", "<a|b|c>", ""}) put_text(bytes, t);
  auto named = read_named_hidden_lines(bytes.data(), bytes.size());
  ASSERT_TRUE(named.ok()) << named.error();
  ASSERT_EQ(named->lines.size(), 1u);
  ASSERT_EQ(named->names.size(), 1u);
  EXPECT_EQ(named->names[0].body, 1);
  EXPECT_EQ(named->names[0].edge, "<a|b>");
  EXPECT_EQ(named->names[0].start, "<a|b|c>");
  EXPECT_EQ(named->names[0].end, "");
  // The buffer is 32 bytes of words and 9 + 11 + 4 bytes of text, 56 in all. Every shorter length
  // must fail, down to none; losing one byte already breaks the count of the last, empty text.
  for (std::size_t cut = 1; cut <= bytes.size(); ++cut) {
    auto r = read_named_hidden_lines(bytes.data(), bytes.size() - cut);
    ASSERT_FALSE(r.ok()) << cut;
    EXPECT_EQ(r.error(), "hidden-line buffer is shorter than its counts");
  }
  // a byte count far past the end
  auto lying = hidden_line_bytes({1, 0, 2, 0, 0, 0, 0, 0, 0xFFFFFFF0});
  // The text count starts at byte 32, so its text would start at 36. Added to that in 32 bits,
  // 0xFFFFFFF0 wraps round to 20, which looks like a place inside the buffer.
  EXPECT_FALSE(read_named_hidden_lines(lying.data(), lying.size()).ok());
}

TEST_F(KernelTest, HiddenLinesOfAReleasedHandleFailWithoutABuffer) {
  ShapeHandle cube = box(0, 0, 0, 1, 1, 1);
  // The number is read before the reset, since afterwards the handle no longer holds it.
  int gone = cube.raw();
  cube.reset();
  std::uint8_t* out = reinterpret_cast<std::uint8_t*>(&gone);  // must be cleared, not left dangling
  std::size_t len = 7;
  const double d[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  EXPECT_EQ(occt_hidden_lines(gone, d, x, 0.1, &out, &len), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(len, 0u);
}

TEST_F(KernelTest, OneOrCompoundHandsBackALoneShapeItself) {
  std::vector<ShapeHandle> one;
  one.push_back(box(0, 0, 0, 1, 1, 1));
  // Taken before the move, which empties the vector's claim on the shape.
  const std::uint32_t id = one.front().id();
  const ShapeHandle taken = take(one_or_compound(std::move(one)));
  EXPECT_EQ(taken.id(), id) << "one shape is passed on, not wrapped in a compound";

  const std::vector<ShapeHandle> borrowed = [] {
    std::vector<ShapeHandle> v;
    v.push_back(box(0, 0, 0, 2, 1, 1));
    return v;
  }();
  // The vector is const and passed without a move, so its handle cannot be taken from it and the
  // result needs a shape of its own.
  const ShapeHandle copy = take(one_or_compound(borrowed));
  EXPECT_NE(copy.id(), borrowed.front().id()) << "a borrowed shape is copied, so both owners release once";
  EXPECT_NEAR(volume(copy), 2.0, 1e-9);
}

TEST_F(KernelTest, OneOrCompoundJoinsSeveralShapesAndReleasesThoseItTook) {
  const int before = occt_registry_count();
  std::vector<ShapeHandle> two;
  two.push_back(box(0, 0, 0, 1, 1, 1));
  two.push_back(box(5, 0, 0, 1, 1, 2));
  const ShapeHandle both = take(one_or_compound(std::move(two)));
  // Two boxes were registered; the compound adds one entry and the release of both boxes removes
  // two, which leaves one more than before.
  EXPECT_EQ(occt_registry_count(), before + 1) << "the taken shapes are released once the compound is made";
  EXPECT_EQ(take(count_solids(both)), 2);
  EXPECT_NEAR(volume(both), 3.0, 1e-9);

  const ShapeHandle none = take(one_or_compound(std::vector<ShapeHandle>{}));
  EXPECT_EQ(take(count_solids(none)), 0) << "no shapes give an empty compound";
}

TEST_F(KernelTest, CountSolidsAndDistanceOfAReleasedHandleFailWithTheKernelText) {
  ShapeHandle cube = box(0, 0, 0, 1, 1, 1);
  ShapeHandle other = box(3, 0, 0, 1, 1, 1);
  // The first cube ends at x = 1 and the other starts at x = 3, hence a gap of 2.
  EXPECT_NEAR(take(shape_distance(cube, other)), 2.0, 1e-9);
  ShapeHandle gone = box(0, 0, 0, 1, 1, 1);
  const std::uint32_t id = gone.id();
  gone.reset();
  // This handle holds a number whose shape is already gone. It must be detached before it goes out
  // of scope, or its destructor would release that number a second time.
  ShapeHandle stale(id);
  const auto solids = count_solids(stale);
  ASSERT_FALSE(solids.ok());
  EXPECT_EQ(solids.error(), "invalid shape handle");
  EXPECT_FALSE(shape_distance(cube, stale).ok());
  (void)stale.detach();  // already released
}

TEST(KernelBufferOwnership, FreesOnceAndMovesOwnership) {
  auto* raw = static_cast<std::uint8_t*>(std::malloc(3));
  raw[0] = 1, raw[1] = 2, raw[2] = 3;
  // The buffer takes over the block here, so the test must not free it itself.
  KernelBuffer a(raw, 3);
  KernelBuffer b = std::move(a);
  // The moved-from buffer has to be empty, or both destructors would free the same block.
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.copy(), (std::vector<std::uint8_t>{1, 2, 3}));
  b.reset();
  EXPECT_EQ(b.data(), nullptr);
  b.reset();  // a second reset frees nothing
  EXPECT_TRUE(KernelBuffer().copy().empty());
}

}  // namespace
}  // namespace korvel::testing
