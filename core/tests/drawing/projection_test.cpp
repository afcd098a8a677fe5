// Drawing views of whole documents: the view frame, hidden lines, section outlines, per-view
// errors, the command's rejections, handle release and the JSON answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "block_documents.h"
#include "common/json/json_text.h"
#include "drawing/projection.h"
#include "kernel/occt.h"
#include "projected_lines.h"
#include "tasks.h"

namespace korvel {
namespace {

using testing::Block;
using testing::document;
using testing::num;

const Block kBlock{0, 0, 100, 50, 0, 20, {}};
const Block kHoled{0, 0, 100, 50, 0, 20, {{50, 25, 10}}};

const ViewReq kFront{{0, 0, 1}, {1, 0, 0}, std::nullopt};
const ViewReq kTop{{0, 1, 0}, {1, 0, 0}, std::nullopt};

ViewReq section(const ViewReq& v, Vec3 origin) { return ViewReq{v.dir, v.x, SectionReq{origin}}; }

// ---- reading the views ----

using testing::length_of_kind;
using testing::vertical_run;

testing::Extent extent(const ViewLines& v, std::initializer_list<int> kinds) { return testing::extent(v.lines, kinds); }
double length_of_kind(const ViewLines& v, int kind) { return length_of_kind(v.lines, kind); }
double vertical_run(const ViewLines& v, int kind, double x) { return vertical_run(v.lines, kind, x); }

std::vector<ViewLines> project(const std::string& doc, const std::vector<ViewReq>& views) {
  auto r = project_views_body(doc, views);
  if (!r.ok()) {
    ADD_FAILURE() << r.error();
    return {};
  }
  return std::move(*r);
}

class ProjectViews : public ::testing::Test {
 protected:
  void SetUp() override { before_ = occt_registry_count(); }
  void TearDown() override { EXPECT_EQ(occt_registry_count(), before_) << "a shape handle was not released"; }

 private:
  int before_ = 0;
};

TEST_F(ProjectViews, FrontViewOfABlockSpansItsWidthAndHeight) {
  auto views = project(document({kBlock}), {kFront});
  ASSERT_EQ(views.size(), 1u);
  EXPECT_FALSE(views[0].error.has_value());
  testing::Extent e = extent(views[0], {0});
  EXPECT_NEAR(e.x0, 0, 1e-4);
  EXPECT_NEAR(e.x1, 100, 1e-4);
  EXPECT_NEAR(e.y0, 0, 1e-4);
  EXPECT_NEAR(e.y1, 50, 1e-4);
  EXPECT_NEAR(length_of_kind(views[0], 0), 300, 1e-3) << "the outline, drawn once";
}

TEST_F(ProjectViews, HoleIsHiddenFromTheSideAndRoundFromTheFront) {
  auto views = project(document({kHoled}), {kTop, kFront});
  ASSERT_EQ(views.size(), 2u);
  // From above the top view's y is -z: the hole's walls are hidden lines 20 long at x = 40 and 60.
  EXPECT_NEAR(vertical_run(views[0], 3, 40), 20, 1e-3);
  EXPECT_NEAR(vertical_run(views[0], 3, 60), 20, 1e-3);
  EXPECT_NEAR(vertical_run(views[0], 0, 40), 0, 1e-9);
  // From the front the hole is its circle, drawn within the chord tolerance.
  EXPECT_NEAR(length_of_kind(views[1], 0), 300 + 2 * M_PI * 10, 0.1);
}

TEST_F(ProjectViews, SectionShowsTheCutHalfAndOutlinesTheCutFace) {
  // Cut across the hole at z = 10, seen from the front: the cut face is the plate with its hole.
  auto views = project(document({kHoled}), {section(kFront, {0, 0, 10}), section(kTop, {0, 25, 0})});
  ASSERT_EQ(views.size(), 2u);
  const ViewLines& across = views[0];
  EXPECT_FALSE(across.error.has_value());
  EXPECT_NEAR(length_of_kind(across, 4), 300 + 2 * M_PI * 10, 0.1);
  testing::Extent cut = extent(across, {4});
  EXPECT_NEAR(cut.x0, 0, 1e-4);
  EXPECT_NEAR(cut.x1, 100, 1e-4);
  EXPECT_NEAR(cut.y1, 50, 1e-4);
  // Cut along the hole's axis at y = 25, seen from above: the two halves of the cut face, each a
  // 40 x 20 rectangle, and the hole's walls in the kept half are now visible edges, not hidden.
  const ViewLines& along = views[1];
  EXPECT_NEAR(length_of_kind(along, 4), 2 * (2 * 40 + 2 * 20), 1e-3);
  EXPECT_NEAR(vertical_run(along, 4, 40), 20, 1e-3);
  EXPECT_NEAR(vertical_run(along, 0, 40), 20, 1e-3);
  EXPECT_NEAR(vertical_run(along, 3, 40), 0, 1e-9);
}

TEST_F(ProjectViews, SectionPlaneOutsideThePartGivesTheWholePartAndNoOutline) {
  // In front of the part (z = 30, the viewer's side): nothing is removed and nothing is cut.
  auto views = project(document({kHoled}), {section(kFront, {0, 0, 30}), kFront});
  ASSERT_EQ(views.size(), 2u);
  EXPECT_FALSE(views[0].error.has_value());
  EXPECT_NEAR(length_of_kind(views[0], 4), 0, 1e-9);
  EXPECT_NEAR(length_of_kind(views[0], 0), length_of_kind(views[1], 0), 1e-3);
  EXPECT_NEAR(length_of_kind(views[0], 3), length_of_kind(views[1], 3), 1e-3);
}

TEST_F(ProjectViews, ViewWithoutAFrameFailsAloneAndTheOthersAreDrawn) {
  const ViewReq parallel{{0, 0, 1}, {0, 0, 1}, std::nullopt};
  const ViewReq zero{{0, 0, 0}, {1, 0, 0}, std::nullopt};
  auto views = project(document({kBlock}), {kTop, parallel, kFront, section(zero, {0, 0, 10})});
  ASSERT_EQ(views.size(), 4u);
  for (int i : {1, 3}) {
    ASSERT_TRUE(views[i].error.has_value()) << i;
    EXPECT_FALSE(views[i].error->empty()) << i;
    EXPECT_TRUE(views[i].lines.empty()) << i;
  }
  for (int i : {0, 2}) {
    EXPECT_FALSE(views[i].error.has_value()) << i;
    EXPECT_NEAR(length_of_kind(views[i], 0), i == 0 ? 240 : 300, 1e-3) << i;
  }
}

TEST_F(ProjectViews, BodiesAreProjectedTogetherSoOneHidesTheOther) {
  // A second block in front of the first covers its left edge from y = 10 to 40.
  Block front_block{-10, 10, 20, 40, 30, 10, {}};
  auto views = project(document({kBlock, front_block}), {kFront});
  ASSERT_EQ(views.size(), 1u);
  // Along x = 0: the covered 30 of the first block's near edge is hidden, as is its far edge (50)
  // straight behind it; the uncovered ends of the near edge stay visible.
  EXPECT_NEAR(vertical_run(views[0], 3, 0), 30 + 50, 1e-3);
  EXPECT_NEAR(vertical_run(views[0], 0, 0), 20, 1e-3);
}

TEST_F(ProjectViews, WholeRequestRejections) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"features\":[}", "document error: "},
      {"{}", "document error: missing field `features`"},
      {R"({"features":[]})", "the model has no bodies"},
      // Every feature fails: a cut with nothing to cut leaves no body.
      {document({Block{0, 0, 10, 10, 0, 5, {}, "cut"}}), "the model has no bodies"},
  };
  for (const auto& [doc, prefix] : cases) {
    auto r = project_views_body(doc, std::vector<ViewReq>{kFront});
    ASSERT_FALSE(r.ok()) << doc;
    EXPECT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
  }
  auto none = project_views_body(document({kBlock}), {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(ProjectViews, CommandAnswersJsonWithNullErrorsAndShortestNumbers) {
  auto answer = project_views_task(
      document({kBlock}),
      R"([{"dir":[0,0,1],"x":[1,0,0]},[[0,0,1],[0,0,1]],{"dir":[0,0,1],"x":[1,0,0],"section":null}])");
  ASSERT_TRUE(answer.ok()) << answer.error();
  const std::string& s = *answer;
  EXPECT_EQ(s.rfind(R"([{"lines":[[0,[[)", 0), 0u) << s.substr(0, 40);
  // after each drawn view's lines its error, then what each line was drawn from (the block's sketch curves have
  // no ids, so its names hold places in a list and say so after them); a failed view has neither lines nor names
  EXPECT_NE(s.find(R"(]]]],"error":null,"names":[[")"), std::string::npos);
  EXPECT_NE(s.find(R"(]]},{"lines":[],"error":")"), std::string::npos);
  EXPECT_TRUE(s.ends_with(R"(]]}])")) << s.substr(s.size() - 20);
  EXPECT_NE(s.find("[100.0,50.0]"), std::string::npos) << "coordinates in shortest round-trip form";
  EXPECT_EQ(s.find("e+"), std::string::npos);
  EXPECT_EQ(s.find("nan"), std::string::npos);
  EXPECT_EQ(s.find(", "), std::string::npos) << "compact";
}

TEST_F(ProjectViews, UnreadableViewsRejectTheCommandWithTheReadersText) {
  const std::pair<const char*, const char*> cases[] = {
      {R"([{"x":[1,0,0]}])", "invalid args `views` for command `project_views`: missing field `dir` at line 1 column"},
      {R"([[[0,0,1]]])",
       "invalid args `views` for command `project_views`: invalid length 1, expected struct ViewReq with 3 elements"},
      {R"([{"dir":[0,0,1],"x":[1,0,0],"section":{}}])",
       "invalid args `views` for command `project_views`: missing field `origin`"},
  };
  for (const auto& [views, prefix] : cases) {
    auto r = project_views_task(document({kBlock}), views);
    ASSERT_FALSE(r.ok()) << views;
    EXPECT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
  }
}

TEST(ViewLinesJson, WritesFloatsShortestAndEscapesErrors) {
  std::vector<ViewLines> views(2);
  views[0].lines.push_back({1, {{0.1f, 100.0f}, {-2.5f, 1e-7f}}});
  views[0].lines.push_back({kSectionBoundary, {{3.0f, 4.0f}, {5.0f, 6.0f}}});
  views[1].error = "bad \"dir\"\n";
  EXPECT_EQ(view_lines_json(views),
            R"([{"lines":[[1,[[0.1,100.0],[-2.5,1e-7]]],[4,[[3.0,4.0],[5.0,6.0]]]],"error":null},)"
            R"({"lines":[],"error":"bad \"dir\"\n"}])");
  EXPECT_EQ(view_lines_json({}), "[]");
}

TEST(ViewLinesJson, LeavesOutPointsThatAreNotNumbers) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<ViewLines> views(1);
  views[0].lines.push_back({0, {{inf, 0.0f}, {1.0f, 2.0f}}});                // one point left: dropped
  views[0].lines.push_back({3, {{0.0f, 0.0f}, {nan, 1.0f}, {2.0f, 2.0f}}});  // the middle point dropped
  views[0].lines.push_back({0, {{0.0f, -inf}}});
  EXPECT_EQ(view_lines_json(views), R"([{"lines":[[3,[[0.0,0.0],[2.0,2.0]]]],"error":null}])");
}

TEST_F(ProjectViews, ConcurrentProjectionsGiveTheSameLines) {
  const std::string doc = document({kHoled});
  const std::string first = view_lines_json(project(doc, {kTop, section(kFront, {0, 0, 10})}));
  std::vector<std::string> answers(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < answers.size(); ++i)
    threads.emplace_back([&, i] { answers[i] = view_lines_json(project(doc, {kTop, section(kFront, {0, 0, 10})})); });
  for (std::thread& t : threads) t.join();
  for (const std::string& a : answers) EXPECT_EQ(a, first);
}

}  // namespace
}  // namespace korvel
