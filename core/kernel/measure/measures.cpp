// Volume, area and centre of mass of a shape, freeform patches integrated span by span.
#include "kernel/measure/measures.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Sinert.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRepTools.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>
#include <gp_XY.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <vector>

namespace korvel::kernel {

namespace {

// Gauss-Legendre points and weights on [-1, 1]: exact to degree 15, which a cubic patch's volume integrand has.
constexpr std::array<double, 8> kGaussX = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                           -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                           0.7966664774136267,  0.9602898564975363};
constexpr std::array<double, 8> kGaussW = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                           0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                           0.2223810344533745, 0.1012285362903763};

bool freeform_type(GeomAbs_SurfaceType type) {
  return type == GeomAbs_BSplineSurface || type == GeomAbs_BezierSurface || type == GeomAbs_OffsetSurface;
}

// Whether a parameter curve runs along one side of the rectangle: each of its points lies on one and the same side,
// within the edge's tolerance and a thousandth of the face's size. A STEP round trip hands some sides back as spline
// curves projected from the edges, and where a form's patches meet smoothly only to within a small angle the edges
// between their offsets lie a few hundredths of a millimetre off each offset's side, which the reader's projection
// then follows with a tolerance far smaller.
bool on_rectangle_side(const TopoDS_Edge& edge, const TopoDS_Face& face, const BRepAdaptor_Surface& surface, double u0,
                       double u1, double v0, double v1, double size) {
  double first = 0, last = 0;
  const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
  if (pcurve.IsNull()) return false;
  const double tol = BRep_Tool::Tolerance(edge) + 1e-3 * size;
  bool on[4] = {true, true, true, true};  // u = u0, u = u1, v = v0, v = v1
  constexpr int kPoints = 5;
  for (int i = 0; i < kPoints; ++i) {
    const gp_Pnt2d uv = pcurve->Value(first + (last - first) * i / (kPoints - 1));
    const gp_Pnt p = surface.Value(uv.X(), uv.Y());
    on[0] = on[0] && p.Distance(surface.Value(u0, uv.Y())) <= tol;
    on[1] = on[1] && p.Distance(surface.Value(u1, uv.Y())) <= tol;
    on[2] = on[2] && p.Distance(surface.Value(uv.X(), v0)) <= tol;
    on[3] = on[3] && p.Distance(surface.Value(uv.X(), v1)) <= tol;
  }
  return on[0] || on[1] || on[2] || on[3];
}

struct Sums {
  double volume = 0, area = 0;
  gp_XYZ moment;  // of the volume about the reference point
};

// The sums of one parameter rectangle of a surface at its Gauss points.
struct RectangleSums {
  double volume = 0, area = 0;
  double reach = 0;  // the cones' sizes summed, what the volume's digits are digits of
  gp_XYZ moment;
  void add(const RectangleSums& o, double weight = 1) {
    volume += weight * o.volume;
    area += weight * o.area;
    reach += std::abs(weight) * o.reach;
    moment += o.moment * weight;
  }
  bool within(const RectangleSums& o, double volume_tol, double area_tol) const {
    return std::abs(volume - o.volume) <= volume_tol && std::abs(area - o.area) <= area_tol;
  }
};

// The integrands at one point of the surface: the cone from the reference point over the surface element, its
// moment, and the element's area.
RectangleSums point_sums(const BRepAdaptor_Surface& surface, double u, double v, const gp_Pnt& ref, double sign) {
  gp_Pnt p;
  gp_Vec du, dv;
  surface.D1(u, v, p, du, dv);
  const gp_Vec n = du.Crossed(dv);
  const gp_XYZ r = p.XYZ() - ref.XYZ();
  RectangleSums out;
  out.volume = sign * r.Dot(n.XYZ()) / 3;
  out.reach = std::abs(out.volume);
  out.moment = r * (0.75 * out.volume);
  out.area = n.Magnitude();
  return out;
}

RectangleSums gauss_rectangle(const BRepAdaptor_Surface& surface, double u0, double u1, double v0, double v1,
                              const gp_Pnt& ref, double sign) {
  RectangleSums out;
  const double hu = 0.5 * (u1 - u0), hv = 0.5 * (v1 - v0);
  for (std::size_t a = 0; a < kGaussX.size(); ++a)
    for (std::size_t b = 0; b < kGaussX.size(); ++b)
      out.add(point_sums(surface, u0 + hu * (1 + kGaussX[a]), v0 + hv * (1 + kGaussX[b]), ref, sign),
              hu * hv * kGaussW[a] * kGaussW[b]);
  return out;
}

// How often a rectangle may be halved each way; a span's share of 1e-9 of a face is reached long before.
constexpr int kMostHalvings = 5;

// The rectangle's sums to within the tolerances: its Gauss sums are held against those of its four quarters, and
// where the two differ by more, each quarter is integrated so in turn to a quarter of the tolerances. On a cubic
// patch's span the volume's integrand is a polynomial that the points integrate exactly; the area's is a square
// root, which a sheared or bulging span bends far from any polynomial, and an offset surface's are neither.
void adaptive_rectangle(const BRepAdaptor_Surface& surface, double u0, double u1, double v0, double v1,
                        const gp_Pnt& ref, double sign, const RectangleSums& whole, double volume_tol, double area_tol,
                        int depth, RectangleSums& out) {
  const double um = 0.5 * (u0 + u1), vm = 0.5 * (v0 + v1);
  const std::array<std::array<double, 4>, 4> quarters = {
      {{u0, um, v0, vm}, {um, u1, v0, vm}, {u0, um, vm, v1}, {um, u1, vm, v1}}};
  std::array<RectangleSums, 4> parts;
  RectangleSums sum;
  for (std::size_t k = 0; k < 4; ++k) {
    parts[k] = gauss_rectangle(surface, quarters[k][0], quarters[k][1], quarters[k][2], quarters[k][3], ref, sign);
    sum.add(parts[k]);
  }
  if (depth >= kMostHalvings || sum.within(whole, volume_tol, area_tol)) {
    out.add(sum);
    return;
  }
  for (std::size_t k = 0; k < 4; ++k)
    adaptive_rectangle(surface, quarters[k][0], quarters[k][1], quarters[k][2], quarters[k][3], ref, sign, parts[k],
                       volume_tol / 4, area_tol / 4, depth + 1, out);
}

// Relative to the face's area and to its cones' sizes: the error left is far below the 1e-7 the measures answer for.
constexpr double kPatchPrecision = 1e-10;

// From a to b, cut at the knots between them.
std::vector<double> cut_at(const TColStd_Array1OfReal& knots, double a, double b) {
  std::vector<double> out{a};
  for (int i = knots.Lower(); i <= knots.Upper(); ++i)
    if (knots(i) > a && knots(i) < b) out.push_back(knots(i));
  out.push_back(b);
  return out;
}

// A whole patch's share: the cone from the reference point over each surface element, span by knot span, each span
// refined until its sums hold.
void add_patch(const TopoDS_Face& face, double u0, double u1, double v0, double v1, const gp_Pnt& ref, Sums& sums) {
  BRepAdaptor_Surface surface(face, /*Restriction=*/Standard_False);
  const auto cuts = [](int count, bool along_u, const BRepAdaptor_Surface& s, double a, double b) {
    TColStd_Array1OfReal knots(1, count + 1);
    if (along_u)
      s.UIntervals(knots, GeomAbs_CN);
    else
      s.VIntervals(knots, GeomAbs_CN);
    return cut_at(knots, a, b);
  };
  const std::vector<double> us = cuts(surface.NbUIntervals(GeomAbs_CN), true, surface, u0, u1);
  const std::vector<double> vs = cuts(surface.NbVIntervals(GeomAbs_CN), false, surface, v0, v1);
  const double sign = face.Orientation() == TopAbs_REVERSED ? -1 : 1;
  std::vector<RectangleSums> spans;
  RectangleSums coarse;
  for (std::size_t i = 0; i + 1 < us.size(); ++i)
    for (std::size_t j = 0; j + 1 < vs.size(); ++j) {
      spans.push_back(gauss_rectangle(surface, us[i], us[i + 1], vs[j], vs[j + 1], ref, sign));
      coarse.add(spans.back());
    }
  RectangleSums total;
  std::size_t k = 0;
  for (std::size_t i = 0; i + 1 < us.size(); ++i)
    for (std::size_t j = 0; j + 1 < vs.size(); ++j, ++k) {
      // Each span answers for its share of the face's tolerance.
      const double share = coarse.area > 0 ? spans[k].area / coarse.area : 1.0 / static_cast<double>(spans.size());
      adaptive_rectangle(surface, us[i], us[i + 1], vs[j], vs[j + 1], ref, sign, spans[k],
                         kPatchPrecision * coarse.reach * share, kPatchPrecision * coarse.area * share, 0, total);
    }
  sums.volume += total.volume;
  sums.area += total.area;
  sums.moment += total.moment;
}

// Whether OpenCASCADE's default points integrate the face to the last digits: a plane, cylinder or cone bounded by
// lines and conics. A spline among its edges (where a wall meets a loft, a round runs into a hole) or any other
// surface leaves an error of up to some 1e-5 of its measures, so such a face is integrated to a set precision.
bool plain_face(const TopoDS_Face& face) {
  switch (BRepAdaptor_Surface(face, Standard_False).GetType()) {
    case GeomAbs_Plane:
    case GeomAbs_Cylinder:
    case GeomAbs_Cone:
      break;
    default:
      return false;
  }
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    if (BRep_Tool::Degenerated(edge)) continue;
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return false;
    switch (GeomAdaptor_Curve(curve).GetType()) {
      case GeomAbs_Line:
      case GeomAbs_Circle:
      case GeomAbs_Ellipse:
        continue;
      default:
        return false;
    }
  }
  return true;
}

// Any other face's share, as OpenCASCADE integrates it, about the same reference point: a plain face with its
// default points, any other to a set precision (a freeform face trimmed to walls and rims would lose as much as the
// whole patches otherwise).
void add_face(const TopoDS_Face& face, const gp_Pnt& ref, Sums& sums) {
  BRepGProp_Face integrand(face);
  const bool flat = plain_face(face);
  constexpr double kPrecision = 1e-9;
  BRepGProp_Vinert volume;
  BRepGProp_Sinert area;
  if (BRep_Tool::NaturalRestriction(face)) {
    if (flat) {
      volume = BRepGProp_Vinert(integrand, ref);
      area = BRepGProp_Sinert(integrand, ref);
    } else {
      volume = BRepGProp_Vinert(integrand, ref, kPrecision);
      area = BRepGProp_Sinert(integrand, ref, kPrecision);
    }
  } else {
    BRepGProp_Domain volume_domain(face), area_domain(face);
    if (flat) {
      volume = BRepGProp_Vinert(integrand, volume_domain, ref);
      area = BRepGProp_Sinert(integrand, area_domain, ref);
    } else {
      volume = BRepGProp_Vinert(integrand, volume_domain, ref, kPrecision);
      area = BRepGProp_Sinert(integrand, area_domain, ref, kPrecision);
    }
  }
  sums.volume += volume.Mass();
  sums.moment += (volume.CentreOfMass().XYZ() - ref.XYZ()) * volume.Mass();
  sums.area += area.Mass();
}

}  // namespace

bool whole_freeform_patch(const TopoDS_Face& face, double& u0, double& u1, double& v0, double& v1) {
  const BRepAdaptor_Surface surface(face, /*Restriction=*/Standard_False);
  if (!freeform_type(surface.GetType())) return false;
  double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  BRepTools::UVBounds(face, a0, a1, b0, b1);
  if (!(a1 > a0) || !(b1 > b0)) return false;
  if (!BRep_Tool::NaturalRestriction(face)) {
    int wires = 0;
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next())
      if (++wires > 1) return false;
    const double size =
        surface.Value(a0, b0).Distance(surface.Value(a1, b1)) + surface.Value(a0, b1).Distance(surface.Value(a1, b0));
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
      if (!on_rectangle_side(TopoDS::Edge(e.Current()), face, surface, a0, a1, b0, b1, size)) return false;
  }
  u0 = a0, u1 = a1, v0 = b0, v1 = b1;
  return true;
}

ShapeMeasures measure_shape(const TopoDS_Shape& shape) {
  ShapeMeasures out;
  bool face_by_face = false;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More() && !face_by_face; ex.Next())
    face_by_face = !plain_face(TopoDS::Face(ex.Current()));
  if (!face_by_face) {
    GProp_GProps volume, area;
    BRepGProp::VolumeProperties(shape, volume, /*OnlyClosed=*/false, /*SkipShared=*/false, /*UseTriangulation=*/false);
    BRepGProp::SurfaceProperties(shape, area, /*SkipShared=*/false, /*UseTriangulation=*/false);
    out.volume = volume.Mass();
    out.area = area.Mass();
    out.centre = volume.CentreOfMass();
    return out;
  }
  // About the mean of the vertices met face by face, as OpenCASCADE's properties take it: far-off shapes lose no
  // digits to large coordinates, and an open sheet's volume and centre (those of the cones from this point) stay
  // what they always were.
  gp_XYZ sum;
  int count = 0;
  for (TopExp_Explorer ex(shape, TopAbs_VERTEX); ex.More(); ex.Next(), ++count)
    sum += BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ();
  const gp_Pnt ref(count > 0 ? sum / count : gp_XYZ());
  Sums sums;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    double u0, u1, v0, v1;
    if (whole_freeform_patch(face, u0, u1, v0, v1))
      add_patch(face, u0, u1, v0, v1, ref, sums);
    else
      add_face(face, ref, sums);
  }
  out.volume = sums.volume;
  out.area = sums.area;
  out.centre = sums.volume != 0 ? gp_Pnt(ref.XYZ() + sums.moment / sums.volume) : ref;
  return out;
}

namespace {

// An edge's curve in the plane's parameters: the one the edge keeps on the face, or its 3D curve laid on the plane
// (what OpenCASCADE would project it to, again on every call). Lines and conics only: OpenCASCADE's default points
// integrate those to the last digits, while on splines they miss by up to some thousandths (a periodic spline), and
// the sums must follow what measure_shape integrates, not mend it.
class PlaneCurve {
 public:
  bool load(const Handle(Geom2d_Curve)& curve, double first, double last) {
    flat_.Load(curve, first, last);
    on_plane_ = false;
    return cut(flat_.GetType(), first, last);
  }
  bool load(const Handle(Geom_Curve)& curve, double first, double last, const gp_Trsf& into_plane,
            const gp_Ax3& plane) {
    space_.Load(curve, first, last);
    on_plane_ = true;
    into_plane_ = into_plane;
    moved_ = into_plane.Form() != gp_Identity;
    origin_ = plane.Location().XYZ();
    x_ = plane.XDirection().XYZ();
    y_ = plane.YDirection().XYZ();
    return cut(space_.GetType(), first, last);
  }
  void d1(double t, gp_XY& p, gp_XY& d) const {
    if (!on_plane_) {
      gp_Pnt2d q;
      gp_Vec2d v;
      flat_.D1(t, q, v);
      p = q.XY();
      d = v.XY();
      return;
    }
    gp_Pnt q;
    gp_Vec v;
    space_.D1(t, q, v);
    if (moved_) {
      q.Transform(into_plane_);
      v.Transform(into_plane_);
    }
    const gp_XYZ r = q.XYZ() - origin_;
    p.SetCoord(r.Dot(x_), r.Dot(y_));
    d.SetCoord(v.XYZ().Dot(x_), v.XYZ().Dot(y_));
  }
  gp_XY at(double t) const {
    gp_XY p, d;
    d1(t, p, d);
    return p;
  }
  // The parameters that cut the curve into spans the quadrature integrates to some 1e-15: one for a line (exact), an
  // eighth of a turn for a conic (a trigonometric polynomial of the second order).
  const std::vector<double>& cuts() const { return cuts_; }

 private:
  bool cut(GeomAbs_CurveType type, double first, double last) {
    if (!(last > first) || !std::isfinite(first) || !std::isfinite(last)) return false;
    int spans = 1;
    if (type == GeomAbs_Circle || type == GeomAbs_Ellipse) {
      const double eighths = std::ceil((last - first) / (std::numbers::pi / 4));
      if (!(eighths <= 16)) return false;  // more than two turns is no edge of a face
      spans = std::max(1, static_cast<int>(eighths));
    } else if (type != GeomAbs_Line) {
      return false;
    }
    cuts_.resize(static_cast<std::size_t>(spans) + 1);
    for (int k = 0; k < spans; ++k) cuts_[static_cast<std::size_t>(k)] = first + (last - first) * k / spans;
    cuts_.back() = last;
    return true;
  }

  Geom2dAdaptor_Curve flat_;
  GeomAdaptor_Curve space_;
  bool on_plane_ = false, moved_ = false;
  gp_Trsf into_plane_;
  gp_XYZ origin_, x_, y_;
  std::vector<double> cuts_;
};

// The parameter curve the edge keeps on the surface at that place, looked up as OpenCASCADE's own lookup does but
// never made up by projection when there is none (`curve` null then). False for an edge that keeps two there (a
// seam), which no flat face should have.
bool kept_pcurve(const TopoDS_Edge& edge, const Handle(Geom_Surface)& surface, const TopLoc_Location& at,
                 Handle(Geom2d_Curve)& curve, double& first, double& last) {
  curve.Nullify();
  const TopLoc_Location loc = at.Predivided(edge.Location());
  const auto* tedge = static_cast<const BRep_TEdge*>(edge.TShape().get());
  for (BRep_ListIteratorOfListOfCurveRepresentation it(tedge->Curves()); it.More(); it.Next()) {
    const Handle(BRep_CurveRepresentation)& rep = it.Value();
    if (!rep->IsCurveOnSurface(surface, loc)) continue;
    const auto* on = static_cast<const BRep_GCurve*>(rep.get());
    if (on->IsCurveOnClosedSurface()) return false;
    on->Range(first, last);
    curve = on->PCurve();
    return true;
  }
  return true;
}

}  // namespace

bool flat_face_share(const TopoDS_Face& face, FaceShare& out) {
  const TopAbs_Orientation orientation = face.Orientation();
  if (orientation != TopAbs_FORWARD && orientation != TopAbs_REVERSED) return false;
  TopLoc_Location at;
  const Handle(Geom_Surface)& surface = BRep_Tool::Surface(face, at);
  if (surface.IsNull()) return false;
  Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(surface);
  if (plane.IsNull()) {
    const Handle(Geom_RectangularTrimmedSurface) trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface);
    if (!trimmed.IsNull()) plane = Handle(Geom_Plane)::DownCast(trimmed->BasisSurface());
  }
  if (plane.IsNull()) return false;
  const gp_Trsf& place = at.Transformation();
  if (place.IsNegative() || place.ScaleFactor() != 1) return false;
  const gp_Ax3& axes = plane->Position();
  // The area inside the boundary in the plane's parameters, as OpenCASCADE's points take it: the integral of
  // (u - least u) dv along the edges of the face as its surface sees it (a forward face's outer wire runs
  // anticlockwise), which also counts a gap between two edges' ends as it does. Summed from the first point's u
  // for the digits, the least u taken off at the end.
  PlaneCurve curve;
  bool started = false;
  gp_XY start;
  double sum = 0, rise = 0, least = 0;
  int wires = 0;
  for (TopoDS_Iterator w(face.Oriented(TopAbs_FORWARD)); w.More(); w.Next()) {
    const TopoDS_Shape& wire = w.Value();
    if (wire.ShapeType() != TopAbs_WIRE || !BRep_Tool::IsClosed(wire)) return false;
    ++wires;
    gp_XY chords;  // a wire that closes comes back to where it began, to within a millionth of its extent
    double extent = 0;
    for (TopoDS_Iterator e(wire); e.More(); e.Next()) {
      if (e.Value().ShapeType() != TopAbs_EDGE) return false;
      const TopoDS_Edge& edge = TopoDS::Edge(e.Value());
      const TopAbs_Orientation along = edge.Orientation();
      if (along != TopAbs_FORWARD && along != TopAbs_REVERSED) return false;
      if (BRep_Tool::Degenerated(edge)) return false;
      double first = 0, last = 0;
      Handle(Geom2d_Curve) pcurve;
      if (!kept_pcurve(edge, surface, at, pcurve, first, last)) return false;
      if (!pcurve.IsNull()) {
        if (!curve.load(pcurve, first, last)) return false;
      } else {
        TopLoc_Location curve_at;
        const Handle(Geom_Curve)& space = BRep_Tool::Curve(edge, curve_at, first, last);
        if (space.IsNull()) return false;
        if (!curve.load(space, first, last, curve_at.Predivided(at).Transformation(), axes)) return false;
      }
      const std::vector<double>& cuts = curve.cuts();
      const gp_XY p0 = curve.at(cuts.front()), p1 = curve.at(cuts.back());
      if (!started) start = p0, started = true;
      // (u0 - start) (v1 - v0), exact, and the integral of (u - u0) dv, exact on a line.
      double integral = (p0.X() - start.X()) * (p1.Y() - p0.Y());
      least = std::min({least, p0.X() - start.X(), p1.X() - start.X()});
      for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double half = 0.5 * (cuts[i + 1] - cuts[i]);
        double span = 0;
        for (std::size_t k = 0; k < kGaussX.size(); ++k) {
          gp_XY p, d;
          curve.d1(cuts[i] + half * (1 + kGaussX[k]), p, d);
          span += kGaussW[k] * (p.X() - p0.X()) * d.Y();
          least = std::min(least, p.X() - start.X());
          extent = std::max(extent, (p - p0).Modulus());
        }
        integral += half * span;
      }
      const double sense = along == TopAbs_REVERSED ? -1 : 1;
      sum += sense * integral;
      rise += sense * (p1.Y() - p0.Y());
      chords += sense * (p1 - p0);
      extent = std::max(extent, (p1 - p0).Modulus());
    }
    if (!(chords.Modulus() <= 1e-6 * extent)) return false;
  }
  const double area = sum - least * rise;
  if (wires == 0 || !(area > 0) || !std::isfinite(area)) return false;
  // The cone from the origin over each point: a third of the plane's height over the origin (along the normal the
  // face's side gives) times the area.
  const gp_Dir normal = gp_Dir(axes.XDirection().XYZ().Crossed(axes.YDirection().XYZ())).Transformed(place);
  const gp_Pnt origin = axes.Location().Transformed(place);
  const double side = orientation == TopAbs_REVERSED ? -1 : 1;
  const double volume = side * origin.XYZ().Dot(normal.XYZ()) * area / 3;
  if (!std::isfinite(volume)) return false;
  out.volume = volume;
  out.area = area;
  out.follows = true;
  return true;
}

FaceShare integrated_face_share(const TopoDS_Face& face) {
  FaceShare out;
  const TopAbs_Orientation orientation = face.Orientation();
  if (orientation != TopAbs_FORWARD && orientation != TopAbs_REVERSED) return out;
  TopLoc_Location at;
  if (BRep_Tool::Surface(face, at).IsNull()) return out;
  double u0, u1, v0, v1;
  if (whole_freeform_patch(face, u0, u1, v0, v1)) return out;
  BRepGProp_Face integrand(face);
  const bool natural = !TopoDS_Iterator(face).More();
  BRepGProp_Domain domain;
  if (!natural) domain.Init(face);
  BRepGProp_Vinert volume;
  volume.SetLocation(gp_Pnt(0, 0, 0));
  BRepGProp_Sinert area;
  area.SetLocation(gp_Pnt(0, 0, 0));
  if (natural) {
    volume.Perform(integrand);
    area.Perform(integrand);
  } else {
    volume.Perform(integrand, domain);
    domain.Init(face);
    area.Perform(integrand, domain);
  }
  out.volume = volume.Mass();
  out.area = area.Mass();
  out.follows = true;
  return out;
}

FaceShare face_share(const TopoDS_Face& face) {
  FaceShare out;
  if (flat_face_share(face, out)) return out;
  return integrated_face_share(face);
}

}  // namespace korvel::kernel
