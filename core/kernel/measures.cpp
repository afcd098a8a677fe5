// Volume, area and centre of mass of a shape, freeform patches integrated span by span.
#include "kernel/measures.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Sinert.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <unordered_map>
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

// A whole patch's share: the cone from the reference point over each surface element.
void add_patch(const TopoDS_Face& face, double u0, double u1, double v0, double v1, const gp_Pnt& ref, Sums& sums) {
  BRepAdaptor_Surface surface(face, /*Restriction=*/Standard_False);
  const auto cuts = [](int count, bool along_u, const BRepAdaptor_Surface& s, double a, double b) {
    TColStd_Array1OfReal knots(1, count + 1);
    if (along_u)
      s.UIntervals(knots, GeomAbs_CN);
    else
      s.VIntervals(knots, GeomAbs_CN);
    std::vector<double> out{a};
    for (int i = knots.Lower(); i <= knots.Upper(); ++i)
      if (knots(i) > a && knots(i) < b) out.push_back(knots(i));
    out.push_back(b);
    return out;
  };
  std::vector<double> us = cuts(surface.NbUIntervals(GeomAbs_CN), true, surface, u0, u1);
  std::vector<double> vs = cuts(surface.NbVIntervals(GeomAbs_CN), false, surface, v0, v1);
  // An offset surface's integrand is not a polynomial over a span: two pieces a side take it to the last digits.
  const int split = surface.GetType() == GeomAbs_OffsetSurface ? 2 : 1;
  const auto refine = [split](std::vector<double>& c) {
    std::vector<double> out;
    for (std::size_t i = 0; i + 1 < c.size(); ++i)
      for (int k = 0; k < split; ++k) out.push_back(c[i] + (c[i + 1] - c[i]) * k / split);
    out.push_back(c.back());
    c = out;
  };
  refine(us);
  refine(vs);
  const double sign = face.Orientation() == TopAbs_REVERSED ? -1 : 1;
  double volume = 0, area = 0;
  gp_XYZ moment;
  for (std::size_t i = 0; i + 1 < us.size(); ++i)
    for (std::size_t j = 0; j + 1 < vs.size(); ++j) {
      const double hu = 0.5 * (us[i + 1] - us[i]), hv = 0.5 * (vs[j + 1] - vs[j]);
      for (std::size_t a = 0; a < kGaussX.size(); ++a)
        for (std::size_t b = 0; b < kGaussX.size(); ++b) {
          gp_Pnt p;
          gp_Vec du, dv;
          surface.D1(us[i] + hu * (1 + kGaussX[a]), vs[j] + hv * (1 + kGaussX[b]), p, du, dv);
          const gp_Vec n = du.Crossed(dv);
          const double w = hu * hv * kGaussW[a] * kGaussW[b];
          const gp_XYZ r = p.XYZ() - ref.XYZ();
          const double cone = sign * r.Dot(n.XYZ()) / 3 * w;
          volume += cone;
          moment += r * (0.75 * cone);
          area += n.Magnitude() * w;
        }
    }
  sums.volume += volume;
  sums.area += area;
  sums.moment += moment;
}

// Any other face's share, as OpenCASCADE integrates it, about the same reference point: a flat face with its
// default points, a curved one to a set precision (a freeform face trimmed to walls and rims would lose as much as
// the whole patches otherwise).
void add_face(const TopoDS_Face& face, const gp_Pnt& ref, Sums& sums) {
  BRepGProp_Face integrand(face);
  const bool flat = BRepAdaptor_Surface(face, Standard_False).GetType() == GeomAbs_Plane;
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
  bool any_patch = false;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More() && !any_patch; ex.Next()) {
    double u0, u1, v0, v1;
    any_patch = whole_freeform_patch(TopoDS::Face(ex.Current()), u0, u1, v0, v1);
  }
  if (!any_patch) {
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

// A face's share of its solid's volume (about the origin) and of its area, integrated as OpenCASCADE's properties
// integrate each face; `follows` is false for a face those sums would not take as it is.
struct FaceShare {
  double volume = 0;
  double area = 0;
  bool follows = false;
};

FaceShare face_share(const TopoDS_Face& face) {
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

struct FaceHash {
  std::size_t operator()(const TopoDS_Shape& s) const {
    return static_cast<std::size_t>(TopTools_ShapeMapHasher::HashCode(s, 0x7fffffff));
  }
};
struct FaceSame {
  bool operator()(const TopoDS_Shape& a, const TopoDS_Shape& b) const { return a.IsEqual(b); }
};

// Answers kept by the shape itself (its surface or faces, place and side), which keeps the shape alive: a key's
// memory cannot be taken by another shape while its answer is kept. Past `most` shapes the answers kept go,
// whatever rebuild keeps them: they only save time.
template <class Answer>
struct KeptByShape {
  std::mutex lock;
  std::unordered_map<TopoDS_Shape, Answer, FaceHash, FaceSame> answers;
  const std::size_t most;

  explicit KeptByShape(std::size_t most_kept) : most(most_kept) {}

  template <class Work>
  Answer get(const TopoDS_Shape& shape, Work work) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      if (const auto it = answers.find(shape); it != answers.end()) return it->second;
    }
    const Answer answer = work();
    const std::lock_guard<std::mutex> hold(lock);
    if (answers.size() >= most) answers.clear();
    answers.emplace(shape, answer);
    return answer;
  }
  void forget() {
    std::unordered_map<TopoDS_Shape, Answer, FaceHash, FaceSame> gone;
    const std::lock_guard<std::mutex> hold(lock);
    gone.swap(answers);
  }
};

// Never destroyed: the shapes they may still hold at exit would outlive OpenCASCADE's own statics.
KeptByShape<FaceShare>& kept_shares() {
  static auto* const kept = new KeptByShape<FaceShare>(200000);
  return *kept;
}
// A rebuild measures its bodies more than once (the check of a feature's result, the check of the bodies it
// leaves, the body's properties at the end).
KeptByShape<ShapeMeasures>& shapes_measured() {
  static auto* const kept = new KeptByShape<ShapeMeasures>(256);
  return *kept;
}

FaceShare kept_share(const TopoDS_Face& face) {
  return kept_shares().get(face, [&] { return face_share(face); });
}

}  // namespace

ShapeMeasures kept_measures(const TopoDS_Shape& shape) {
  return shapes_measured().get(shape, [&] { return measure_shape(shape); });
}

void forget_face_shares() { keep_face_shares_of({}); }

void keep_face_shares_of(const std::vector<TopoDS_Shape>& shapes) {
  // The faces as the shapes hold them (place and side composed, as an explorer of a body gives them), each body
  // explored once however many states hold it.
  std::unordered_map<TopoDS_Shape, char, FaceHash, FaceSame> bodies, faces;
  for (const TopoDS_Shape& shape : shapes) {
    if (shape.IsNull() || !bodies.emplace(shape, 0).second) continue;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) faces.emplace(ex.Current(), 0);
  }
  // A body's measures last one rebuild.
  shapes_measured().forget();
  KeptByShape<FaceShare>& kept = kept_shares();
  std::unordered_map<TopoDS_Shape, FaceShare, FaceHash, FaceSame> gone;
  {
    const std::lock_guard<std::mutex> hold(kept.lock);
    if (faces.empty()) {
      gone.swap(kept.answers);
    } else {
      for (auto it = kept.answers.begin(); it != kept.answers.end();) {
        if (faces.count(it->first) != 0) {
          ++it;
          continue;
        }
        auto next = std::next(it);
        gone.insert(kept.answers.extract(it));
        it = next;
      }
    }
  }
  // `gone` lets its faces go here, outside the lock.
}

std::size_t face_shares_kept(const TopoDS_Shape* of) {
  KeptByShape<FaceShare>& kept = kept_shares();
  const std::lock_guard<std::mutex> hold(kept.lock);
  if (of == nullptr) return kept.answers.size();
  std::size_t n = 0;
  for (TopExp_Explorer ex(*of, TopAbs_FACE); ex.More(); ex.Next()) n += kept.answers.count(ex.Current());
  return n;
}

bool face_shares_kept_hold() {
  std::vector<std::pair<TopoDS_Shape, FaceShare>> all;
  {
    KeptByShape<FaceShare>& kept = kept_shares();
    const std::lock_guard<std::mutex> hold(kept.lock);
    all.assign(kept.answers.begin(), kept.answers.end());
  }
  for (const auto& [face, share] : all) {
    const FaceShare again = face_share(TopoDS::Face(face));
    if (again.follows != share.follows || std::memcmp(&again.volume, &share.volume, sizeof(double)) != 0 ||
        std::memcmp(&again.area, &share.area, sizeof(double)) != 0)
      return false;
  }
  return true;
}

SolidEstimate estimate_solid(const TopoDS_Shape& solid) {
  SolidEstimate out;
  out.margin = std::numeric_limits<double>::infinity();
  for (TopExp_Explorer ex(solid, TopAbs_SHELL); ex.More(); ex.Next())
    if (!BRep_Tool::IsClosed(ex.Current())) return out;
  double volume = 0, area = 0;
  for (TopExp_Explorer ex(solid, TopAbs_FACE); ex.More(); ex.Next()) {
    const FaceShare share = kept_share(TopoDS::Face(ex.Current()));
    if (!share.follows) return out;
    volume += share.volume;
    area += share.area;
  }
  // measure_shape's reference point, and how far the vertices lie from it.
  gp_XYZ sum;
  int count = 0;
  for (TopExp_Explorer ex(solid, TopAbs_VERTEX); ex.More(); ex.Next(), ++count)
    sum += BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ();
  const gp_XYZ ref = count > 0 ? sum / count : gp_XYZ();
  double reach = std::sqrt(std::abs(area));
  for (TopExp_Explorer ex(solid, TopAbs_VERTEX); ex.More(); ex.Next())
    reach = std::max(reach, (BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ() - ref).Modulus());
  constexpr double kShareOfArea = 1e-3;
  out.volume = volume;
  out.area = area;
  out.margin = kShareOfArea * (ref.Modulus() + reach) * std::abs(area);
  if (!std::isfinite(out.volume) || !std::isfinite(out.margin)) out.margin = std::numeric_limits<double>::infinity();
  return out;
}

}  // namespace korvel::kernel
