// Checks on the sections of a loft that OpenCASCADE would crash on or turn into a flat body.
#include "kernel/sweep/sections.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/base/tolerances.h"
#include "kernel/measure/self_intersection.h"

namespace korvel::kernel {
namespace {

// Sections closer than this everywhere are one section as far as the loft is concerned.
constexpr double kCoincident = 1e-5;

double distance(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  BRepExtrema_DistShapeShape d(a, b);
  return d.IsDone() ? d.Value() : -1.0;
}

// The section's vertices and a few points inside each of its edges.
std::vector<gp_Pnt> sample_points(const TopoDS_Shape& section) {
  std::vector<gp_Pnt> points;
  TopTools_IndexedMapOfShape vertices, edges;
  TopExp::MapShapes(section, TopAbs_VERTEX, vertices);
  TopExp::MapShapes(section, TopAbs_EDGE, edges);
  for (int i = 1; i <= vertices.Extent(); ++i) points.push_back(BRep_Tool::Pnt(TopoDS::Vertex(vertices(i))));
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
    if (BRep_Tool::Degenerated(edge)) continue;
    BRepAdaptor_Curve curve(edge);
    for (double f : {0.13, 0.37, 0.5, 0.71, 0.89}) {
      points.push_back(curve.Value(curve.FirstParameter() + f * (curve.LastParameter() - curve.FirstParameter())));
    }
  }
  return points;
}

bool lies_on(const std::vector<gp_Pnt>& points, const TopoDS_Shape& other) {
  for (const gp_Pnt& p : points) {
    const double d = distance(BRepBuilderAPI_MakeVertex(p).Vertex(), other);
    if (d < 0 || d > kCoincident) return false;
  }
  return true;
}

bool coincide(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  const double d = distance(a, b);
  if (d < 0 || d > kCoincident) return false;
  return lies_on(sample_points(a), b) && lies_on(sample_points(b), a);
}

// The plane a section lies in; none for a point, a straight line or a curve that is not flat.
std::optional<gp_Pln> plane_of(const TopoDS_Shape& section) {
  if (section.ShapeType() == TopAbs_VERTEX) return std::nullopt;
  BRepLib_FindSurface find(section, kCoincident, /*OnlyPlane=*/Standard_True);
  if (!find.Found()) return std::nullopt;
  GeomAdaptor_Surface surface(find.Surface());
  if (surface.GetType() != GeomAbs_Plane) return std::nullopt;
  return surface.Plane();
}

bool on_plane(const gp_Pln& plane, const TopoDS_Shape& section) {
  for (const gp_Pnt& p : sample_points(section)) {
    if (plane.Distance(p) > kCoincident) return false;
  }
  return true;
}

// A section with a straight edge that runs back along another one (a line out and the same line back)
// leaves OpenCASCADE's matching of section vertices reading an edge that is not there: it crashes.
bool folds_back(const TopoDS_Shape& section) {
  constexpr double tol = korvel::tolerance::kModelling;
  std::vector<std::pair<gp_Pnt, gp_Pnt>> lines;
  for (TopExp_Explorer e(section, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    if (BRep_Tool::Degenerated(edge) || BRepAdaptor_Curve(edge).GetType() != GeomAbs_Line) continue;
    TopoDS_Vertex v0, v1;
    TopExp::Vertices(edge, v0, v1);
    if (v0.IsNull() || v1.IsNull()) return true;
    const gp_Pnt a = BRep_Tool::Pnt(v0), b = BRep_Tool::Pnt(v1);
    for (const auto& [p, q] : lines)
      if ((p.Distance(a) < tol && q.Distance(b) < tol) || (p.Distance(b) < tol && q.Distance(a) < tol)) return true;
    lines.emplace_back(a, b);
  }
  return false;
}

int edge_count(const TopoDS_Shape& section) {
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(section, TopAbs_EDGE, edges);
  return edges.Extent();
}

// OpenCASCADE gives sections of different edge counts the same count by casting rays from each
// section's centre; with more than two sections on planes that are not parallel it reads past what it
// found and crashes. Such lofts are refused: parallel sections, or equal counts, are matched safely.
bool tilted_and_unmatched(const std::vector<TopoDS_Shape>& sections) {
  if (sections.size() < 3) return false;
  std::vector<gp_Pln> planes;
  std::optional<int> first_count;
  bool counts_differ = false;
  for (const TopoDS_Shape& s : sections) {
    if (s.ShapeType() == TopAbs_VERTEX) continue;
    const int count = edge_count(s);
    if (first_count && *first_count != count) counts_differ = true;
    if (!first_count) first_count = count;
    if (auto p = plane_of(s)) planes.push_back(*p);
  }
  if (!counts_differ) return false;
  for (const gp_Pln& p : planes)
    if (!p.Axis().Direction().IsParallel(planes.front().Axis().Direction(), korvel::tolerance::kAngular)) return true;
  return false;
}

bool same_plane(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  if (auto pa = plane_of(a)) return on_plane(*pa, b);
  if (auto pb = plane_of(b)) return on_plane(*pb, a);
  return false;
}

}  // namespace

std::string loft_sections_problem(const std::vector<TopoDS_Shape>& sections, bool solid) {
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (folds_back(sections[i])) return "loft section " + std::to_string(i + 1) + " runs back along itself";
  for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
    const TopoDS_Shape& a = sections[i];
    const TopoDS_Shape& b = sections[i + 1];
    const std::string pair = "loft sections " + std::to_string(i + 1) + " and " + std::to_string(i + 2);
    if (coincide(a, b)) return pair + " coincide";
    if (solid && same_plane(a, b)) return pair + " lie in the same plane";
  }
  if (tilted_and_unmatched(sections))
    return "a loft through more than two sections with different numbers of curves needs its sections in "
           "parallel planes";
  return {};
}

namespace {

// The middle of a section's points: a vertex's own point, else the mean of its sample points.
gp_Pnt middle_of(const TopoDS_Shape& section) {
  if (section.ShapeType() == TopAbs_VERTEX) return BRep_Tool::Pnt(TopoDS::Vertex(section));
  const std::vector<gp_Pnt> points = sample_points(section);
  gp_XYZ sum;
  for (const gp_Pnt& p : points) sum += p.XYZ();
  return points.empty() ? gp_Pnt() : gp_Pnt(sum / static_cast<double>(points.size()));
}

double extent_of(const std::vector<gp_Pnt>& points) {
  Bnd_Box box;
  for (const gp_Pnt& p : points) box.Add(p);
  return box.IsVoid() ? 0 : std::sqrt(box.SquareExtent());
}

}  // namespace

std::string loft_order_problem(const std::vector<TopoDS_Shape>& sections) {
  std::vector<gp_Pnt> middles;
  for (const TopoDS_Shape& s : sections) middles.push_back(middle_of(s));
  const double tol = 1e-7 * std::max(1.0, extent_of(middles));
  for (std::size_t i = 1; i + 1 < sections.size(); ++i) {
    const std::optional<gp_Pln> plane = plane_of(sections[i]);
    if (!plane) continue;
    const gp_Vec n(plane->Axis().Direction());
    const double before = n.Dot(gp_Vec(middles[i], middles[i - 1])), after = n.Dot(gp_Vec(middles[i], middles[i + 1]));
    if ((before > tol && after > tol) || (before < -tol && after < -tol))
      return "the loft turns back at section " + std::to_string(i + 1) +
             ": its sections must follow one another "
             "along it";
  }
  return {};
}

namespace {

// The one direction every section's plane is square to, when they all lie on parallel planes (vertices aside).
std::optional<gp_Dir> common_normal(const std::vector<TopoDS_Shape>& sections) {
  std::optional<gp_Dir> normal;
  for (const TopoDS_Shape& s : sections) {
    if (s.ShapeType() == TopAbs_VERTEX) continue;
    const std::optional<gp_Pln> plane = plane_of(s);
    if (!plane || !on_plane(*plane, s)) return std::nullopt;
    const gp_Dir n = plane->Axis().Direction();
    if (!normal)
      normal = n;
    else if (!n.IsParallel(*normal, korvel::tolerance::kAngular))
      return std::nullopt;
  }
  return normal;
}

// Whether every face of the loft stays between the end planes and rises one way along the direction it rises most in.
bool rises_one_way(const TopoDS_Shape& loft, const gp_Dir& normal, double low, double high, double tol) {
  constexpr int kAcross = 9, kAlong = 33;
  const gp_Vec n(normal);
  for (TopExp_Explorer ex(loft, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    const BRepAdaptor_Surface surface(face);
    const double u0 = surface.FirstUParameter(), u1 = surface.LastUParameter();
    const double v0 = surface.FirstVParameter(), v1 = surface.LastVParameter();
    if (!std::isfinite(u0) || !std::isfinite(u1) || !std::isfinite(v0) || !std::isfinite(v1)) return false;
    // Heights on a grid: kAlong points along each parameter direction in turn.
    const auto heights = [&](bool along_v) {
      std::vector<std::vector<double>> lines(kAcross, std::vector<double>(kAlong));
      for (int a = 0; a < kAcross; ++a)
        for (int b = 0; b < kAlong; ++b) {
          const double s = double(a) / (kAcross - 1), r = double(b) / (kAlong - 1);
          const double u = along_v ? u0 + s * (u1 - u0) : u0 + r * (u1 - u0);
          const double v = along_v ? v0 + r * (v1 - v0) : v0 + s * (v1 - v0);
          lines[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = n.Dot(gp_Vec(surface.Value(u, v).XYZ()));
        }
      return lines;
    };
    const auto rise = [](const std::vector<std::vector<double>>& lines) {
      double total = 0;
      for (const auto& l : lines) total += std::abs(l.back() - l.front());
      return total;
    };
    const auto lines_v = heights(true), lines_u = heights(false);
    const auto& lines = rise(lines_v) >= rise(lines_u) ? lines_v : lines_u;
    for (const auto& line : lines) {
      const double sign = line.back() >= line.front() ? 1 : -1;
      for (std::size_t k = 0; k < line.size(); ++k) {
        if (line[k] < low - tol || line[k] > high + tol) return false;
        if (k > 0 && sign * (line[k] - line[k - 1]) < -tol) return false;
      }
    }
  }
  return true;
}

}  // namespace

bool loft_runs_through_itself(const TopoDS_Shape& loft, const std::vector<TopoDS_Shape>& sections) {
  if (const std::optional<gp_Dir> normal = common_normal(sections)) {
    std::vector<double> heights;
    std::vector<gp_Pnt> middles;
    for (const TopoDS_Shape& s : sections) {
      middles.push_back(middle_of(s));
      heights.push_back(gp_Vec(*normal).Dot(gp_Vec(middles.back().XYZ())));
    }
    bool ordered = true;
    for (std::size_t i = 2; i < heights.size(); ++i)
      ordered = ordered && (heights[i] - heights[i - 1]) * (heights[1] - heights[0]) > 0;
    const double tol = 1e-7 * std::max(1.0, extent_of(middles));
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    if (ordered && rises_one_way(loft, *normal, *low, *high, tol)) return false;
  }
  return runs_through_itself(loft);
}

}  // namespace korvel::kernel
