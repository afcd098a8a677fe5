// The cage rules: cleaning, the faults a document can carry, when the cage is subdivided, and the poles.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "cages.h"
#include "form/form_cage.h"

namespace korvel {
namespace {

using testing::Cage;

// Most tests here go through this one call. It hands back the Result unopened, so the fault tests
// can read the error text and the others the patches.
Result<FormPatches> patches_of(const Cage& c) { return form_cage_patches(c.verts, c.faces, c.creases); }

// The bound is absolute, 1e-12 on each coordinate, which suits the cages here, a few units in
// size.
void expect_near(const Vec3& got, const Vec3& want, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << what << " coordinate " << k;
}

// The weights sum to one: s runs from a to b, t from a to d, and c is reached at s = t = 1. The
// corners must therefore be passed in the order the face runs round them.
Vec3 mix(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, double s, double t) {
  Vec3 out;
  for (int k = 0; k < 3; ++k)
    out[k] = (1 - s) * (1 - t) * a[k] + s * (1 - t) * b[k] + s * t * c[k] + (1 - s) * t * d[k];
  return out;
}

// A bicubic patch that reproduces a bilinear one has its poles evenly spaced, so pole (i, j),
// stored at 4 * i + j, is the quad's point at (i/3, j/3). P(1,0) is a third of the way from vertex
// 0 to vertex 1, (1, 1/6, 0), and P(3,3), at index 15, is vertex 2.
TEST(FormCage, SingleQuadIsItsBilinearPatch) {
  Cage c;
  c.verts = {{0, 0, 0}, {3, 0.5, 0}, {3.5, 2.5, 0}, {-0.5, 3, 0}};
  c.faces = {{0, 1, 2, 3}};
  auto form = patches_of(c);
  ASSERT_TRUE(form) << form.error();
  EXPECT_EQ(form->level, 0);
  ASSERT_EQ(form->patches.size(), 1u);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      expect_near(form->patches[0][4 * i + j], mix(c.verts[0], c.verts[1], c.verts[2], c.verts[3], i / 3.0, j / 3.0),
                  ("P(" + std::to_string(i) + "," + std::to_string(j) + ")").c_str());
}

struct LevelCase {
  const char* name;
  Cage cage;
  int level;
  std::size_t patches;
};

class SubdivisionLevel : public ::testing::TestWithParam<LevelCase> {};

// A cage that needs subdividing gets two steps and any other gets none, so no case expects level
// 1. Each step splits a quad into four: the box goes from 6 faces to 24 to 96. Patches can only be
// made from quads, so every face of the final cage must have four corners, at level 0 too.
TEST_P(SubdivisionLevel, IsTwoStepsForTrianglesAndIrregularCorners) {
  auto form = patches_of(GetParam().cage);
  ASSERT_TRUE(form) << form.error();
  EXPECT_EQ(form->level, GetParam().level);
  EXPECT_EQ(form->patches.size(), GetParam().patches);
  for (const auto& f : form->cage.faces) EXPECT_EQ(f.size(), 4u);
}

// The 2 x 1 plane has 3 x 2 vertices, numbered 0 to 5, so the pushed point is vertex 6. The
// triangle runs along the plane's edge between 0 and 1, which makes it a neighbour of the first
// quad and not a loose piece.
Cage with_triangle() {
  Cage c = testing::plane_cage(2, 1);
  c.verts.push_back({1, -1, 0});
  c.faces.push_back({0, 6, 1});
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cages, SubdivisionLevel,
    ::testing::Values(LevelCase{"plane", testing::plane_cage(4, 4), 0, 16},
                      LevelCase{"box", testing::box_cage(), 2, 96},
                      LevelCase{"torus", testing::torus_cage(4, 4), 0, 16},
                      LevelCase{"fan", testing::fan_cage(), 2, 80},
                      // two quads and a triangle: 2 x 4 + 3 quads after one step, times four after the second
                      LevelCase{"triangle", with_triangle(), 2, 44}),
    [](const auto& info) { return std::string(info.param.name); });

// The seven vertices are the three corners, one point for each edge and one for the face. The face
// point is expected last, at the mean of the corners.
TEST(FormCage, OneStepTurnsATriangleIntoThreeQuads) {
  FormCage c;
  c.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  c.faces = {{0, 1, 2}};
  auto once = form_subdivide_once(c);
  ASSERT_TRUE(once) << once.error();
  EXPECT_EQ(once->faces.size(), 3u);
  EXPECT_EQ(once->verts.size(), 3u + 3u + 1u);
  expect_near(once->verts.back(), {1.0 / 3, 1.0 / 3, 0}, "face point");
}

// Cleaning drops a corner equal to the one before it, and the last corner counts as standing
// before the first. In [0, 0, 1, 3, 2, 0] both the second and the last 0 go.
TEST(FormCage, FacesAreCleanedBeforeUse) {
  Cage c = testing::plane_cage(1, 1);
  c.verts.push_back({0.5, -1, 0});
  // Copied after the extra vertex is added, so the two cages differ in their faces alone and the
  // results can be compared exactly.
  const Cage plain = c;
  c.faces.push_back({1, 2, 2, 1});       // two corners left: dropped
  c.faces.front() = {0, 0, 1, 3, 2, 0};  // cleans to [0, 1, 3, 2]
  auto cleaned = patches_of(c), want = patches_of(plain);
  ASSERT_TRUE(cleaned) << cleaned.error();
  ASSERT_TRUE(want) << want.error();
  EXPECT_EQ(cleaned->cage.faces, want->cage.faces);
  EXPECT_EQ(cleaned->patches, want->patches);
}

struct FaultCase {
  const char* name;
  Cage cage;
  const char* text;
};

class CageFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CageFault, FailsWithItsPlainText) {
  auto form = patches_of(GetParam().cage);
  ASSERT_FALSE(form);
  EXPECT_EQ(form.error(), GetParam().text);
}

// The x coordinate is the vertex number, so the points are finite and distinct: (0,0,0), (1,1,1),
// (2,1,0), (3,0,1). Whatever fault is reported must then come from the faces.
Cage cage_with(std::vector<std::vector<Index>> faces, std::size_t nverts = 4) {
  Cage c;
  for (std::size_t i = 0; i < nverts; ++i) c.verts.push_back({double(i), double(i * i % 3), double(i % 2)});
  c.faces = std::move(faces);
  return c;
}

// Vertex 2 is a corner of the plane's single face. The bad value has to sit on a used vertex,
// since an unused one is let through.
Cage bad_point(double x) {
  Cage c = testing::plane_cage(1, 1);
  c.verts[2][1] = x;
  return c;
}

// Indices are checked before faces are cleaned: [3, 4] has too few corners to be kept, yet its
// missing vertex 4 is still reported. The huge index is the largest 64-bit unsigned value, where
// adding one would wrap to zero. An edge counts its faces whichever way they run along it, so [1,
// 0, 3] adds to the edge of [0, 1, 2].
INSTANTIATE_TEST_SUITE_P(
    Documents, CageFault,
    ::testing::Values(
        FaultCase{"index_past_the_end", cage_with({{0, 1, 4}}), "form face uses a missing vertex"},
        FaultCase{"missing_vertex_in_a_dropped_face", cage_with({{0, 1, 2}, {3, 4}}),
                  "form face uses a missing vertex"},
        FaultCase{"huge_index", cage_with({{0, 1, 18446744073709551615ull}}), "form face uses a missing vertex"},
        FaultCase{"no_faces", cage_with({}), "form has no faces"},
        FaultCase{"every_face_dropped", cage_with({{1, 2, 2, 1}, {3, 3, 3}}), "form has no faces"},
        FaultCase{"three_faces_on_an_edge", cage_with({{0, 1, 2}, {1, 0, 3}, {0, 1, 3}}, 4),
                  "form has an edge shared by more than two faces"},
        FaultCase{"three_quads_on_an_edge", cage_with({{0, 1, 2, 3}, {1, 0, 4, 5}, {0, 1, 6, 7}}, 8),
                  "form has an edge shared by more than two faces"},
        FaultCase{"infinite_coordinate", bad_point(INFINITY), "form vertex is not a finite point within reach"},
        FaultCase{"not_a_number", bad_point(NAN), "form vertex is not a finite point within reach"},
        FaultCase{"beyond_reach", bad_point(1e300), "form vertex is not a finite point within reach"}),
    [](const auto& info) { return std::string(info.param.name); });

// A NaN is unequal even to itself, so the comparison of patches would fail if the extra vertex
// reached any pole. The vertex stays in the cage, which leaves the numbers of the others as they
// were.
TEST(FormCage, UnusedFarVertexIsKeptAndChangesNothing) {
  Cage c = testing::plane_cage(2, 2), far = c;
  far.verts.push_back({NAN, 1e300, 0});
  auto a = patches_of(c), b = patches_of(far);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->patches, b->patches);
  EXPECT_EQ(b->cage.verts.size(), c.verts.size() + 1);
}

// The three pairs are two vertices with no edge between them, one vertex paired with itself, and a
// number past the last vertex. Unlike a face, a crease naming a missing vertex is ignored and is
// no error.
TEST(FormCage, CreaseOnAPairThatIsNoEdgeChangesNothing) {
  Cage c = testing::box_cage(), odd = c;
  odd.creases = {{0, 6}, {2, 2}, {1, 99}};
  auto a = patches_of(c), b = patches_of(odd);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->patches, b->patches);
}

// Vertex (i, j) of the torus is number 4 * i + j, so the ring j = 0 is 0, 4, ..., 20 and closes
// from 20 back to 0. Odd i store their pair backwards, [8, 4] for i = 1, to show that a crease has
// no direction.
TEST(FormCage, CreaseLoopMakesCurveVerticesOnTheCreaseSpline) {
  Cage c = testing::torus_cage(6, 4);
  // The outer ring j = 0, in either order of each pair.
  for (Index i = 0; i < 6; ++i)
    c.creases.push_back(i % 2 ? IndexPair{((i + 1) % 6) * 4, i * 4} : IndexPair{i * 4, ((i + 1) % 6) * 4});
  auto form = patches_of(c);
  ASSERT_TRUE(form) << form.error();
  ASSERT_EQ(form->level, 0) << "a crease loop on a regular cage keeps it regular";
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t v = 4 * i;
    EXPECT_EQ(form->topo.classes[v], VertexClass::curve);
    const Vec3 &a = c.verts[4 * ((i + 5) % 6)], &p = c.verts[v], &b = c.verts[4 * ((i + 1) % 6)];
    // The point of a uniform cubic B-spline at a control point, with weights 1, 4, 1 over 6. Only
    // neighbours along the crease count: for i = 0 they are vertices 20 and 4.
    const Vec3 want{(a[0] + 4 * p[0] + b[0]) / 6, (a[1] + 4 * p[1] + b[1]) / 6, (a[2] + 4 * p[2] + b[2]) / 6};
    // Face (i, 0) has v at its first corner: P(0, 0).
    expect_near(form->patches[i * 4][0], want, "corner pole on the crease");
  }
}

TEST(FormCage, NeighbouringPatchesShareTheirBorderPoles) {
  for (const Cage& c : {testing::box_cage(), testing::fan_cage(), testing::creased_box_cage()}) {
    auto form = patches_of(c);
    ASSERT_TRUE(form) << form.error();
    // Each directed side's border poles, keyed by its end vertices, must be met in reverse by the other face.
    std::map<std::pair<std::size_t, std::size_t>, std::array<Vec3, 4>> sides;
    // Pole indices along each side, in the direction the face runs: corners 0, 12, 15, 3, each
    // side starting where the one before it ended.
    static const int kSide[4][4] = {{0, 4, 8, 12}, {12, 13, 14, 15}, {15, 11, 7, 3}, {3, 2, 1, 0}};
    for (std::size_t fi = 0; fi < form->patches.size(); ++fi) {
      const auto& f = form->cage.faces[fi];
      for (int s = 0; s < 4; ++s) {
        std::array<Vec3, 4> poles;
        for (int k = 0; k < 4; ++k) poles[k] = form->patches[fi][kSide[s][k]];
        sides[{f[s], f[(s + 1) % 4]}] = poles;
      }
    }
    // Counted so that the test cannot pass by finding no shared side at all. Each shared side is
    // met twice, once from either face.
    int shared = 0;
    for (const auto& [key, poles] : sides) {
      auto other = sides.find({key.second, key.first});
      // A side without its reverse lies on the open border of the cage.
      if (other == sides.end()) continue;
      ++shared;
      // Compared exactly, without a tolerance, and reversed because the two faces run along their
      // common edge in opposite directions.
      for (int k = 0; k < 4; ++k) EXPECT_EQ(poles[k], other->second[3 - k]);
    }
    EXPECT_GT(shared, 0);
  }
}

}  // namespace
}  // namespace korvel
