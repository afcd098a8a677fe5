// A seeded table of shells, thickenings and offsets over form bodies (box, triangle and creased cages, pillows, open
// forms) and analytic parts (T-brackets of varied flange, web and hole spacing; boxes with fillets, holes and
// chamfers). Each case is rebuilt in a warm worker, again there from its cache, in a fresh worker and here: every
// answer the same to the byte. A built body is a sound solid of positive volume, measured as its STEP export reads
// back, and holds the volume the plain OpenCASCADE construction of the same feature gives where that construction is
// sound and exports as it measures; a refusal says why. Refusals where the plain construction is sound are listed,
// and stay rare.
#include <gtest/gtest.h>

#include <BOPAlgo_ArgumentAnalyzer.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../rebuild/shell_walls.h"
#include "json.h"
#include "kernel/naming/registry.h"
#include "kernel_worker.h"
#include "worker_call.h"

namespace korvel {
namespace {

enum class Op { shell, thicken, offset };

struct TableCase {
  std::string label;
  std::vector<std::string> body;  // the features that make body 0
  Op op;
  double amount;                // the wall, thickness or offset distance
  std::array<double, 3> probe;  // the picked face is the one nearest this point
  bool freeform;
};

double uniform(std::mt19937& rng, double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }

// A form cage of the given vertices and faces, with creases between the given vertex pairs.
std::string form_feature(const std::vector<std::array<double, 3>>& verts, const std::vector<std::vector<int>>& faces,
                         const std::vector<std::array<int, 2>>& creases = {}) {
  std::string v, f, c;
  for (const auto& p : verts) v += std::string(v.empty() ? "" : ",") + vec_text(p[0], p[1], p[2]);
  for (const auto& face : faces) {
    std::string one;
    for (int i : face) one += std::string(one.empty() ? "" : ",") + std::to_string(i);
    f += std::string(f.empty() ? "" : ",") + "[" + one + "]";
  }
  for (const auto& e : creases)
    c += std::string(c.empty() ? "" : ",") + "[" + std::to_string(e[0]) + "," + std::to_string(e[1]) + "]";
  return R"({"id":"f1","type":"form","verts":[)" + v + R"(],"faces":[)" + f + R"(],"creases":[)" + c + "]}";
}

std::vector<std::array<double, 3>> box_cage(double a, double b, double c) {
  return {{0, 0, 0}, {a, 0, 0}, {0, b, 0}, {a, b, 0}, {0, 0, c}, {a, 0, c}, {0, b, c}, {a, b, c}};
}
const std::vector<std::vector<int>> kBoxFaces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                 {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};

class TableGenerator {
 public:
  explicit TableGenerator(unsigned seed) : rng_(seed) {}

  TableCase next(int n) {
    const Op op = static_cast<Op>(n % 3);
    switch ((n / 3) % 5) {
      case 0: {  // a pillow: a flat box cage
        const double a = u(30, 70), b = u(30, 70), c = u(4, 10);
        return made("pillow", {form_feature(box_cage(a, b, c), kBoxFaces)}, op, {a / 2, b / 3, 100}, true);
      }
      case 1: {  // a triangle prism's cage
        const double a = u(30, 60), h = u(20, 50), c = u(6, 20);
        return made("triangle cage",
                    {form_feature({{0, 0, 0}, {a, 0, 0}, {a / 2, h, 0}, {0, 0, c}, {a, 0, c}, {a / 2, h, c}},
                                  {{0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}})},
                    op, {a / 2, h / 3, 100}, true);
      }
      case 2: {  // an open form: a box cage without its top, a sheet
        const double a = u(30, 60), b = u(30, 60), c = u(10, 30);
        std::vector<std::vector<int>> faces = kBoxFaces;
        faces.erase(faces.begin() + 1);
        return made("open form", {form_feature(box_cage(a, b, c), faces)}, op == Op::shell ? Op::thicken : op,
                    {a / 2, b / 2, -100}, true);
      }
      case 3: {  // a T-bracket: a flange with two holes and a web along its middle, open at its front
        const double w = u(50, 90), depth = u(30, 60), flange = u(6, 12), web = u(8, 20), height = u(15, 30);
        const double r = u(2, 4), spacing = u(2 * r + 4, depth - 2 * r - 4), hx = (w - web) / 4;
        std::vector<std::string> f = {
            rect_extrusion("s1", "e1", 0, 0, w, depth, flange),
            polygon_extrusion(
                "s2", "e2",
                {{{(w - web) / 2, 0}}, {{(w + web) / 2, 0}}, {{(w + web) / 2, depth}}, {{(w - web) / 2, depth}}},
                height, flange, "join"),
            hole_cut("s3", "c3", hx, (depth - spacing) / 2, r, flange),
            hole_cut("s4", "c4", hx, (depth + spacing) / 2, r, flange)};
        return made("T-bracket", f, op, {w / 2, -100, flange / 2}, false);
      }
      default: {  // a box with a rounded upright edge, a hole through it and a chamfered upright edge
        const double a = u(30, 60), b = u(30, 60), c = u(10, 30), rr = u(2, 8), d = u(1, 5), hr = u(2, 6);
        std::vector<std::string> f = {box_features(a, b, c), hole_cut("s2", "c2", a / 2, b / 2, hr, c),
                                      fillet_at("f1", 0, 0, c / 2, rr),
                                      R"({"id":"k1","type":"chamfer","edges":[{"body":0,"p":)" + vec_text(a, b, c / 2) +
                                          R"(}],"distance":)" + num_text(d) + "}"};
        return made("dressed box", f, op, {a / 3, b / 4, 100}, false);
      }
    }
  }

  // A box cage creased along its upright edges: its shells are refused at once, its thickenings and offsets built.
  TableCase creased(int n) {
    const double a = u(30, 60), b = u(30, 60), c = u(10, 30);
    return made("creased cage", {form_feature(box_cage(a, b, c), kBoxFaces, {{0, 4}, {1, 5}, {2, 6}, {3, 7}})},
                static_cast<Op>(n % 3), {a / 2, b / 3, 100}, true);
  }

 private:
  double u(double a, double b) { return uniform(rng_, a, b); }

  TableCase made(const char* kind, std::vector<std::string> body, Op op, std::array<double, 3> probe, bool freeform) {
    // Log-uniform from a tenth of a millimetre to 3 mm; thickenings and offsets go either way.
    double amount = std::exp(u(std::log(0.1), std::log(3.0)));
    if (op != Op::shell && u(0, 1) < 0.5) amount = -amount;
    char label[96];
    std::snprintf(label, sizeof label, "%s %s %.6g", kind,
                  op == Op::shell     ? "shell"
                  : op == Op::thicken ? "thicken"
                                      : "offset",
                  amount);
    return {label, std::move(body), op, amount, probe, freeform};
  }

  std::mt19937 rng_;
};

// The point of the body nearest the probe, on the face to pick.
std::optional<std::array<double, 3>> nearest_point(const TopoDS_Shape& body, const std::array<double, 3>& probe,
                                                   TopoDS_Face& face) {
  const TopoDS_Shape from = BRepBuilderAPI_MakeVertex(gp_Pnt(probe[0], probe[1], probe[2])).Shape();
  double best = 1e300;
  std::optional<std::array<double, 3>> out;
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
    BRepExtrema_DistShapeShape d(from, ex.Current());
    if (!d.IsDone() || d.NbSolution() == 0 || d.Value() >= best - 1e-9) continue;
    best = d.Value();
    const gp_Pnt p = d.PointOnShape2(1);
    out = std::array<double, 3>{p.X(), p.Y(), p.Z()};
    face = TopoDS::Face(ex.Current());
  }
  return out;
}

std::string feature_of(const TableCase& c, const std::array<double, 3>& at) {
  const std::string pick = R"([{"body":0,"p":)" + vec_text(at[0], at[1], at[2]) + "}]";
  switch (c.op) {
    case Op::shell:
      return R"({"id":"X","type":"shell","faces":)" + pick + R"(,"thickness":)" + num_text(c.amount) + "}";
    case Op::thicken:
      return R"({"id":"X","type":"thicken","faces":)" + pick + R"(,"distance":)" + num_text(c.amount) + "}";
    default:
      return R"({"id":"X","type":"thicken","body":0,"distance":)" + num_text(c.amount) + R"(,"mode":"body"})";
  }
}

bool sound(const TopoDS_Shape& s) {
  return !s.IsNull() && TopExp_Explorer(s, TopAbs_SOLID).More() && BRepCheck_Analyzer(s).IsValid();
}

double volume_of(const TopoDS_Shape& s) {
  GProp_GProps p;
  BRepGProp::VolumeProperties(s, p, 1e-10, /*OnlyClosed=*/Standard_False);
  return p.Mass();
}

// The closed shells of an offset made solids.
TopoDS_Shape solids_of(const TopoDS_Shape& shells) {
  BRep_Builder b;
  TopoDS_Compound out;
  b.MakeCompound(out);
  int n = 0;
  for (TopExp_Explorer ex(shells, TopAbs_SHELL); ex.More(); ex.Next(), ++n)
    b.Add(out, BRepBuilderAPI_MakeSolid(TopoDS::Shell(ex.Current())).Solid());
  return n == 1 ? TopoDS_Shape(TopoDS_Iterator(out).Value()) : TopoDS_Shape(out);
}

// The feature as plain OpenCASCADE builds it from the body before it: the thick solid by its joins (or face by face
// on a freeform body), the offset shape, the face grown by its simple thickening. Its volume by OpenCASCADE's own
// properties and by the measures the rebuild reports, when it is a sound solid.
struct Plain {
  double volume, measured;
  bool runs_through_itself;
  // Whether its STEP export reads back with the volume and area it is measured with: edges lying off their faces
  // (a simple offset across a crease) pass the checkers, and the export trims the faces to them.
  bool exports_as_measured;
};

// OpenCASCADE's own check of faces that cross one another, which its validity check leaves out: a wall thicker than a
// face's radius of curvature folds its offset through itself.
bool self_intersecting(const TopoDS_Shape& s) {
  BOPAlgo_ArgumentAnalyzer check;
  check.SetShape1(s);
  check.ArgumentTypeMode() = false;
  check.SmallEdgeMode() = false;
  check.RebuildFaceMode() = false;
  check.TangentMode() = false;
  check.MergeVertexMode() = false;
  check.MergeEdgeMode() = false;
  check.ContinuityMode() = false;
  check.CurveOnSurfaceMode() = false;
  check.SelfInterMode() = true;
  check.Perform();
  return check.HasFaulty();
}

std::optional<Plain> plain_construction(const TableCase& c, const TopoDS_Shape& body, const TopoDS_Face& face) {
  try {
    TopoDS_Shape made;
    const bool solid_body = TopExp_Explorer(body, TopAbs_SOLID).More();
    if (c.op == Op::shell) {
      BRepOffsetAPI_MakeThickSolid thick;
      if (c.freeform) {
        BRep_Builder b;
        TopoDS_Shell kept;
        b.MakeShell(kept);
        for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next())
          if (!ex.Current().IsSame(face)) b.Add(kept, ex.Current());
        thick.MakeThickSolidBySimple(kept, -c.amount);
      } else {
        TopTools_ListOfShape open;
        open.Append(face);
        thick.MakeThickSolidByJoin(body, open, -c.amount, 1e-3);
      }
      thick.Build();
      if (!thick.IsDone()) return std::nullopt;
      made = thick.Shape();
    } else if (c.op == Op::thicken) {
      BRepOffsetAPI_MakeThickSolid thick;
      thick.MakeThickSolidBySimple(solid_body ? TopoDS_Shape(face) : body, c.amount);
      thick.Build();
      if (!thick.IsDone()) return std::nullopt;
      made = thick.Shape();
    } else {
      BRepOffsetAPI_MakeOffsetShape offset;
      if (c.freeform)
        offset.PerformBySimple(body, c.amount);
      else
        offset.PerformByJoin(body, c.amount, 1e-3);
      if (!offset.IsDone()) return std::nullopt;
      made = solid_body ? solids_of(offset.Shape()) : offset.Shape();
    }
    if (!solid_body && c.op == Op::offset) return std::nullopt;  // a sheet's offset is a sheet
    if (!sound(made)) return std::nullopt;
    const double v = std::abs(volume_of(made));
    if (!(v > 0)) return std::nullopt;
    const ShapeHandle held(static_cast<std::uint32_t>(kernel::registry_put(made)));
    double props[5] = {};
    if (occt_face_mass_properties(held.raw(), props) != 1) return std::nullopt;
    const Exported e = exported(held, "plain");
    const bool alike = e.valid && std::abs(e.props[0] - props[0]) <= 1e-6 * std::abs(props[0]) &&
                       std::abs(e.props[1] - props[1]) <= 1e-6 * std::abs(props[1]);
    return Plain{v, std::abs(props[0]), self_intersecting(made), alike};
  } catch (...) {
    return std::nullopt;
  }
}

Reply rebuild_in(KernelWorker& worker, const std::string& doc) {
  return testing::call_worker(worker, "rebuild", R"({"doc":)" + json_quote(doc) + "}");
}

constexpr int kCases = 20;
// Creased cages from a seed of their own, so that the cases above stay what they were.
constexpr int kCreased = 3;

// The table's cases in the order their generators give them: case n is the same whichever process runs it.
const std::vector<TableCase>& table() {
  static const std::vector<TableCase> cases = [] {
    std::vector<TableCase> all;
    TableGenerator gen(83);
    for (int n = 0; n < kCases; ++n) all.push_back(gen.next(n));
    TableGenerator creased(830);
    for (int n = 0; n < kCreased; ++n) all.push_back(creased.creased(n));
    return all;
  }();
  return cases;
}

// The document of a case: its body's features and the feature under test on the face nearest its probe.
void case_text(const TableCase& c, std::string& text, TopoDS_Shape& body, TopoDS_Face& face) {
  auto before = document_from_json(features_doc(c.body));
  ASSERT_TRUE(before.ok()) << before.error();
  const RebuildOutput made = rebuild_document(*before);
  for (const FeatureStatus& s : made.features) ASSERT_TRUE(s.ok) << s.id << ": " << s.error.value_or("");
  ASSERT_EQ(made.bodies.size(), 1u);
  ASSERT_TRUE(kernel::registry_get(made.bodies[0].raw(), body));
  const auto at = nearest_point(body, c.probe, face);
  ASSERT_TRUE(at.has_value());
  std::vector<std::string> features = c.body;
  features.push_back(feature_of(c, *at));
  text = features_doc(features);
}

// One case a test, so that ctest runs the table's cases side by side; the cases of one process share a warm worker.
class GeneratedOffsetTable : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    KernelWorkerOptions options;
    options.time_limit = 60;
    warm_ = new KernelWorker(options);
    warm_->start();
  }
  static void TearDownTestSuite() {
    delete warm_;
    warm_ = nullptr;
  }
  static KernelWorker* warm_;
};
KernelWorker* GeneratedOffsetTable::warm_ = nullptr;

TEST_P(GeneratedOffsetTable, IsOneSoundBodyInEveryWorkerMeasuredAsExportedOrRefused) {
  const TableCase& c = table().at(static_cast<std::size_t>(GetParam()));
  SCOPED_TRACE(c.label);
  std::string text;
  TopoDS_Shape body;
  TopoDS_Face face;
  ASSERT_NO_FATAL_FAILURE(case_text(c, text, body, face));

  // Warm, from the warm worker's cache, fresh, and here: one answer.
  const Reply first = rebuild_in(*warm_, text), cached = rebuild_in(*warm_, text);
  ASSERT_EQ(first.kind, Reply::Kind::Bytes) << first.body;
  KernelWorker fresh_worker(KernelWorkerOptions{});
  const Reply fresh = rebuild_in(fresh_worker, text);
  EXPECT_TRUE(cached.body == first.body) << "the cached rebuild differs from the warm one";
  EXPECT_TRUE(fresh.body == first.body) << "a fresh worker's rebuild differs from the warm one";
  auto here = build_rebuild_bundle(text, nullptr);
  ASSERT_TRUE(here.ok()) << here.error();
  EXPECT_TRUE(*here == first.body) << "the host's own rebuild differs from the worker's";

  auto doc = document_from_json(text);
  ASSERT_TRUE(doc.ok());
  const RebuildOutput out = rebuild_document(*doc);
  const FeatureStatus& status = out.features.back();
  const std::optional<Plain> plain = plain_construction(c, body, face);
  if (!status.ok) {
    const std::string error = status.error.value_or("");
    EXPECT_NE(error.find(" failed"), std::string::npos) << error;
    EXPECT_EQ(error.find("OCCT"), std::string::npos) << error;
    if (plain && !plain->runs_through_itself && plain->exports_as_measured) {
      // An analytic part is never refused where a sound body exists. Freeform shells with a wall past a face's
      // radius of curvature are refused at once, where the plain face by face construction still gives a solid
      // its checks pass; those refusals are listed, not held to a rate yet.
      if (!c.freeform)
        ADD_FAILURE() << "refused where a sound body exists: " << error << " (plain construction: " << plain->volume
                      << ")";
      else
        std::printf("  refused: %s: %s (plain construction: %f)\n", c.label.c_str(), error.c_str(), plain->volume);
    } else if (plain && !plain->runs_through_itself) {
      std::printf("  refused, the plain construction exports unlike its measures: %s: %s\n", c.label.c_str(),
                  error.c_str());
    }
    return;
  }
  // A thickening adds its body; a shell or an offset replaces the one it works on.
  const std::size_t i = out.bodies.size() - 1;
  ASSERT_EQ(out.bodies.size(), c.op == Op::thicken ? 2u : 1u);
  if (out.infos[i].surface) {  // a sheet's offset
    EXPECT_GT(out.infos[i].area, 0);
    return;
  }
  EXPECT_GT(out.infos[i].volume, 0);
  EXPECT_EQ(occt_count_solids(out.bodies[i].raw()), 1);
  EXPECT_TRUE(shape_is_valid(out.bodies[i]));
  expect_report_is_export(out, i, c.label);
  if (!plain) return;
  const double v = out.infos[i].volume;
  // Measured alike, the two are one shape.
  EXPECT_NEAR(v, plain->measured, 1e-6 * v) << "the plain construction's volume, measured as the rebuild measures";
  // OpenCASCADE's own properties integrate offset and freeform patches to some thousandths only, whatever the
  // precision asked; planes, cylinders, cones, spheres and tori exactly.
  if (!c.freeform) EXPECT_NEAR(v, plain->volume, 1e-6 * v) << "the plain construction's volume by its properties";
}

INSTANTIATE_TEST_SUITE_P(Seeded, GeneratedOffsetTable, ::testing::Range(0, kCases + kCreased));

// The table proves nothing if every case falls to one side: more than a third of its cases build.
TEST(GeneratedOffsetTableSides, MoreThanAThirdOfTheCasesBuild) {
  int built = 0;
  for (const TableCase& c : table()) {
    SCOPED_TRACE(c.label);
    std::string text;
    TopoDS_Shape body;
    TopoDS_Face face;
    ASSERT_NO_FATAL_FAILURE(case_text(c, text, body, face));
    auto doc = document_from_json(text);
    ASSERT_TRUE(doc.ok());
    if (rebuild_document(*doc).features.back().ok) ++built;
  }
  std::printf("offset table: %d cases, %d built\n", kCases + kCreased, built);
  EXPECT_GT(built, (kCases + kCreased) / 3);
}

}  // namespace
}  // namespace korvel
