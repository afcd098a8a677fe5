// A flat three-sided face is passed without OpenCASCADE's checker only when it is sound: on Mesh to
// Solid bodies of every shape of triangle (regular, thin, needle-like, tiny, far from the origin), as made
// and with their data moved off by amounts on both sides of the tolerance, every face proved sound is
// one the checker finds valid, and the faces of ordinary triangles are proved.
#include <gtest/gtest.h>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>
#include <gp_Trsf2d.hxx>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "face_faults.h"
#include "kernel/measure/face_check.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/occt_stitch.h"
#include "kernel_test.h"

namespace korvel::testing {
namespace {

constexpr double kTol = 1e-7;  // what Mesh to Solid gives its vertices, edges and faces

// A triangle of the given shape: base `base` long, its third corner `height` above the base at `along`
// of the way along it; turned and moved to lie anywhere.
struct Shape {
  const char* label;
  double base, height, along, offset;
};

const Shape kShapes[] = {
    {"Regular", 10, 8.66, 0.5, 0},        {"NearlyRight", 3, 4, 0.05, 0},
    {"Small", 1e-3, 8e-4, 0.3, 0},        {"Far", 10, 7, 0.6, 9e4},
    {"FarSmall", 0.1, 7e-2, 0.6, 5e3},    {"Thin", 10, 0.05, 0.5, 0},
    {"Thinner", 10, 1e-3, 0.5, 0},        {"Sliver", 10, 1e-4, 0.5, 0},
    {"HairThin", 10, 1e-5, 0.5, 0},       {"NearTolerance", 10, 1e-6, 0.5, 0},
    {"AtTolerance", 10, 1.5e-7, 0.5, 0},  {"Needle", 100, 0.02, 0.98, 0},
    {"NeedleSharp", 100, 1e-3, 0.999, 0}, {"Obtuse", 10, 0.1, 0.02, 0},
    {"ObtuseFlat", 10, 2e-3, 0.001, 0},
};

// A tetrahedron made by Mesh to Solid whose base is split in three at a corner D inside it, so that its
// first face, A D B, has the given shape whatever the shape's own area.
TopoDS_Shape solid_with(const Shape& s, const gp_Trsf& turn) {
  const double b = s.base, h = 2 * s.base;
  const gp_Pnt corners[] = {{0, 0, 0}, {s.along * b, s.height, 0}, {b, 0, 0}, {0.5 * b, h, 0}, {0.5 * b, 0.4 * h, b}};
  std::vector<float> p;
  for (const gp_Pnt& c : corners) {
    const gp_Pnt q = c.Transformed(turn).Translated(gp_Vec(s.offset, -0.5 * s.offset, 0.25 * s.offset));
    for (double x : {q.X(), q.Y(), q.Z()}) p.push_back(static_cast<float>(x));
  }
  // A=0 D=1 B=2 C=3 P=4: the base A C B split into A D B, B D C and C D A; the sides A B P, B C P, C A P
  const std::vector<std::uint32_t> t = {0, 1, 2, 2, 1, 3, 3, 1, 0, 0, 2, 4, 2, 3, 4, 3, 0, 4};
  const int handle = occt_mesh_to_solid(5, p.data(), 6, t.data());
  if (handle == 0) return {};
  TopoDS_Shape made;
  kernel::registry_get(handle, made);
  occt_release(handle);
  return made;
}

using Fault = FaceFault;

const std::vector<Fault>& faults() {
  static const std::vector<Fault> all = {
      {"AsMade", [](const TopoDS_Face&, double) {}},
      {"VertexMoved", [](const TopoDS_Face& f, double by) { move_vertex(f, gp_Vec(0.6, 0.48, 0.64) * by * kTol); }},
      {"EdgeCurveMoved",
       [](const TopoDS_Face& f, double by) {
         const TopoDS_Edge e = edge_of(f, 2);
         double a, b;
         Handle(Geom_Curve) c = BRep_Tool::Curve(e, a, b);
         gp_Trsf t;
         t.SetTranslation(gp_Vec(0, 0.8, 0.6) * by * kTol);
         BRep_Builder().UpdateEdge(e, Handle(Geom_Curve)::DownCast(c->Transformed(t)), BRep_Tool::Tolerance(e));
       }},
      {"ParameterCurveMoved",
       [](const TopoDS_Face& f, double by) {
         move_pcurve(f, 1, [&](const Handle(Geom2d_Curve)&, double, double, gp_Trsf2d& t) {
           t.SetTranslation(gp_Vec2d(0.8, 0.6) * by * kTol);
         });
       }},
      {"ParameterCurveTurned",
       [](const TopoDS_Face& f, double by) {
         move_pcurve(f, 3, [&](const Handle(Geom2d_Curve)& c, double a, double b, gp_Trsf2d& t) {
           t.SetRotation(c->Value(a), by * kTol / std::max(1e-300, b - a));
         });
       }},
      {"ToleranceShrunk",
       [](const TopoDS_Face& f, double by) {
         // the vertex and edge tolerances made smaller than the data's own spread
         TopTools_IndexedMapOfShape vs;
         TopExp::MapShapes(f, TopAbs_VERTEX, vs);
         for (int i = 1; i <= vs.Extent(); ++i) {
           const TopoDS_Vertex v = TopoDS::Vertex(vs(i));
           BRep_Builder().UpdateVertex(v, BRep_Tool::Pnt(v), kTol / (1 + by));
         }
       }},
      {"SameParameterCleared",
       [](const TopoDS_Face& f, double) { BRep_Builder().SameParameter(edge_of(f, 2), Standard_False); }},
      {"RangeChanged",
       [](const TopoDS_Face& f, double by) {
         const TopoDS_Edge e = edge_of(f, 1);
         double a, b;
         BRep_Tool::Range(e, a, b);
         BRep_Builder().Range(e, a, b + by * kTol);
       }},
      {"WireTurned", [](const TopoDS_Face& f, double) { turn_wire(f); }},
  };
  return all;
}

const double kAmounts[] = {0.01, 0.2, 0.3, 0.5, 0.9, 1.1, 2, 10, 1e3};

class FlatTriangleCheck : public KernelTest {};

TEST_F(FlatTriangleCheck, PassesOnlyFacesTheCheckerFindsValid) {
  std::mt19937 random(20261216);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI);
  VerdictTally tally;
  for (const Shape& s : kShapes) {
    for (int turn = 0; turn < 3; ++turn) {
      gp_Trsf t;
      t.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(std::cos(angle(random)), std::sin(angle(random)), 0.3)),
                    angle(random));
      const TopoDS_Shape made = solid_with(s, t);
      ASSERT_FALSE(made.IsNull()) << s.label << ": " << occt_last_error();
      for (const Fault& fault : faults()) {
        for (double by : kAmounts) {
          compare_verdicts(made, fault, by, 6, kernel::flat_triangle_proved_sound,
                           std::string(s.label) + " turned " + std::to_string(turn), tally);
        }
      }
    }
  }
  // The table reaches both sides: faces the checker refuses, and most valid faces proved without it.
  EXPECT_GT(tally.refused, tally.cases / 20);
  EXPECT_GT(tally.proved, tally.valid / 2);
}

// Ordinary triangles as Mesh to Solid makes them are proved, from each side of their edges.
TEST_F(FlatTriangleCheck, ProvesTheFacesOfAnOrdinarySolid) {
  const TopoDS_Shape made = solid_with(kShapes[0], gp_Trsf());
  ASSERT_FALSE(made.IsNull());
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(made, TopAbs_FACE, faces);
  ASSERT_EQ(faces.Extent(), 6);
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(kernel::flat_triangle_proved_sound(TopoDS::Face(faces(i)))) << i;
}

}  // namespace
}  // namespace korvel::testing
