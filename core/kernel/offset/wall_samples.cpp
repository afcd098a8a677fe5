// Points spread over faces, the radius a wall folds at, the volume a wall sweeps and the wall held against a result.
#include "kernel/offset/wall_samples.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_ExtPC.hxx>
#include <BRepExtrema_ExtPF.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLib.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <utility>

#include "kernel/measure/measures.h"

namespace korvel::kernel {

namespace {

// Gauss-Legendre nodes and weights on [-1, 1], the nodes found by Newton's method from Chebyshev guesses.
struct GaussRule {
  std::vector<double> x, w;
};

GaussRule gauss_rule(int n) {
  GaussRule r;
  r.x.resize(static_cast<std::size_t>(n));
  r.w.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
    double dp = 1;
    for (int iter = 0; iter < 100; ++iter) {
      double p0 = 1, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (x * p1 - p0) / (x * x - 1);
      const double step = p1 / dp;
      x -= step;
      if (std::abs(step) < 1e-16) break;
    }
    r.x[static_cast<std::size_t>(n - 1 - i)] = x;
    r.w[static_cast<std::size_t>(n - 1 - i)] = 2 / ((1 - x * x) * dp * dp);
  }
  return r;
}

bool analytic(GeomAbs_SurfaceType type) {
  return type == GeomAbs_Plane || type == GeomAbs_Cylinder || type == GeomAbs_Cone || type == GeomAbs_Sphere ||
         type == GeomAbs_Torus;
}

std::vector<double> span_cuts(const BRepAdaptor_Surface& s, bool along_u, double a, double b, bool knots) {
  std::vector<double> out{a};
  if (knots) {
    const int count = along_u ? s.NbUIntervals(GeomAbs_CN) : s.NbVIntervals(GeomAbs_CN);
    TColStd_Array1OfReal cuts(1, count + 1);
    if (along_u)
      s.UIntervals(cuts, GeomAbs_CN);
    else
      s.VIntervals(cuts, GeomAbs_CN);
    for (int i = cuts.Lower(); i <= cuts.Upper(); ++i)
      if (cuts(i) > a && cuts(i) < b) out.push_back(cuts(i));
  } else {
    out.push_back(0.5 * (a + b));
  }
  out.push_back(b);
  return out;
}

// The faces of the body other than the removed ones, each once, in explorer order.
std::vector<TopoDS_Face> kept_faces(const TopoDS_Shape& body, const TopTools_ListOfShape& removed) {
  TopTools_MapOfShape gone, seen;
  for (const TopoDS_Shape& f : removed) gone.Add(f);
  std::vector<TopoDS_Face> out;
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next())
    if (!gone.Contains(ex.Current()) && seen.Add(ex.Current())) out.push_back(TopoDS::Face(ex.Current()));
  return out;
}

std::vector<TopoDS_Face> faces_of(const TopoDS_Shape& s) {
  const TopTools_ListOfShape none;
  return kept_faces(s, none);
}

// The nearest point of a set of faces to a point: inside a face (with the face's outward normal there) or on one of
// their edges. The faces' boxes prune the search; each face and edge is set up once for every question.
class Nearest {
 public:
  struct Hit {
    double distance = std::numeric_limits<double>::infinity();
    bool inside = false;  // in a face, not on an edge
    gp_Pnt point;
    gp_Dir out;
  };

  explicit Nearest(std::vector<TopoDS_Face> faces) : faces_(std::move(faces)) {
    boxes_.resize(faces_.size());
    face_edges_.resize(faces_.size());
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      BRepBndLib::Add(faces_[i], boxes_[i], /*useTriangulation=*/false);
      for (TopExp_Explorer ex(faces_[i], TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
        if (BRep_Tool::Degenerated(e)) continue;
        face_edges_[i].push_back(edges_.Add(e) - 1);
      }
    }
    extpf_.resize(faces_.size());
    extpc_.resize(static_cast<std::size_t>(edges_.Extent()));
    edge_boxes_.resize(static_cast<std::size_t>(edges_.Extent()));
    for (int i = 1; i <= edges_.Extent(); ++i)
      BRepBndLib::Add(edges_(i), edge_boxes_[static_cast<std::size_t>(i - 1)], /*useTriangulation=*/false);
    stamp_.assign(static_cast<std::size_t>(edges_.Extent()), 0);
    edge_cache_.assign(static_cast<std::size_t>(edges_.Extent()), 0);
  }

  bool empty() const { return faces_.empty(); }

  // How near to a face's border a point of the face counts as on the border, in millimetres.
  static constexpr double kOnBorder = 1e-6;

  Hit nearest(const gp_Pnt& x) {
    ++query_;
    Hit best;
    Bnd_Box at;
    at.Add(x);
    std::vector<std::pair<double, std::size_t>> order;
    order.reserve(faces_.size());
    for (std::size_t i = 0; i < faces_.size(); ++i) order.emplace_back(boxes_[i].Distance(at), i);
    std::sort(order.begin(), order.end());
    const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(x);
    for (const auto& [box_distance, i] : order) {
      if (box_distance > best.distance) break;
      Hit inside;
      BRepExtrema_ExtPF& ext = face_ext(i);
      ext.Perform(v, faces_[i]);
      if (ext.IsDone())
        for (int n = 1; n <= ext.NbExt(); ++n) {
          const double d = std::sqrt(ext.SquareDistance(n));
          if (d >= inside.distance) continue;
          double u = 0, w = 0;
          ext.Parameter(n, u, w);
          BRepLProp_SLProps props(surface(i), u, w, 1, 1e-9);
          if (!props.IsNormalDefined()) continue;
          gp_Dir out = props.Normal();
          if (faces_[i].Orientation() == TopAbs_REVERSED) out.Reverse();
          inside = {d, true, ext.Point(n), out};
        }
      double border = std::numeric_limits<double>::infinity();
      for (const int e : face_edges_[i]) {
        const auto k = static_cast<std::size_t>(e);
        if (edge_boxes_[k].Distance(at) > std::min(best.distance, inside.distance) + kOnBorder) continue;
        border = std::min(border, edge_distance(k, v, x));
      }
      // A point of a face's border found as the face's own is on the edge all the same: the face's normal there
      // says nothing of the faces meeting at it.
      if (inside.distance < border - kOnBorder) {
        if (inside.distance < best.distance) best = inside;
      } else if (border < best.distance) {
        best = {border, false, x, gp_Dir(0, 0, 1)};
      }
    }
    return best;
  }

 private:
  BRepExtrema_ExtPF& face_ext(std::size_t i) {
    if (!extpf_[i]) {
      extpf_[i] = std::make_unique<BRepExtrema_ExtPF>();
      extpf_[i]->Initialize(faces_[i], Extrema_ExtFlag_MIN);
    }
    return *extpf_[i];
  }

  const BRepAdaptor_Surface& surface(std::size_t i) {
    if (surfaces_.size() != faces_.size()) surfaces_.resize(faces_.size());
    if (!surfaces_[i]) surfaces_[i] = std::make_unique<BRepAdaptor_Surface>(faces_[i]);
    return *surfaces_[i];
  }

  double edge_distance(std::size_t k, const TopoDS_Vertex& v, const gp_Pnt& x) {
    if (stamp_[k] == query_) return edge_cache_[k];
    stamp_[k] = query_;
    edge_cache_[k] = edge_distance_now(k, v, x);
    return edge_cache_[k];
  }

  double edge_distance_now(std::size_t k, const TopoDS_Vertex& v, const gp_Pnt& x) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges_(static_cast<int>(k) + 1));
    double d = std::numeric_limits<double>::infinity();
    for (const TopoDS_Vertex& end : {TopExp::FirstVertex(edge), TopExp::LastVertex(edge)})
      if (!end.IsNull()) d = std::min(d, x.Distance(BRep_Tool::Pnt(end)));
    if (!extpc_[k]) {
      extpc_[k] = std::make_unique<BRepExtrema_ExtPC>();
      extpc_[k]->Initialize(edge);
    }
    BRepExtrema_ExtPC& ext = *extpc_[k];
    ext.Perform(v);
    if (ext.IsDone())
      for (int n = 1; n <= ext.NbExt(); ++n)
        if (ext.IsMin(n)) d = std::min(d, std::sqrt(ext.SquareDistance(n)));
    return d;
  }

  std::vector<TopoDS_Face> faces_;
  std::vector<Bnd_Box> boxes_;
  std::vector<std::vector<int>> face_edges_;
  TopTools_IndexedMapOfShape edges_;
  std::vector<Bnd_Box> edge_boxes_;
  std::vector<std::unique_ptr<BRepExtrema_ExtPF>> extpf_;
  std::vector<std::unique_ptr<BRepExtrema_ExtPC>> extpc_;
  std::vector<std::unique_ptr<BRepAdaptor_Surface>> surfaces_;
  std::vector<std::uint64_t> stamp_;
  std::vector<double> edge_cache_;
  std::uint64_t query_ = 0;
};

// The least distance from a point to the skin's open edges: those that bound one kept face alone (where a removed
// face was, or a sheet's own border), each edge set up once.
class OpenEdges {
 public:
  explicit OpenEdges(const std::vector<TopoDS_Face>& kept) {
    TopTools_IndexedMapOfShape uses;
    std::vector<int> count;
    for (const TopoDS_Face& f : kept)
      for (TopExp_Explorer e(f, TopAbs_EDGE); e.More(); e.Next()) {
        const int i = uses.Add(e.Current());
        if (static_cast<std::size_t>(i) > count.size()) count.resize(static_cast<std::size_t>(i), 0);
        ++count[static_cast<std::size_t>(i - 1)];
      }
    for (int i = 1; i <= uses.Extent(); ++i) {
      const TopoDS_Edge& edge = TopoDS::Edge(uses(i));
      if (count[static_cast<std::size_t>(i - 1)] != 1 || BRep_Tool::Degenerated(edge)) continue;
      auto ext = std::make_unique<BRepExtrema_ExtPC>();
      ext->Initialize(edge);
      edges_.push_back({edge, std::move(ext)});
    }
  }

  double distance(const gp_Pnt& x) {
    const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(x);
    double d = std::numeric_limits<double>::infinity();
    for (auto& [edge, ext] : edges_) {
      for (const TopoDS_Vertex& end : {TopExp::FirstVertex(edge), TopExp::LastVertex(edge)})
        if (!end.IsNull()) d = std::min(d, x.Distance(BRep_Tool::Pnt(end)));
      ext->Perform(v);
      if (ext->IsDone())
        for (int n = 1; n <= ext->NbExt(); ++n)
          if (ext->IsMin(n)) d = std::min(d, std::sqrt(ext->SquareDistance(n)));
    }
    return d;
  }

 private:
  std::vector<std::pair<TopoDS_Edge, std::unique_ptr<BRepExtrema_ExtPC>>> edges_;
};

// The surfaces of the kept faces that meet an open face, carried on past their edges: a joined shell carries the walls
// of such faces on to the open face, so its rim there reaches as far from the skin as the wall stands slanted to the
// open face (a chamfer's or a round's wall at the rim of an opening, a side's wall up to an open round).
class CarriedSurfaces {
 public:
  CarriedSurfaces(const std::vector<TopoDS_Face>& kept, const TopTools_ListOfShape& removed, double wall) {
    // Far enough past the edges for a wall slanted to the open face at a tenth of a right angle.
    const double reach = 10 * wall;
    TopTools_MapOfShape open_edges;
    for (const TopoDS_Shape& f : removed)
      for (TopExp_Explorer e(f, TopAbs_EDGE); e.More(); e.Next()) open_edges.Add(e.Current());
    for (const TopoDS_Face& face : kept) {
      bool meets = false;
      for (TopExp_Explorer e(face, TopAbs_EDGE); e.More() && !meets; e.Next()) meets = open_edges.Contains(e.Current());
      if (!meets) continue;
      surfaces_.push_back(carried_on(BRep_Tool::Surface(face), reach));
    }
    for (const TopoDS_Shape& f : removed) open_.push_back(carried_on(BRep_Tool::Surface(TopoDS::Face(f)), reach));
  }

  // The distance from the point to the nearest of the open faces' surfaces, carried on as the kept ones are: an
  // outward wall's rim lies on the open face's surface past the face.
  double open_distance(const gp_Pnt& x) const { return nearest(open_, x); }

  // The distance from the point to the nearest of the kept faces' surfaces.
  double distance(const gp_Pnt& x) const { return nearest(surfaces_, x); }

 private:
  // The surface itself where it runs on without end or round on itself (planes, cylinders, cones, spheres, tori), a
  // spline's carried on past its sides by `reach`.
  static Handle(Geom_Surface) carried_on(Handle(Geom_Surface) surface, double reach) {
    if (surface.IsNull()) return surface;
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) surface = trimmed->BasisSurface();
    Handle(Geom_BoundedSurface) bounded = Handle(Geom_BSplineSurface)::DownCast(surface);
    if (bounded.IsNull()) return surface;
    try {
      bounded = Handle(Geom_BoundedSurface)::DownCast(bounded->Copy());
      for (const bool in_u : {true, false})
        for (const bool after : {true, false}) GeomLib::ExtendSurfByLength(bounded, reach, 1, in_u, after);
      return bounded;
    } catch (...) {
      return surface;
    }
  }

  static double nearest(const std::vector<Handle(Geom_Surface)>& surfaces, const gp_Pnt& x) {
    double d = std::numeric_limits<double>::infinity();
    for (const Handle(Geom_Surface)& s : surfaces) {
      if (s.IsNull()) continue;
      GeomAPI_ProjectPointOnSurf onto(x, s);
      if (onto.NbPoints() > 0) d = std::min(d, onto.LowerDistance());
    }
    return d;
  }

  std::vector<Handle(Geom_Surface)> surfaces_, open_;
};

// Points a side in each quarter of a face for a check: no more than some six hundred points over all the faces.
int check_points(std::size_t faces) {
  const double each = 600.0 / static_cast<double>(std::max<std::size_t>(faces, 1));
  return std::clamp(static_cast<int>(std::floor(std::sqrt(each / 4))), 1, 3);
}

}  // namespace

std::vector<SurfaceSample> face_samples(const TopoDS_Face& face, int per_span, bool by_knots) {
  std::vector<SurfaceSample> out;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  const bool whole = whole_freeform_patch(face, u0, u1, v0, v1);
  if (!whole) BRepTools::UVBounds(face, u0, u1, v0, v1);
  if (!(u1 > u0) || !(v1 > v0)) return out;
  const BRepAdaptor_Surface surface(face, /*Restriction=*/Standard_False);
  const std::vector<double> us = span_cuts(surface, true, u0, u1, whole && by_knots);
  const std::vector<double> vs = span_cuts(surface, false, v0, v1, whole && by_knots);
  std::unique_ptr<BRepTopAdaptor_FClass2d> inside;
  if (!whole) inside = std::make_unique<BRepTopAdaptor_FClass2d>(face, 1e-9);
  const GaussRule rule = gauss_rule(std::max(per_span, 1));
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  for (std::size_t i = 0; i + 1 < us.size(); ++i)
    for (std::size_t j = 0; j + 1 < vs.size(); ++j) {
      const double hu = 0.5 * (us[i + 1] - us[i]), hv = 0.5 * (vs[j + 1] - vs[j]);
      for (std::size_t a = 0; a < rule.x.size(); ++a)
        for (std::size_t b = 0; b < rule.x.size(); ++b) {
          const double u = us[i] + hu * (1 + rule.x[a]), v = vs[j] + hv * (1 + rule.x[b]);
          if (inside && inside->Perform(gp_Pnt2d(u, v)) != TopAbs_IN) continue;
          BRepLProp_SLProps props(surface, u, v, 2, 1e-9);
          if (!props.IsNormalDefined()) continue;
          SurfaceSample s;
          s.point = props.Value();
          s.out = props.Normal();
          if (reversed) s.out.Reverse();
          s.weight = props.D1U().Crossed(props.D1V()).Magnitude() * hu * hv * rule.w[a] * rule.w[b];
          if (props.IsCurvatureDefined()) {
            s.bends = true;
            s.k1 = reversed ? -props.MaxCurvature() : props.MaxCurvature();
            s.k2 = reversed ? -props.MinCurvature() : props.MinCurvature();
          }
          out.push_back(s);
        }
    }
  return out;
}

double least_freeform_fold_radius(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double thickness) {
  double least = 0;
  for (const TopoDS_Face& face : kept_faces(body, removed)) {
    if (analytic(BRepAdaptor_Surface(face, Standard_False).GetType())) continue;
    for (const SurfaceSample& s : face_samples(face, 4, /*by_knots=*/true)) {
      if (!s.bends) continue;
      for (const double k : {s.k1, s.k2}) {
        // A wall laid inwards folds where the face bulges (k < 0), one laid outwards where it is hollow.
        const double bend = thickness > 0 ? -k : k;
        if (!(bend > 0)) continue;
        const double radius = 1 / bend;
        if (least == 0 || radius < least) least = radius;
      }
    }
  }
  return least;
}

std::optional<double> swept_wall_volume(const TopoDS_Shape& body, const TopTools_ListOfShape& removed,
                                        double thickness) {
  const double t = thickness;
  double sum = 0;
  for (const TopoDS_Face& face : kept_faces(body, removed)) {
    double u0, u1, v0, v1;
    if (!whole_freeform_patch(face, u0, u1, v0, v1)) return std::nullopt;
    for (const SurfaceSample& s : face_samples(face, 8, /*by_knots=*/true)) {
      if (!s.bends) return std::nullopt;
      // Along the normal at depth d the area grows by (1 + d k1)(1 + d k2); past a zero the wall folds.
      if (1 + t * s.k1 <= 0 || 1 + t * s.k2 <= 0) return std::nullopt;
      const double mean = 0.5 * (s.k1 + s.k2), gauss = s.k1 * s.k2;
      sum += s.weight * (t + t * t * mean + t * t * t * gauss / 3);
    }
  }
  return std::abs(sum);
}

bool wall_holds(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, const TopoDS_Shape& result,
                double thickness, bool keeps_skin) {
  if (result.IsNull() || thickness == 0) return false;
  const double t = thickness, wall = std::abs(thickness);
  Bnd_Box box;
  BRepBndLib::Add(body, box, /*useTriangulation=*/false);
  if (box.IsVoid()) return false;
  const double tol = 1e-5 * std::sqrt(box.SquareExtent()) + 2e-3 * wall;
  // An edge that lies a good part of the wall off its faces leaves it open which of them bounds the wall: a face
  // trimmed by its edges as written out is then another face than the one measured here, so the body would export
  // unlike its report.
  for (TopExp_Explorer ex(result, TopAbs_EDGE); ex.More(); ex.Next())
    if (BRep_Tool::Tolerance(TopoDS::Edge(ex.Current())) > 0.1 * wall + tol) return false;
  Nearest skin(kept_faces(body, removed)), made(faces_of(result));
  std::vector<TopoDS_Face> open_faces;
  for (const TopoDS_Shape& f : removed) open_faces.push_back(TopoDS::Face(f));
  Nearest open(std::move(open_faces));
  if (skin.empty() || made.empty()) return false;
  const std::vector<TopoDS_Face> kept = kept_faces(body, removed);
  OpenEdges rims(kept);
  const CarriedSurfaces carried(kept, removed, wall);
  // From the body: its kept faces stay, and the wall's far side lies the wall away from them, where no other face
  // comes nearer (that one trims the wall there).
  const int n_kept = check_points(kept.size());
  for (const TopoDS_Face& face : kept)
    for (const SurfaceSample& s : face_samples(face, n_kept, /*by_knots=*/false)) {
      if (keeps_skin && made.nearest(s.point).distance > tol) return false;
      const gp_Pnt far = s.point.Translated(gp_Vec(s.out) * -t);
      if (skin.nearest(far).distance < wall - tol) continue;
      // Past an open face the wall is cut off by it: a wall slanted to an opening (a flared side, a chamfer) leans
      // out through it.
      if (!open.empty()) {
        const Nearest::Hit o = open.nearest(far);
        if (o.inside && gp_Vec(o.point, far).Dot(gp_Vec(o.out)) > -tol) continue;
      }
      if (made.nearest(far).distance > tol) return false;
    }
  // From the result: each face lies on the skin, on the wall's far side (on the wall's side of the skin), or on an
  // open face within the wall.
  const std::vector<TopoDS_Face> result_faces = faces_of(result);
  const int n_made = check_points(result_faces.size());
  for (const TopoDS_Face& face : result_faces)
    for (const SurfaceSample& s : face_samples(face, n_made, /*by_knots=*/false)) {
      const Nearest::Hit hit = skin.nearest(s.point);
      if (keeps_skin && hit.distance <= tol) continue;
      if (std::abs(hit.distance - wall) <= tol) {
        // Inwards of the skin for a wall laid inwards, outwards for one laid outwards.
        if (hit.inside && gp_Vec(hit.point, s.point).Dot(gp_Vec(hit.out)) * t > 0) return false;
        continue;
      }
      // A wall's end at an open face: on that face (the rim a joined shell cuts there), or along the normals of
      // the edge where it was open (the rim a skin offset face by face stands up there).
      if (keeps_skin && hit.distance <= wall + tol) {
        if (!open.empty() && open.nearest(s.point).distance <= tol) continue;
        if (std::abs(rims.distance(s.point) - hit.distance) <= tol) continue;
      }
      // Nearer an open face than the skin, further from the skin than the wall: the wall of a face carried on to the
      // open face, or the rim it leaves there.
      if (keeps_skin && !open.empty() && carried.distance(s.point) <= wall + tol &&
          (carried.open_distance(s.point) <= tol || open.nearest(s.point).distance <= hit.distance))
        continue;
      return false;
    }
  return true;
}

}  // namespace korvel::kernel
