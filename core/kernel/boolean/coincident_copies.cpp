// How copies of a shape placed elsewhere lie on the shape itself, found from its faces' surfaces before any
// boolean: the union of copies whose curved faces lie on one another runs for minutes in OpenCASCADE.
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "kernel/base/tolerances.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {
namespace {

// One face by the surface it lies on (planes, cylinders, cones, spheres and tori; other faces are not
// compared), a point on it with its outward normal, and its box.
struct FaceOnSurface {
  GeomAbs_SurfaceType type = GeomAbs_OtherSurface;
  gp_Pnt origin;  // the plane's point, the axis's point, the sphere's or torus's centre, the cone's apex
  gp_Dir axis;    // the plane's normal, the axis; a cone's points the way it opens
  double r1 = 0;  // radius, major radius; a cone's half angle
  double r2 = 0;  // a torus's minor radius
  gp_Pnt point;   // on the face
  gp_Dir normal;  // outward, at point
  Bnd_Box box;
  std::optional<GProp_GProps> props;  // area and centre, measured only when a whole copy is compared
};

std::optional<FaceOnSurface> face_on_surface(const TopoDS_Face& face) {
  BRepAdaptor_Surface s(face);
  FaceOnSurface f;
  f.type = s.GetType();
  switch (f.type) {
    case GeomAbs_Plane:
      f.origin = s.Plane().Location();
      f.axis = s.Plane().Axis().Direction();
      break;
    case GeomAbs_Cylinder:
      f.origin = s.Cylinder().Location();
      f.axis = s.Cylinder().Axis().Direction();
      f.r1 = s.Cylinder().Radius();
      break;
    case GeomAbs_Cone: {
      const gp_Cone c = s.Cone();
      f.origin = c.Apex();
      f.axis = c.SemiAngle() < 0 ? c.Axis().Direction().Reversed() : c.Axis().Direction();
      f.r1 = std::abs(c.SemiAngle());
      break;
    }
    case GeomAbs_Sphere:
      f.origin = s.Sphere().Location();
      f.axis = s.Sphere().Position().Direction();
      f.r1 = s.Sphere().Radius();
      break;
    case GeomAbs_Torus:
      f.origin = s.Torus().Location();
      f.axis = s.Torus().Axis().Direction();
      f.r1 = s.Torus().MajorRadius();
      f.r2 = s.Torus().MinorRadius();
      break;
    default:
      return std::nullopt;
  }
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  gp_Vec du, dv;
  s.D1(0.5 * (u0 + u1), 0.5 * (v0 + v1), f.point, du, dv);
  gp_Vec n = du.Crossed(dv);
  if (n.Magnitude() < 1e-12) return std::nullopt;
  if (face.Orientation() == TopAbs_REVERSED) n.Reverse();
  f.normal = gp_Dir(n);
  BRepBndLib::Add(face, f.box, /*useTriangulation=*/false);
  if (f.box.IsVoid()) return std::nullopt;
  return f;
}

FaceOnSurface placed(const FaceOnSurface& f, const gp_Trsf& t) {
  FaceOnSurface out = f;
  out.origin.Transform(t);
  out.axis.Transform(t);
  out.point.Transform(t);
  out.normal.Transform(t);
  out.box = f.box.Transformed(t);
  out.props.reset();
  return out;
}

// The direction across the surface at p that its outward normals are compared by: two faces on one
// surface face the same way when their normals point the same way along it.
gp_Vec across(const FaceOnSurface& s, const gp_Pnt& p) {
  const gp_Vec from(s.origin, p);
  switch (s.type) {
    case GeomAbs_Plane:
      return gp_Vec(s.axis);
    case GeomAbs_Sphere:
      return from;
    case GeomAbs_Torus: {
      gp_Vec flat = from - gp_Vec(s.axis) * from.Dot(gp_Vec(s.axis));
      if (flat.Magnitude() < 1e-12) return from;
      return from - flat.Normalized() * s.r1;  // from the tube's centre line
    }
    default:  // cylinder, cone: away from the axis
      return from - gp_Vec(s.axis) * from.Dot(gp_Vec(s.axis));
  }
}

bool same_surface(const FaceOnSurface& a, const FaceOnSurface& b, double tol) {
  if (a.type != b.type) return false;
  const double ang = tolerance::kAngular;
  const gp_Vec d(b.origin, a.origin);
  switch (a.type) {
    case GeomAbs_Plane:
      return a.axis.IsParallel(b.axis, ang) && std::abs(d.Dot(gp_Vec(b.axis))) < tol;
    case GeomAbs_Cylinder:
      return std::abs(a.r1 - b.r1) < tol && a.axis.IsParallel(b.axis, ang) &&
             d.Crossed(gp_Vec(b.axis)).Magnitude() < tol;
    case GeomAbs_Cone:
      return std::abs(a.r1 - b.r1) < ang && a.axis.IsEqual(b.axis, ang) && d.Magnitude() < tol;
    case GeomAbs_Sphere:
      return std::abs(a.r1 - b.r1) < tol && d.Magnitude() < tol;
    case GeomAbs_Torus:
      return std::abs(a.r1 - b.r1) < tol && std::abs(a.r2 - b.r2) < tol && a.axis.IsParallel(b.axis, ang) &&
             d.Magnitude() < tol;
    default:
      return false;
  }
}

// On the same surface, overlapping, and facing the same way: the two faces bound the same side.
bool lies_on(const FaceOnSurface& copy, const FaceOnSurface& face, double tol) {
  if (copy.box.IsOut(face.box) || !same_surface(copy, face, tol)) return false;
  const gp_Vec ref = across(face, copy.point);
  const gp_Vec own = across(face, face.point);
  return (gp_Vec(copy.normal).Dot(ref) > 0) == (gp_Vec(face.normal).Dot(own) > 0);
}

const GProp_GProps& props_of(FaceOnSurface& f, const TopoDS_Face& face) {
  if (!f.props) {
    f.props.emplace();
    BRepGProp::SurfaceProperties(face, *f.props);
  }
  return *f.props;
}

// The faces' boxes in a grid of cells over the shape's box, to find those a copy's face may touch without
// comparing it with every face.
class BoxGrid {
 public:
  BoxGrid(const Bnd_Box& all, const std::vector<std::optional<FaceOnSurface>>& faces) : faces_(faces) {
    all.Get(lo_[0], lo_[1], lo_[2], hi_[0], hi_[1], hi_[2]);
    const int n = std::clamp(static_cast<int>(2 * std::cbrt(static_cast<double>(faces.size()))), 1, 32);
    for (int a = 0; a < 3; ++a) {
      size_[a] = hi_[a] - lo_[a] > 0 ? n : 1;
      step_[a] = (hi_[a] - lo_[a]) / size_[a];
    }
    cells_.resize(static_cast<std::size_t>(size_[0] * size_[1] * size_[2]));
    seen_.assign(faces.size(), 0);
    for (std::size_t i = 0; i < faces.size(); ++i)
      if (faces[i]) visit(faces[i]->box, [&](std::vector<std::size_t>& cell) { cell.push_back(i); });
  }

  // The faces whose boxes the given box may touch, each once.
  const std::vector<std::size_t>& near(const Bnd_Box& box) {
    ++stamp_;
    found_.clear();
    visit(box, [&](std::vector<std::size_t>& cell) {
      for (const std::size_t i : cell)
        if (seen_[i] != stamp_) {
          seen_[i] = stamp_;
          if (!box.IsOut(faces_[i]->box)) found_.push_back(i);
        }
    });
    return found_;
  }

 private:
  template <class F>
  void visit(const Bnd_Box& box, F&& f) {
    double b0[3], b1[3];
    box.Get(b0[0], b0[1], b0[2], b1[0], b1[1], b1[2]);
    int from[3], to[3];
    for (int a = 0; a < 3; ++a) {
      if (b1[a] < lo_[a] || b0[a] > hi_[a]) return;
      from[a] = cell_of(a, b0[a]);
      to[a] = cell_of(a, b1[a]);
    }
    for (int i = from[0]; i <= to[0]; ++i)
      for (int j = from[1]; j <= to[1]; ++j)
        for (int k = from[2]; k <= to[2]; ++k) f(cells_[static_cast<std::size_t>((i * size_[1] + j) * size_[2] + k)]);
  }
  int cell_of(int a, double v) const {
    if (!(step_[a] > 0)) return 0;
    return std::clamp(static_cast<int>((v - lo_[a]) / step_[a]), 0, size_[a] - 1);
  }

  const std::vector<std::optional<FaceOnSurface>>& faces_;
  double lo_[3] = {}, hi_[3] = {}, step_[3] = {};
  int size_[3] = {1, 1, 1};
  std::vector<std::vector<std::size_t>> cells_;
  std::vector<unsigned> seen_;
  unsigned stamp_ = 0;
  std::vector<std::size_t> found_;
};

}  // namespace
}  // namespace korvel::kernel

using namespace korvel::kernel;

extern "C" int occt_copies_on_shape(int shape, int count, const double* placements, int out[3]) {
  return guarded(0, [&] {
    out[0] = out[1] = out[2] = 0;
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    std::vector<TopoDS_Face> faces;
    std::vector<std::optional<FaceOnSurface>> on;
    Bnd_Box all;
    for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) {
      faces.push_back(TopoDS::Face(ex.Current()));
      on.push_back(face_on_surface(faces.back()));
      if (on.back()) all.Add(on.back()->box);
    }
    out[2] = static_cast<int>(faces.size());
    if (faces.empty() || all.IsVoid()) return 1;
    const double tol = std::max(korvel::tolerance::kModelling, 1e-9 * std::sqrt(all.SquareExtent()));
    BoxGrid grid(all, on);
    std::vector<gp_Trsf> moves(static_cast<std::size_t>(std::max(count, 0)));
    for (int p = 0; p < count; ++p) {
      const double* m = placements + 12 * p;
      moves[static_cast<std::size_t>(p)].SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10],
                                                   m[11]);
    }
    for (std::size_t p = 0; p < moves.size(); ++p) {
      // Thousands of copies of a large part take a while; past the time limit the guard says so.
      if (thread_break_requested()) return 0;
      const gp_Trsf& t = moves[p];
      int lying = 0;
      bool whole = true;  // every face of the copy is one of the shape's: the same surface, place, size and way
      for (std::size_t i = 0; i < faces.size(); ++i) {
        // Faces on one plane are cheap to join; curved faces on one another are what holds a union up. A copy
        // known not to coincide whole needs only those.
        if (!on[i] || (!whole && on[i]->type == GeomAbs_Plane)) {
          whole = whole && on[i].has_value();
          continue;
        }
        const FaceOnSurface copy = placed(*on[i], t);
        bool found = false, matched = false;
        for (const std::size_t j : grid.near(copy.box)) {
          if (!lies_on(copy, *on[j], tol)) continue;
          found = true;
          if (!whole || matched) continue;
          const GProp_GProps& a = props_of(*on[i], faces[i]);
          const GProp_GProps& b = props_of(*on[j], faces[j]);
          gp_Pnt c = a.CentreOfMass();
          c.Transform(t);
          matched = std::abs(a.Mass() - b.Mass()) <= 1e-6 * std::max(a.Mass(), b.Mass()) &&
                    c.Distance(b.CentreOfMass()) <= tol;
        }
        lying += found && copy.type != GeomAbs_Plane ? 1 : 0;
        whole = whole && matched;
      }
      if (whole && out[0] == 0) out[0] = static_cast<int>(p) + 1;
      out[1] += lying;
    }
    return 1;
  });
}
