// Profile faces, path wires and polylines built from segment buffers on a plane frame.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeFix_Face.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "kernel/base/plane_frame.h"
#include "kernel/base/tolerances.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {
namespace {

// Turns flat buffers of doubles into sketch edges on a plane frame, chains them into wires and
// hands the resulting face or wire to the registry. A record is a kind, a count of values, then
// the values; add_profile_segment decodes one and moves the shared cursor on, so records must be
// read in order. Profile faces need each loop closed and cut the later loops out of the first,
// while the named and unnamed wire entries share segment_wire and may stay open. The polyline
// entry takes 3D points directly and uses no frame. Failures found here set an error text and
// return 0.
enum class SegKind { line = 0, arc = 1, circle = 2, ellipse = 3, spline = 4, bezier = 5 };

constexpr const char* kCurvesFailed = "could not build the sketch curves";

// Diagonal of the tight bounding box, so a flat 3 by 4 outline gives 5. A void box gives 0, which
// callers comparing against a minimum see as too small.
double extent(const TopoDS_Shape& s) {
  Bnd_Box box;
  BRepBndLib::AddOptimal(s, box, /*useTriangulation=*/false, /*useShapeTolerance=*/false);
  return box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
}

// Fits a curve through the n / 2 coordinate pairs in v. When the last pair repeats the first, the
// repeat is dropped and the curve is made periodic: A, B, C, A arrives as n = 8, k = 4 and is
// fitted through three points. On failure it sets the error text and `failed`, and the null edge
// it returns must not be added to a wire.
TopoDS_Edge spline_edge(const gp_Ax3& ax, const double* v, int n, bool& failed) {
  int k = n / 2;
  // n > 5 asks for at least three pairs, so two coincident points are not taken for a closed curve
  // with a single point left.
  bool periodic =
      n > 5 && std::hypot(v[0] - v[2 * (k - 1)], v[1] - v[2 * (k - 1) + 1]) < korvel::tolerance::kDegenerateLength;
  int used = periodic ? k - 1 : k;
  if (used < 2) {
    set_last_error("spline needs at least two fit points");
    failed = true;
    return {};
  }
  Handle(TColgp_HArray1OfPnt) pts = new TColgp_HArray1OfPnt(1, used);
  for (int i = 0; i < used; ++i) pts->SetValue(i + 1, plane_point(ax, v[2 * i], v[2 * i + 1]));
  // The interpolation raises on a point repeated in a row.
  for (int i = 1; i < used; ++i) {
    if (pts->Value(i).Distance(pts->Value(i + 1)) < korvel::tolerance::kConfusion) {
      set_last_error("spline passes twice through the same point in a row");
      failed = true;
      return {};
    }
  }
  GeomAPI_Interpolate interp(pts, periodic, korvel::tolerance::kSplineFit);
  interp.Perform();
  if (!interp.IsDone()) {
    set_last_error("spline interpolation failed");
    failed = true;
    return {};
  }
  return BRepBuilderAPI_MakeEdge(interp.Curve()).Edge();
}

// Each span of the chain is exactly the cubic Bezier of its four poles.
TopoDS_Edge bezier_edge(const gp_Ax3& ax, const double* v, int n, bool& failed) {
  int k = n / 2;
  // Neighbouring spans share an end pole, so m spans need 3 * m + 1 poles. Seven poles give m = 2
  // and pass; six give m = 1, which needs four, and are refused.
  int m = (k - 1) / 3;
  if (m < 1 || k != 3 * m + 1) {
    set_last_error("bad spline poles");
    failed = true;
    return {};
  }
  TColgp_Array1OfPnt poles(1, k);
  for (int i = 0; i < k; ++i) poles.SetValue(i + 1, plane_point(ax, v[2 * i], v[2 * i + 1]));
  TColStd_Array1OfReal knots(1, m + 1);
  TColStd_Array1OfInteger mults(1, m + 1);
  for (int i = 0; i <= m; ++i) {
    knots.SetValue(i + 1, i);
    // End knots of multiplicity 4 clamp the cubic to its first and last poles; inner knots of 3
    // make it pass through each shared pole. The sum must equal poles + degree + 1: for seven
    // poles, 4 + 3 + 4 = 11.
    mults.SetValue(i + 1, (i == 0 || i == m) ? 4 : 3);
  }
  Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(poles, knots, mults, 3);
  return BRepBuilderAPI_MakeEdge(curve).Edge();
}

// Decodes the segment at cur, moves cur past it and adds its edge to the wire builder.
bool add_profile_segment(BRepBuilderAPI_MakeWire& wire, const gp_Ax3& ax, const double*& cur) {
  const int kind = static_cast<int>(cur[0]);
  const int n = static_cast<int>(cur[1]);
  const double* v = cur + 2;
  cur += n + 2;  // before any work: a failing segment has been passed over already

  const gp_Dir normal = ax.Direction();
  TopoDS_Edge edge;
  bool failed = false;
  bool has_edge = true;
  switch (static_cast<SegKind>(kind)) {
    case SegKind::line: {
      gp_Pnt a = plane_point(ax, v[0], v[1]);
      gp_Pnt b = plane_point(ax, v[2], v[3]);
      // Returning here also skips the IsDone test below, which an still empty wire builder would
      // fail if the loop opened with such a line.
      if (a.Distance(b) < korvel::tolerance::kDegenerateLength) return true;  // a zero-length line is ignored
      edge = BRepBuilderAPI_MakeEdge(a, b).Edge();
      break;
    }
    case SegKind::arc: {
      gp_Pnt start = plane_point(ax, v[0], v[1]);
      gp_Pnt end = plane_point(ax, v[2], v[3]);
      gp_Pnt on = plane_point(ax, v[4], v[5]);
      // The buffer holds start, end, then the point on the arc, but the constructor wants that
      // point in the middle.
      GC_MakeArcOfCircle arc(start, on, end);
      if (!arc.IsDone()) {
        set_last_error("arc points lie on one line");
        return false;
      }
      edge = BRepBuilderAPI_MakeEdge(arc.Value()).Edge();
      break;
    }
    case SegKind::circle: {
      // Written as a negation so that NaN is refused along with zero and negative radii.
      if (!(v[2] > 0)) {
        set_last_error("circle radius must be more than 0");
        return false;
      }
      // The frame's X direction fixes where the circle starts and ends: its single vertex lies at
      // the centre plus the radius along X.
      gp_Circ circ(gp_Ax2(plane_point(ax, v[0], v[1]), normal, ax.XDirection()), v[2]);
      edge = BRepBuilderAPI_MakeEdge(circ).Edge();
      break;
    }
    case SegKind::ellipse: {
      double r1 = v[2], r2 = v[3], rot = v[4];
      if (!(r1 > 0 && r2 > 0)) {
        set_last_error("ellipse radii must be more than 0");
        return false;
      }
      // gp_Elips needs the major radius first. Radii 2 and 5 with rotation 0 become 5 and 2 with a
      // quarter turn, which is the same ellipse.
      if (r1 < r2) {
        std::swap(r1, r2);
        rot += std::numbers::pi / 2;
      }
      gp_Vec major = gp_Vec(ax.XDirection()) * std::cos(rot) + gp_Vec(ax.YDirection()) * std::sin(rot);
      gp_Elips elips(gp_Ax2(plane_point(ax, v[0], v[1]), normal, gp_Dir(major)), r1, r2);
      edge = BRepBuilderAPI_MakeEdge(elips).Edge();
      break;
    }
    case SegKind::spline:
      edge = spline_edge(ax, v, n, failed);
      break;
    case SegKind::bezier:
      edge = bezier_edge(ax, v, n, failed);
      break;
    default:
      has_edge = false;  // unknown kinds add nothing
      break;
  }
  if (failed) return false;
  if (has_edge) wire.Add(edge);
  // The builder stops being done when an added edge does not meet the wire built so far, so
  // segments must come in connected order.
  if (!wire.IsDone()) {
    set_last_error("profile is not a connected chain");
    return false;
  }
  return true;
}

}  // namespace

// Inside=true makes the wire bound the finite region of the plane whichever way it was drawn. A
// failed build gives a null face, which callers must test for.
TopoDS_Face make_face_fixed(const gp_Ax3& ax, const TopoDS_Wire& wire) {
  BRepBuilderAPI_MakeFace make(gp_Pln(ax), wire, /*Inside=*/true);
  if (!make.IsDone()) return {};
  ShapeFix_Face fix(make.Face());
  fix.Perform();
  return fix.Face();
}

}  // namespace korvel::kernel

using namespace korvel::kernel;

// Loop i takes counts[i] records from segbuf; loop 0 is the outer boundary and the rest are holes.
// names_given may be null, as may its single entries, and a generated name is then used.
extern "C" int occt_profile_face(const double plane[9], int nloops, const int* counts, const double* segbuf,
                                 const char* const* names_given) {
  return guarded_as(kCurvesFailed, 0, [&] {
    const gp_Ax3 ax = plane_placement(plane);
    const double* cur = segbuf;
    std::vector<TopoDS_Wire> wires;
    // Each edge is named as the caller names its segment, else by its loop and segment (after the sketch region,
    // when the caller names one), so the faces swept from it are named after them.
    const std::string region = naming_part();
    auto names = std::make_shared<NameMap>();
    names->edges = true;
    // Runs on across loops, while j restarts: with counts 4 and 1, the second loop's only segment
    // reads names_given[4]. It also advances for segments that make no edge, keeping names aligned
    // with records.
    int given = 0;
    for (int i = 0; i < nloops; ++i) {
      BRepBuilderAPI_MakeWire make;
      for (int j = 0; j < counts[i]; ++j, ++given) {
        // The builder's last edge is compared before and after, because a skipped segment leaves
        // it unchanged and its name must not replace the previous edge's. The edge is asked of the
        // builder since that may hold a copy sharing the wire's vertices.
        const TopoDS_Edge before = make.IsDone() ? make.Edge() : TopoDS_Edge();
        if (!add_profile_segment(make, ax, cur)) return 0;
        if (make.IsDone() && !make.Edge().IsSame(before))
          names->map.Bind(make.Edge(), names_given != nullptr && names_given[given] != nullptr
                                           ? std::string(names_given[given])
                                           : korvel::name_of::loop_segment(region, static_cast<std::size_t>(i),
                                                                           static_cast<std::size_t>(j)));
      }
      // A loop with no edges also ends here, since its builder was never done.
      if (!make.IsDone() || !BRep_Tool::IsClosed(make.Wire())) {
        set_last_error("profile loop is not closed");
        return 0;
      }
      if (extent(make.Wire()) < korvel::tolerance::kSmallestProfile) {
        set_last_error("profile loop is smaller than the modelling tolerance (0.0001 mm)");
        return 0;
      }
      wires.push_back(make.Wire());
    }
    if (wires.empty()) {
      set_last_error("empty profile");
      return 0;
    }
    TopoDS_Face outer = make_face_fixed(ax, wires[0]);
    if (outer.IsNull()) {
      set_last_error("could not build face from profile");
      return 0;
    }
    // The face itself, as a surface body, is the feature's profile.
    names->map.Bind(outer, korvel::name_of::profile(naming_feature(), region));
    // Each hole is cut as a face of its own, so its direction and its reach do not matter.
    TopoDS_Shape current = outer;
    Names named = names;
    for (std::size_t i = 1; i < wires.size(); ++i) {
      TopoDS_Face hole = make_face_fixed(ax, wires[i]);
      if (hole.IsNull()) continue;
      // Cuts accumulate: each hole is taken from the result of the one before, so `current` must
      // be replaced after every cut.
      BRepAlgoAPI_Cut cut(current, hole, thread_progress());
      if (cut.HasErrors() || !cut.IsDone()) {
        set_last_error("could not cut inner profile loop");
        return 0;
      }
      BuilderHistory history(cut);
      named = carry_names({{current, named}, {hole, named}}, history, cut.Shape(), false);
      current = cut.Shape();
    }
    int faces = 0;
    TopoDS_Shape only;
    // `only` ends up as the last face visited and is used just when it is the sole one, so a
    // single face is registered bare rather than inside the cut's compound. Holes that split the
    // profile leave several faces, and the whole shape is kept.
    for (TopExp_Explorer ex(current, TopAbs_FACE); ex.More(); ex.Next(), ++faces) only = ex.Current();
    return registry_put(faces == 1 ? only : current, named);
  });
}

namespace {

// The segments chained into one wire; with `names`, edge i is named names[i] (a segment that makes no edge,
// a line of no length, leaves its name unused).
int segment_wire(const double plane[9], int nsegs, const double* segbuf, const char* const* names) {
  return guarded_as(kCurvesFailed, 0, [&] {
    const gp_Ax3 ax = plane_placement(plane);
    const double* cur = segbuf;
    BRepBuilderAPI_MakeWire make;
    std::shared_ptr<NameMap> named;
    // Without names the map stays null and the wire is registered unnamed.
    if (names != nullptr) {
      named = std::make_shared<NameMap>();
      named->edges = true;
    }
    for (int i = 0; i < nsegs; ++i) {
      const TopoDS_Edge before = make.IsDone() ? make.Edge() : TopoDS_Edge();
      if (!add_profile_segment(make, ax, cur)) return 0;
      if (named && make.IsDone() && !make.Edge().IsSame(before)) named->map.Bind(make.Edge(), names[i]);
    }
    // Also reached when there are no segments or only zero-length lines. Unlike a profile loop,
    // the chain need not close.
    if (!make.IsDone()) {
      set_last_error("path is not connected");
      return 0;
    }
    return registry_put(make.Wire(), named);
  });
}

}  // namespace

extern "C" int occt_path_wire(const double plane[9], int nsegs, const double* segbuf) {
  return segment_wire(plane, nsegs, segbuf, nullptr);
}

// A non-null `names` needs a valid string for each segment that makes an edge, as entries are
// bound without the null test that occt_profile_face makes.
extern "C" int occt_profile_wire(const double plane[9], int nsegs, const double* segbuf, const char* const* names) {
  return segment_wire(plane, nsegs, segbuf, names);
}

// Reads 3 * npoints doubles as x, y, z, so point 2 starts at points[6]. A point equal to the one
// before adds no edge, which is why points that all coincide leave the polygon undone.
extern "C" int occt_polyline_path(int npoints, const double* points) {
  return guarded(0, [&] {
    BRepBuilderAPI_MakePolygon polygon;
    for (int i = 0; i < npoints; ++i) {
      polygon.Add(gp_Pnt(points[3 * i], points[3 * i + 1], points[3 * i + 2]));
    }
    if (!polygon.IsDone()) {
      set_last_error("path needs at least two different points");
      return 0;
    }
    return registry_put(polygon.Wire());
  });
}
