// A form's patch is passed without OpenCASCADE's checker only when it is sound: on form bodies of every kind
// (boxes plain, creased and sharp, a torus, a fan, open sheets of quads and of triangles), as made and with
// their data moved off by amounts on both sides of the tolerance, every patch proved sound is one the
// checker finds valid, and every patch of a form as made is proved.
#include <gtest/gtest.h>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf.hxx>
#include <gp_Trsf2d.hxx>

#include <functional>
#include <string>
#include <vector>

#include "../common/face_faults.h"
#include "../kernel/kernel_test.h"
#include "cages.h"
#include "form_bodies.h"
#include "kernel/measure/face_check.h"

namespace korvel {
namespace {

using testing::body_of;
using testing::edge_of;
using testing::move_pcurve;
using testing::move_vertex;
using testing::shape_of;
using testing::turn_wire;

struct Form {
  const char* label;
  testing::Cage (*cage)();
};

const Form kForms[] = {
    {"Box", [] { return testing::box_cage(10); }},
    {"CreasedBox", [] { return testing::creased_box_cage(10); }},
    {"SharpBox", [] { return testing::sharp_box_cage(10); }},
    {"Torus", [] { return testing::torus_cage(6, 4, 30, 10); }},
    {"Fan", testing::fan_cage},
    {"WavyPlane", [] { return testing::plane_cage(4, 3, 2); }},
    {"TriangleSheet", [] { return testing::triangle_sheet(4, 0.3, 0.2); }},
    {"LatticeBox", [] { return testing::lattice_box_cage(4, 10); }},
};

double tolerance_of(const TopoDS_Edge& e) { return BRep_Tool::Tolerance(e); }

using Fault = testing::FaceFault;

const std::vector<Fault>& faults() {
  static const std::vector<Fault> all = {
      {"AsMade", [](const TopoDS_Face&, double) {}},
      {"VertexMoved", [](const TopoDS_Face& f,
                         double by) { move_vertex(f, gp_Vec(0.6, 0.48, 0.64) * by * tolerance_of(edge_of(f, 1))); }},
      {"EdgePoleMoved",
       [](const TopoDS_Face& f, double by) {
         const TopoDS_Edge e = edge_of(f, 2);
         double a, b;
         Handle(Geom_BezierCurve) c = Handle(Geom_BezierCurve)::DownCast(BRep_Tool::Curve(e, a, b)->Copy());
         if (c.IsNull()) return;
         c->SetPole(2, c->Pole(2).Translated(gp_Vec(0, 0.8, 0.6) * by * tolerance_of(e)));
         BRep_Builder().UpdateEdge(e, c, tolerance_of(e));
       }},
      {"SurfacePoleMoved",
       [](const TopoDS_Face& f, double by) {
         // moved in place: the edges' parameter curves stay on the same surface
         Handle(Geom_BSplineSurface) s = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(f));
         if (s.IsNull()) return;
         s->SetPole(2, 1, s->Pole(2, 1).Translated(gp_Vec(0.36, 0.48, 0.8) * by * tolerance_of(edge_of(f, 1))));
       }},
      {"ParameterCurveMoved",
       [](const TopoDS_Face& f, double by) {
         move_pcurve(f, 1, [&](const Handle(Geom2d_Curve)&, double, double, gp_Trsf2d& t) {
           t.SetTranslation(gp_Vec2d(0.8, 0.6) * by * 1e-3);
         });
       }},
      {"ToleranceShrunk",
       [](const TopoDS_Face& f, double by) {
         TopTools_IndexedMapOfShape es;
         TopExp::MapShapes(f, TopAbs_EDGE, es);
         for (int i = 1; i <= es.Extent(); ++i)
           BRep_Builder().UpdateEdge(TopoDS::Edge(es(i)), tolerance_of(TopoDS::Edge(es(i))) / (1 + by));
       }},
      {"SameParameterCleared",
       [](const TopoDS_Face& f, double) { BRep_Builder().SameParameter(edge_of(f, 2), Standard_False); }},
      {"WireTurned", [](const TopoDS_Face& f, double) { turn_wire(f); }},
  };
  return all;
}

const double kAmounts[] = {0.01, 0.2, 0.5, 0.9, 1.5, 10, 1e3};

class FormPatchCheck : public testing::KernelTest {};

TEST_F(FormPatchCheck, PassesOnlyPatchesTheCheckerFindsValid) {
  testing::VerdictTally tally;
  for (const Form& form : kForms) {
    const ShapeHandle h = body_of(form.cage());
    ASSERT_TRUE(h) << form.label;
    const TopoDS_Shape made = shape_of(h);
    for (const Fault& fault : faults()) {
      for (double by : kAmounts) {
        testing::compare_verdicts(made, fault, by, 6, kernel::form_patch_proved_sound, form.label, tally);
      }
    }
  }
  // The table reaches both sides: patches the checker refuses, and most valid patches proved without it.
  EXPECT_GT(tally.refused, tally.cases / 40);
  EXPECT_GT(tally.proved, tally.valid / 2);
}

TEST_F(FormPatchCheck, ProvesEveryPatchOfAFormAsMade) {
  for (const Form& form : kForms) {
    const ShapeHandle h = body_of(form.cage());
    ASSERT_TRUE(h) << form.label;
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape_of(h), TopAbs_FACE, faces);
    for (int i = 1; i <= faces.Extent(); ++i)
      EXPECT_TRUE(kernel::form_patch_proved_sound(TopoDS::Face(faces(i)))) << form.label << " face " << i;
  }
}

}  // namespace
}  // namespace korvel
