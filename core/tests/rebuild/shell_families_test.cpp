// A seeded table of shells of revolved bottles with necks, lofted solids, boxes opened at a fillet's face and edges
// chamfered or rounded where they meet the open face, each held against OpenCASCADE's own thick solid of the same
// body (the arc join, then the intersection join): where that one is sound ours is built and equal to it, and where
// none is sound ours is refused or a sound solid measured as it exports.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/measure/measures.h"
#include "occt_shapes.h"
#include "shell_walls.h"

namespace korvel {
namespace {

using Point = std::array<double, 3>;

const double kDiagonal = std::cos(std::numbers::pi / 4);

struct FamilyShell {
  std::string label;
  std::vector<std::string> body;  // the features that make the body
  std::vector<Point> open;        // points on the faces the shell opens
  double wall;
};

std::string sketch_on(const std::string& id, const Point& origin, const Point& normal, const std::string& loops,
                      const std::string& geom = "") {
  return R"({"id":")" + id + R"(","type":"sketch","plane":{"origin":)" + vec_text(origin[0], origin[1], origin[2]) +
         R"(,"xDir":[1,0,0],"normal":)" + vec_text(normal[0], normal[1], normal[2]) + R"(},"geom":[)" + geom +
         R"(],"regions":[{"loops":[)" + loops + "]}]}";
}

std::string polyline_loop(const std::vector<std::array<double, 2>>& pts) {
  std::string loop = "[";
  for (size_t i = 0; i < pts.size(); ++i) {
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % pts.size()];
    loop += std::string(i ? "," : "") + R"({"k":"line","a":[)" + num_text(a[0]) + "," + num_text(a[1]) + R"(],"b":[)" +
            num_text(b[0]) + "," + num_text(b[1]) + "]}";
  }
  return loop + "]";
}

std::string edge_picks(const std::vector<Point>& at) {
  std::string s;
  for (size_t i = 0; i < at.size(); ++i)
    s += std::string(i ? "," : "") + R"({"body":0,"p":)" + vec_text(at[i][0], at[i][1], at[i][2]) + "}";
  return s;
}

std::string dressup(const std::string& id, const char* kind, const std::vector<Point>& at, double size) {
  return R"({"id":")" + id + R"(","type":")" + kind + R"(","edges":[)" + edge_picks(at) + "]," +
         (std::string(kind) == "fillet" ? R"("radius":)" : R"("distance":)") + num_text(size) + "}";
}

class Families {
 public:
  explicit Families(unsigned seed) : rng_(seed) {}

  FamilyShell next(int n) {
    switch (n % 4) {
      case 0:
        return bottle();
      case 1:
        return vase();
      case 2:
        return open_fillet();
      default:
        return dressed_rim();
    }
  }

 private:
  double u(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
  bool coin() { return u(0, 1) < 0.5; }

  static std::string label(const char* kind, double wall, const std::string& more = "") {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s wall %.4g%s", kind, wall, more.c_str());
    return buf;
  }

  // A body of radius r, a shoulder rounded outside and in, a neck with its outer top edge chamfered, sometimes
  // blind holes in the base; opened at the neck.
  FamilyShell bottle() {
    const double r = u(18, 32), h = u(35, 70), neck = u(7, 12), tall = u(10, 22);
    const double round = u(2, std::min(7.0, (r - neck) / 2 - 0.5)), chamfer = u(0.4, 1.5);
    const double wall = u(0.5, std::min(3.2, neck / 2.5));
    std::vector<std::string> f = {
        sketch_on("s1", {0, 0, 0}, {0, -1, 0},
                  polyline_loop({{0, 0}, {r, 0}, {r, h}, {neck, h}, {neck, h + tall}, {0, h + tall}}),
                  R"({"id":"ax","k":"line","a":[0,0],"b":[0,)" + num_text(h + tall) + "]}"),
        R"({"id":"rv","type":"revolve","sketch":"s1","axis":"ax","angle":360})",
        dressup("f1", "fillet", {{r * kDiagonal, r * kDiagonal, h}}, round),
        dressup("f2", "fillet", {{neck * kDiagonal, neck * kDiagonal, h}}, round),
        dressup("c1", "chamfer", {{neck * kDiagonal, neck * kDiagonal, h + tall}}, chamfer)};
    const bool holes = coin();
    if (holes) {
      const double at = 0.5 * (neck + r);
      f.push_back(
          R"({"id":"h1","type":"hole","body":0,"positions":[)" + vec_text(at, 0, 0) + "," + vec_text(-at, 0, 0) +
          R"(],"normal":[0,0,-1],"diameter":3,"depth":5,"through":false,"holeType":"simple","drillPoint":false})");
    }
    return {label("bottle", wall, holes ? " holes" : ""), f, {{0, 0, h + tall}}, wall};
  }

  // Two to five circles lofted smoothly, opened at the top; walls inwards and outwards.
  FamilyShell vase() {
    const int count = 2 + static_cast<int>(u(0, 4) * 0.999);
    std::vector<std::string> f;
    std::string sections;
    double z = 0;
    for (int i = 0; i < count; ++i) {
      if (i > 0) z += u(15, 35);
      const std::string id = "s" + std::to_string(i + 1);
      f.push_back(sketch_on(id, {0, 0, z}, {0, 0, 1}, R"([{"k":"circle","c":[0,0],"r":)" + num_text(u(10, 30)) + "}]"));
      sections += std::string(i ? "," : "") + R"({"sketch":")" + id + R"("})";
    }
    f.push_back(R"({"id":"lo","type":"loft","sections":[)" + sections + R"(],"ruled":false})");
    const double wall = coin() || coin() ? u(0.3, 3) : -u(0.3, 2);
    return {label("vase", wall, " of " + std::to_string(count)), f, {{0, 0, z}}, wall};
  }

  // A box with one top edge rounded, opened at the top and at the round's face; walls up to past the round.
  FamilyShell open_fillet() {
    const double a = u(25, 60), b = u(20, 45), c = u(10, 30), r = u(2, std::min(b, c) / 3);
    const double wall = u(0.3, std::min(b, c) / 4);
    const Point on_round{a / 2, b - r + r * kDiagonal, c - r + r * kDiagonal};
    return {label("open fillet face", wall),
            {box_features(a, b, c), dressup("f1", "fillet", {{a / 2, b, c}}, r)},
            {{a / 2, b / 3, c}, on_round},
            wall};
  }

  // A box whose top edges are chamfered or rounded where they meet the open top.
  FamilyShell dressed_rim() {
    const double a = u(25, 60), b = u(20, 45), c = u(10, 30), size = u(0.4, 3);
    const int edges = 1 + static_cast<int>(u(0, 4) * 0.999);
    const std::vector<Point> rim = {{a / 2, 0, c}, {a, b / 2, c}, {a / 2, b, c}, {0, b / 2, c}};
    const bool round = coin();
    const double wall = u(0.3, std::min(b, c) / 4);
    return {label(round ? "rounded rim" : "chamfered rim", wall, " edges " + std::to_string(edges)),
            {box_features(a, b, c),
             dressup("d1", round ? "fillet" : "chamfer", std::vector<Point>(rim.begin(), rim.begin() + edges), size)},
            {{a / 2, b / 2, c}},
            wall};
  }

  std::mt19937 rng_;
};

// OpenCASCADE's thick solid of the body opened at the faces nearest the points: the arc join, then the
// intersection join, the first that is done, valid and holds material without holding the whole body (an outward
// wall is all new material). Its volume, or none when neither is sound.
std::optional<double> reference_volume(const TopoDS_Shape& body, const std::vector<Point>& open, double wall) {
  TopTools_ListOfShape removed;
  for (const Point& p : open) {
    const TopoDS_Shape at = BRepBuilderAPI_MakeVertex(gp_Pnt(p[0], p[1], p[2]));
    double best = 1e300;
    TopoDS_Shape face;
    for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
      BRepExtrema_DistShapeShape d(at, ex.Current());
      if (d.IsDone() && d.Value() < best) best = d.Value(), face = ex.Current();
    }
    if (face.IsNull() || best > 1e-3) return std::nullopt;
    removed.Append(face);
  }
  GProp_GProps whole;
  BRepGProp::VolumeProperties(body, whole);
  for (GeomAbs_JoinType join : {GeomAbs_Arc, GeomAbs_Intersection}) {
    try {
      BRepOffsetAPI_MakeThickSolid thick;
      thick.MakeThickSolidByJoin(body, removed, -wall, 1e-4, BRepOffset_Skin, Standard_False, Standard_False, join,
                                 Standard_False);
      thick.Build();
      if (!thick.IsDone() || thick.Shape().IsNull() || !BRepCheck_Analyzer(thick.Shape()).IsValid()) continue;
      // Measured as the report measures bodies, so that the two compare bodies, not integrations.
      const double v = kernel::measure_shape(thick.Shape()).volume;
      if (v > 1e-9 && (wall < 0 || v < whole.Mass() * 0.999999999)) return v;
    } catch (...) {
      // A join that raises is no reference; the next may be.
    }
  }
  return std::nullopt;
}

struct Tally {
  int equal = 0, refused_no_reference = 0, built_no_reference = 0, refused_with_reference = 0, unequal = 0;
};

void run_family_case(const FamilyShell& c, Tally& tally) {
  SCOPED_TRACE(c.label);
  std::optional<double> reference;
  {
    auto doc = document_from_json(features_doc(c.body));
    ASSERT_TRUE(doc.ok()) << doc.error();
    RebuildOutput before = rebuild_document(*doc);
    for (const FeatureStatus& s : before.features) ASSERT_TRUE(s.ok) << s.id << ": " << s.error.value_or("");
    ASSERT_EQ(before.bodies.size(), 1u);
    // The reference works on a copy of its own: the offset builders write into the shapes they are given.
    reference = reference_volume(testing::shape_of(before.bodies[0]), c.open, c.wall);
  }
  std::vector<std::string> features = c.body;
  std::vector<std::array<double, 3>> open(c.open.begin(), c.open.end());
  features.push_back(shell_at(open, c.wall));
  auto doc = document_from_json(features_doc(features));
  ASSERT_TRUE(doc.ok()) << doc.error();
  RebuildOutput out = rebuild_document(*doc);
  const FeatureStatus& shell = out.features.back();
  const std::string error = shell.error.value_or("");
  EXPECT_EQ(error.find("form"), std::string::npos) << "a text of a form on a part without one: " << error;
  if (!shell.ok) {
    EXPECT_EQ(error.rfind("shell failed - ", 0), 0u) << error;
    if (reference) {
      ++tally.refused_with_reference;
      ADD_FAILURE() << "refused where OpenCASCADE's thick solid is sound (" << *reference << "): " << error;
    } else {
      ++tally.refused_no_reference;
    }
    return;
  }
  ASSERT_EQ(out.bodies.size(), 1u);
  EXPECT_EQ(occt_count_solids(out.bodies[0].raw()), 1);
  EXPECT_TRUE(shape_is_valid(out.bodies[0]));
  if (!reference) {
    ++tally.built_no_reference;
  } else if (std::abs(out.infos[0].volume - *reference) <= 1e-6 * *reference) {
    ++tally.equal;
  } else {
    ++tally.unequal;
    ADD_FAILURE() << "built " << out.infos[0].volume << ", OpenCASCADE's thick solid " << *reference;
  }
  expect_report_is_export(out, 0, c.label);
}

TEST(GeneratedShells, FamiliesAreBuiltEqualToOpenCascadesThickSolidWhereThatIsSound) {
  Families gen(94);
  constexpr int kCases = 48;
  std::vector<FamilyShell> cases;
  for (int n = 0; n < kCases; ++n) cases.push_back(gen.next(n));
  // Two rebuilds at once, as a two-core machine runs them; each takes every other case.
  Tally tallies[2];
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < 2; ++lane)
    lanes.emplace_back([&, lane] {
      for (std::size_t n = static_cast<std::size_t>(lane); n < cases.size(); n += 2)
        run_family_case(cases[n], tallies[lane]);
    });
  for (auto& t : lanes) t.join();
  Tally all;
  for (const Tally& t : tallies) {
    all.equal += t.equal;
    all.refused_no_reference += t.refused_no_reference;
    all.built_no_reference += t.built_no_reference;
    all.refused_with_reference += t.refused_with_reference;
    all.unequal += t.unequal;
  }
  std::printf(
      "shell families: %d cases, %d built equal to the reference, %d refused with no sound reference, %d built with "
      "no sound reference, %d refused where the reference is sound, %d built unlike it\n",
      kCases, all.equal, all.refused_no_reference, all.built_no_reference, all.refused_with_reference, all.unequal);
  EXPECT_EQ(all.refused_with_reference, 0);
  EXPECT_EQ(all.unequal, 0);
  // The table would prove nothing if OpenCASCADE built none of it.
  EXPECT_GT(all.equal, kCases / 3);
}

}  // namespace
}  // namespace korvel
