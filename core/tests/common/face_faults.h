// Ways to move one face's data off, for tests that compare a quick verdict on a face with OpenCASCADE's
// checker: each changes the face's own edges, vertices or wire in place (apply them to a copy).
#pragma once

#include <gtest/gtest.h>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf2d.hxx>

#include <algorithm>
#include <functional>
#include <string>

namespace korvel::testing {

// A way to move a face's data off by an amount (in tolerances or whatever unit the test takes).
struct FaceFault {
  const char* label;
  std::function<void(const TopoDS_Face&, double by)> apply;
};

// The face's n-th edge or vertex (from 1, the last when there are fewer).
inline TopoDS_Shape nth_of(const TopoDS_Shape& s, TopAbs_ShapeEnum type, int n) {
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(s, type, map);
  return map(std::min(n, map.Extent()));
}

inline TopoDS_Edge edge_of(const TopoDS_Face& f, int n) { return TopoDS::Edge(nth_of(f, TopAbs_EDGE, n)); }

// The first vertex moved by `by`.
inline void move_vertex(const TopoDS_Face& f, const gp_Vec& by) {
  const TopoDS_Vertex v = TopoDS::Vertex(nth_of(f, TopAbs_VERTEX, 1));
  BRep_Builder().UpdateVertex(v, BRep_Tool::Pnt(v).Translated(by), BRep_Tool::Tolerance(v));
}

// Edge n's parameter curve on the face replaced by itself moved as `how` sets the move, given the curve
// and its range.
inline void move_pcurve(const TopoDS_Face& f, int n,
                        const std::function<void(const Handle(Geom2d_Curve)&, double, double, gp_Trsf2d&)>& how) {
  const TopoDS_Edge e = edge_of(f, n);
  double a, b;
  Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(e, f, a, b);
  gp_Trsf2d t;
  how(c, a, b, t);
  BRep_Builder().UpdateEdge(e, Handle(Geom2d_Curve)::DownCast(c->Transformed(t)), f, BRep_Tool::Tolerance(e));
}

// The face's wire taken out and put back turned round.
inline void turn_wire(const TopoDS_Face& f) {
  TopoDS_Face g = f;
  const TopoDS_Shape w = nth_of(f, TopAbs_WIRE, 1);
  g.Free(Standard_True);
  BRep_Builder b;
  b.Remove(g, w);
  b.Add(g, w.Reversed());
}

// How a quick verdict on faces went against the checker's.
struct VerdictTally {
  int proved = 0, valid = 0, refused = 0, cases = 0;
};

// Moves the first face of a copy of `made` off by `fault`, then asks `quick` and the checker about each of
// the copy's first `most` faces: a face `quick` passes must be one the checker finds valid.
inline void compare_verdicts(const TopoDS_Shape& made, const FaceFault& fault, double by, int most,
                             const std::function<bool(const TopoDS_Face&)>& quick, const std::string& label,
                             VerdictTally& tally) {
  const TopoDS_Shape copy = BRepBuilderAPI_Copy(made, Standard_True).Shape();
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(copy, TopAbs_FACE, faces);
  fault.apply(TopoDS::Face(faces(1)), by);
  for (int i = 1; i <= std::min(faces.Extent(), most); ++i) {
    const TopoDS_Face f = TopoDS::Face(faces(i));
    const bool fast = quick(f);
    const bool checker = BRepCheck_Analyzer(f, Standard_True).IsValid();
    ++tally.cases;
    tally.proved += fast;
    tally.valid += checker;
    tally.refused += !checker;
    EXPECT_TRUE(!fast || checker) << label << ", " << fault.label << " by " << by << ", face " << i
                                  << ": passed, the checker refuses it";
  }
}

}  // namespace korvel::testing
