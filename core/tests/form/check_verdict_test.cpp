// The validity check answers face by face and then shell and solid, so that large bodies are checked on the
// worker's cores; its verdict must be the one OpenCASCADE's checker gives on the whole body. A table of
// bodies (form solids and sheets, primitives with seams and poles, a cut, an open shell), each as made and
// broken in the ways the checker looks for: a gap, a face turned or listed twice, a stray face, a vertex,
// an edge's curve or a face's parameter curve moved off, false flags, a wire turned round; and in two it passes
// that the body check of the features making solids refuses: a hidden void, a shell with no solid.
#include <gtest/gtest.h>
#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Trsf.hxx>
#include <gp_Trsf2d.hxx>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "../common/mesh_docs.h"
#include "../kernel/kernel_test.h"
#include "../kernel/temp_dir.h"
#include "cages.h"
#include "form_bodies.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/occt_stitch.h"
#include "occt/bindings.h"
#include "occt/exchange.h"
#include "rebuild/body_guard.h"

namespace korvel {
namespace {

using testing::body_of;
using testing::shape_of;

struct Body {
  const char* label;
  std::function<TopoDS_Shape()> make;
};

struct Break {
  const char* label;
  std::function<TopoDS_Shape(const TopoDS_Shape&)> apply;  // on a deep copy of the body
};

TopoDS_Shape form_body(const testing::Cage& cage) {
  ShapeHandle h = body_of(cage);
  return h ? shape_of(h) : TopoDS_Shape();
}

TopoDS_Shape nth(const TopoDS_Shape& s, TopAbs_ShapeEnum type, int n) {
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(s, type, map);
  return map(std::min(n, map.Extent()));
}

// A mesh made into a solid by Mesh to Solid: one flat face per triangle.
TopoDS_Shape mesh_body(const testing::TestMesh& m) {
  std::vector<float> p(m.p.begin(), m.p.end());
  std::vector<std::uint32_t> t(m.i.begin(), m.i.end());
  const int h = occt_mesh_to_solid(static_cast<int>(p.size() / 3), p.data(), static_cast<int>(t.size() / 3), t.data());
  if (h == 0) return {};
  const TopoDS_Shape s = shape_of(ShapeHandle(static_cast<std::uint32_t>(h)));
  return s;
}

// The body's faces in one new shell (in a solid when the body is one), the list changed by `edit`.
TopoDS_Shape reshelled(const TopoDS_Shape& body, const std::function<void(std::vector<TopoDS_Shape>&)>& edit) {
  std::vector<TopoDS_Shape> faces;
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) faces.push_back(ex.Current());
  edit(faces);
  BRep_Builder b;
  TopoDS_Shell shell;
  b.MakeShell(shell);
  for (const auto& f : faces) b.Add(shell, f);
  shell.Closed(BRep_Tool::IsClosed(shell));
  if (body.ShapeType() != TopAbs_SOLID) return shell;
  return BRepBuilderAPI_MakeSolid(shell).Solid();
}

TopoDS_Shape moved_edge_curve(const TopoDS_Shape& body) {
  const TopoDS_Edge e = TopoDS::Edge(nth(body, TopAbs_EDGE, 2));
  double first, last;
  Handle(Geom_Curve) c = BRep_Tool::Curve(e, first, last);
  if (c.IsNull()) return body;
  gp_Trsf t;
  t.SetTranslation(gp_Vec(0.3, 0.2, 0.1));
  BRep_Builder().UpdateEdge(e, Handle(Geom_Curve)::DownCast(c->Transformed(t)), BRep_Tool::Tolerance(e));
  return body;
}

TopoDS_Shape moved_pcurve(const TopoDS_Shape& body) {
  const TopoDS_Face f = TopoDS::Face(nth(body, TopAbs_FACE, 1));
  const TopoDS_Edge e = TopoDS::Edge(nth(f, TopAbs_EDGE, 1));
  if (BRep_Tool::IsClosed(e, f)) return body;  // a seam's two curves are set together
  double first, last;
  Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(e, f, first, last);
  gp_Trsf2d t;
  t.SetTranslation(gp_Vec2d(0.05, 0.04));
  BRep_Builder().UpdateEdge(e, Handle(Geom2d_Curve)::DownCast(c->Transformed(t)), f, BRep_Tool::Tolerance(e));
  return body;
}

TopoDS_Shape moved_vertex(const TopoDS_Shape& body) {
  const TopoDS_Vertex v = TopoDS::Vertex(nth(body, TopAbs_VERTEX, 3));
  BRep_Builder().UpdateVertex(v, BRep_Tool::Pnt(v).Translated(gp_Vec(0.25, 0, 0)), BRep_Tool::Tolerance(v));
  return body;
}

TopoDS_Shape false_flag(const TopoDS_Shape& body, bool degenerated) {
  const TopoDS_Edge e = TopoDS::Edge(nth(body, TopAbs_EDGE, 4));
  if (degenerated)
    BRep_Builder().Degenerated(e, !BRep_Tool::Degenerated(e));
  else
    BRep_Builder().SameRange(e, Standard_False), BRep_Builder().SameParameter(e, Standard_False);
  return body;
}

TopoDS_Shape wire_turned(const TopoDS_Shape& body) {
  TopoDS_Shape f = nth(body, TopAbs_FACE, 2);
  const TopoDS_Shape w = nth(f, TopAbs_WIRE, 1);
  f.Free(Standard_True);
  BRep_Builder b;
  b.Remove(f, w);
  b.Add(f, w.Reversed());
  return body;
}

// A solid with a second shell nobody asked for: a small box turned inwards about the centre of its box, a void
// that the checker finds sound.
TopoDS_Shape hidden_void(const TopoDS_Shape& body) {
  if (body.ShapeType() != TopAbs_SOLID) return body;
  Bnd_Box box;
  BRepBndLib::Add(body, box);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  const double d = 0.05 * std::min({x1 - x0, y1 - y0, z1 - z0});
  const gp_Pnt c(0.5 * (x0 + x1), 0.5 * (y0 + y1), 0.5 * (z0 + z1));
  const TopoDS_Shell inner =
      BRepPrimAPI_MakeBox(gp_Pnt(c.X() - d, c.Y() - d, c.Z() - d), gp_Pnt(c.X() + d, c.Y() + d, c.Z() + d)).Shell();
  TopoDS_Shape out = body.EmptyCopied();
  BRep_Builder b;
  for (TopoDS_Iterator it(body); it.More(); it.Next()) b.Add(out, it.Value());
  b.Add(out, inner.Reversed());
  return out;
}

// `s` in a compound, alone or beside a sound box far from it.
TopoDS_Shape in_compound(const TopoDS_Shape& s, bool beside_a_box) {
  BRep_Builder b;
  TopoDS_Compound c;
  b.MakeCompound(c);
  b.Add(c, s);
  if (beside_a_box) b.Add(c, BRepPrimAPI_MakeBox(gp_Pnt(-300, -300, -300), 5, 5, 5).Shape());
  return c;
}

const std::vector<Body>& bodies() {
  static const std::vector<Body> all = {
      {"FormBox", [] { return form_body(testing::box_cage(10)); }},
      {"FormCreasedBox", [] { return form_body(testing::creased_box_cage(10)); }},
      {"FormTorus", [] { return form_body(testing::torus_cage(6, 4, 30, 10)); }},
      {"FormFanSheet", [] { return form_body(testing::fan_cage()); }},
      {"FormTriangleSheet", [] { return form_body(testing::triangle_sheet(4, 0.3, 0.2)); }},
      {"Box", [] { return BRepPrimAPI_MakeBox(10, 20, 30).Shape(); }},
      {"Sphere", [] { return BRepPrimAPI_MakeSphere(7).Shape(); }},
      {"BoxCutByCylinder",
       [] {
         const TopoDS_Shape cut =
             BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(10, 10, 10).Shape(),
                             BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(0, 0, 1)), 3, 12).Shape())
                 .Shape();
         return nth(cut, TopAbs_SOLID, 1);
       }},
      {"MeshCube", [] { return mesh_body(testing::cube_mesh(-3, 2, 5, 7)); }},
      {"MeshSphere", [] { return mesh_body(testing::sphere_mesh(8)); }},
      {"OpenBoxShell",
       [] { return reshelled(BRepPrimAPI_MakeBox(10, 20, 30).Shell(), [](auto& f) { f.pop_back(); }); }},
  };
  return all;
}

const std::vector<Break>& breaks() {
  static const std::vector<Break> all = {
      {"AsMade", [](const TopoDS_Shape& s) { return s; }},
      {"Gap", [](const TopoDS_Shape& s) { return reshelled(s, [](auto& f) { f.erase(f.begin()); }); }},
      {"FaceTurned",
       [](const TopoDS_Shape& s) {
         return reshelled(s, [](auto& f) { f[std::min<std::size_t>(1, f.size() - 1)].Reverse(); });
       }},
      {"FaceTwice", [](const TopoDS_Shape& s) { return reshelled(s, [](auto& f) { f.push_back(f[0]); }); }},
      {"FaceTwiceTurned",
       [](const TopoDS_Shape& s) { return reshelled(s, [](auto& f) { f.push_back(f[0].Reversed()); }); }},
      {"StrayFace",
       [](const TopoDS_Shape& s) {
         return reshelled(s, [](auto& f) {
           gp_Trsf t;
           t.SetTranslation(gp_Vec(500, 0, 0));
           f.push_back(f[0].Moved(TopLoc_Location(t)));
         });
       }},
      {"SecondPiece",
       [](const TopoDS_Shape& s) {
         // a moved copy of every face in the same shell: two pieces that never meet, with no locations
         gp_Trsf t;
         t.SetTranslation(gp_Vec(500, 0, 0));
         const TopoDS_Shape moved = BRepBuilderAPI_Transform(s, t, /*Copy=*/Standard_True).Shape();
         return reshelled(s, [&](auto& f) {
           for (TopExp_Explorer ex(moved, TopAbs_FACE); ex.More(); ex.Next()) f.push_back(ex.Current());
         });
       }},
      {"InsideOut", [](const TopoDS_Shape& s) { return s.Reversed(); }},
      {"VertexMoved", moved_vertex},
      {"EdgeCurveMoved", moved_edge_curve},
      {"ParameterCurveMoved", moved_pcurve},
      {"FalseDegeneratedFlag", [](const TopoDS_Shape& s) { return false_flag(s, true); }},
      {"FalseSameParameterFlag", [](const TopoDS_Shape& s) { return false_flag(s, false); }},
      {"WireTurned", wire_turned},
      {"HiddenVoid", hidden_void},
      {"ShellWithoutSolid",
       [](const TopoDS_Shape& s) { return s.ShapeType() == TopAbs_SOLID ? nth(s, TopAbs_SHELL, 1) : s; }},
  };
  return all;
}

struct VerdictCase {
  std::size_t body;
  std::size_t broken;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << bodies()[c.body].label << " " << breaks()[c.broken].label;
}

class CheckVerdict : public testing::KernelTestP<VerdictCase> {};
class CheckVerdictFaults : public testing::KernelTest {};

TEST_P(CheckVerdict, IsTheCheckersVerdictOnTheWholeBody) {
  const Body& body = bodies()[GetParam().body];
  const TopoDS_Shape made = body.make();
  ASSERT_FALSE(made.IsNull());
  const TopoDS_Shape shape = breaks()[GetParam().broken].apply(BRepBuilderAPI_Copy(made, Standard_True).Shape());
  ASSERT_FALSE(shape.IsNull());
  const bool whole = BRepCheck_Analyzer(shape, Standard_True, Standard_False).IsValid();
  const int handle = kernel::registry_put(shape);
  EXPECT_EQ(occt_check_valid(handle) == 1, whole) << "the checker says " << (whole ? "valid" : "not valid");
  occt_release(handle);
  // A body is a compound of its solids: alone in one, and beside a sound box, the verdict is still the checker's.
  for (const bool beside : {false, true}) {
    const TopoDS_Shape c = in_compound(shape, beside);
    const bool whole_c = BRepCheck_Analyzer(c, Standard_True, Standard_False).IsValid();
    const int h = kernel::registry_put(c);
    EXPECT_EQ(occt_check_valid(h) == 1, whole_c)
        << (beside ? "beside a box" : "in a compound") << ", the checker says " << (whole_c ? "valid" : "not valid");
    occt_release(h);
  }
}

// The table holds faults the checker finds: on a form solid, a plain one and a Mesh to Solid one, every break but a
// false degenerated flag (which it does not look at) and turning the whole body round is refused. A hidden void and
// a shell without its solid are sound to the checker; the body check below refuses them.
TEST_F(CheckVerdictFaults, EveryBreakButTwoIsRefusedOnSolids) {
  for (std::size_t b : {std::size_t{0}, std::size_t{5}, std::size_t{8}}) {
    const TopoDS_Shape made = bodies()[b].make();
    for (const Break& k : breaks()) {
      const std::string name = k.label;
      if (name == "AsMade" || name == "InsideOut" || name == "FalseDegeneratedFlag" || name == "HiddenVoid" ||
          name == "ShellWithoutSolid")
        continue;
      const int handle = kernel::registry_put(k.apply(BRepBuilderAPI_Copy(made, Standard_True).Shape()));
      EXPECT_EQ(occt_check_valid(handle), 0) << bodies()[b].label << " " << name;
      occt_release(handle);
    }
  }
}

// The body check of a feature that turns solids into solids: the checker's verdict, then solids alone with no void
// but those asked for. It refuses every way a solid can be open, hollowed or turned; a body it passes reads back from
// its own STEP export with the same volume.
TEST_F(CheckVerdictFaults, BodyCheckRefusesOpenHollowedAndTurnedSolids) {
  constexpr BodyFaults kFaults{"not valid", "inside out", "no volume"};
  constexpr SolidFaults kSolid{"open", "void"};
  const auto body_check = [&](const TopoDS_Shape& s) {
    auto checked = sound_body(ShapeHandle(static_cast<std::uint32_t>(kernel::registry_put(s))), kFaults);
    return solids_only(std::move(checked), 0, kSolid);
  };
  for (std::size_t b : {std::size_t{0}, std::size_t{5}, std::size_t{7}, std::size_t{8}}) {
    const TopoDS_Shape made = bodies()[b].make();
    for (const char* fault : {"Gap", "FaceTurned", "FaceTwiceTurned", "HiddenVoid", "ShellWithoutSolid", "InsideOut"}) {
      const auto k =
          std::find_if(breaks().begin(), breaks().end(), [&](const Break& x) { return x.label == std::string(fault); });
      ASSERT_NE(k, breaks().end());
      EXPECT_FALSE(body_check(k->apply(BRepBuilderAPI_Copy(made, Standard_True).Shape())).ok())
          << bodies()[b].label << " " << fault;
    }
    auto sound = body_check(BRepBuilderAPI_Copy(made, Standard_True).Shape());
    ASSERT_TRUE(sound.ok()) << bodies()[b].label << ": " << sound.error();
    auto volumes = solid_volumes(*sound);
    ASSERT_TRUE(volumes.ok() && volumes->size() == 1u);
    korvel::testing::TempDir dir;
    const std::string path = dir.file("body.step");
    ASSERT_TRUE(write_step_iges(std::span<const ShapeHandle>(&*sound, 1), {"b"}, {}, "Part", false, path).ok());
    auto read = read_step(path);
    ASSERT_TRUE(read.ok()) << read.error();
    double props[5] = {};
    ASSERT_EQ(occt_mass_properties(read->raw(), props), 1);
    EXPECT_NEAR(props[0], (*volumes)[0], 1e-6 * std::abs((*volumes)[0])) << bodies()[b].label;
  }
}

// Solids that share faces (a box and a cylinder through it, split where they meet) in one compound, each of them
// and the whole as the checker sees them, sound and with a shared face's parameter curve moved off.
TEST_F(CheckVerdictFaults, SolidsSharingFacesInOneCompoundGetTheCheckersVerdict) {
  TopTools_ListOfShape args;
  args.Append(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
  args.Append(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(0, 0, 1)), 3, 12).Shape());
  BRepAlgoAPI_BuilderAlgo split;
  split.SetArguments(args);
  split.Build();
  ASSERT_TRUE(split.IsDone());
  BRep_Builder b;
  TopoDS_Compound solids;
  b.MakeCompound(solids);
  int n = 0;
  for (TopExp_Explorer ex(split.Shape(), TopAbs_SOLID); ex.More(); ex.Next(), ++n) b.Add(solids, ex.Current());
  ASSERT_GE(n, 3);
  for (const Break& k : breaks()) {
    const std::string name = k.label;
    if (name != "AsMade" && name != "ParameterCurveMoved" && name != "VertexMoved" && name != "EdgeCurveMoved")
      continue;
    const TopoDS_Shape shape = k.apply(BRepBuilderAPI_Copy(solids, Standard_True).Shape());
    const bool whole = BRepCheck_Analyzer(shape, Standard_True, Standard_False).IsValid();
    const int h = kernel::registry_put(shape);
    EXPECT_EQ(occt_check_valid(h) == 1, whole) << name << ": the checker says " << (whole ? "valid" : "not valid");
    occt_release(h);
    // sound as split, and broken by each of these
    EXPECT_EQ(whole, name == "AsMade") << name;
  }
}

std::vector<VerdictCase> all_cases() {
  std::vector<VerdictCase> out;
  for (std::size_t b = 0; b < bodies().size(); ++b)
    for (std::size_t k = 0; k < breaks().size(); ++k) out.push_back({b, k});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, CheckVerdict, ::testing::ValuesIn(all_cases()), [](const auto& info) {
  return std::string(bodies()[info.param.body].label) + "_" + breaks()[info.param.broken].label;
});

}  // namespace
}  // namespace korvel
