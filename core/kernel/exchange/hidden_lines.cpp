// The hidden-line projection of a shape into view-plane polylines (exact removal, parallel projector),
// handed out as one little-endian buffer of kinds and 32-bit points.
#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_Algo.hxx>
#include <HLRBRep_HLRToShape.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/base/geometry.h"
#include "kernel/exchange/line_sources.h"
#include "kernel/form/form_seam.h"
#include "kernel/form/form_surface.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/guard.h"

namespace korvel::kernel {
namespace {

static_assert(std::endian::native == std::endian::little, "the hidden-line buffer is written in memory order");

constexpr double kAngularDeflection = 0.15;
constexpr int kSeamSamples = 25;

using Point2 = std::array<double, 2>;
using Polyline2 = std::vector<Point2>;

struct Line {
  std::int32_t kind;
  std::vector<float> xy;  // x, y pairs
  bool visible;
  gp_Pnt2d first, last;  // the drawn edge's ends, unrounded
};

// The seams between freeform patches that meet smoothly, projected into the view plane. Their
// projections are tangent lines of the result that the design never drew.
std::vector<Polyline2> project_form_seams(const TopoDS_Shape& shape, const HLRAlgo_Projector& projector) {
  std::vector<Polyline2> seams;
  if (form_table_empty() || !has_form_face(shape)) return seams;
  try {
    TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
    for (int i = 1; i <= edge_faces.Extent(); ++i) {
      const TopoDS_Edge& edge = TopoDS::Edge(edge_faces.FindKey(i));
      TopoDS_Face a, b;
      if (!form_seam_is_smooth(edge_faces, edge, a, b)) continue;
      BRepAdaptor_Curve curve(edge);
      const double first = curve.FirstParameter(), last = curve.LastParameter();
      Polyline2 seam;
      seam.reserve(kSeamSamples);
      for (int j = 0; j < kSeamSamples; ++j) {
        gp_Pnt2d p;
        projector.Project(curve.Value(first + (last - first) * j / (kSeamSamples - 1)), p);
        seam.push_back({p.X(), p.Y()});
      }
      seams.push_back(std::move(seam));
    }
  } catch (...) {
    // The seams found so far still filter; a seam that could not be read is simply drawn.
  }
  return seams;
}

double distance_to_polyline(const Point2& p, const Polyline2& line) {
  double best = HUGE_VAL;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const Point2& a = line[i];
    const Point2& b = line[i + 1];
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy)));
  }
  if (line.size() == 1) best = std::hypot(p[0] - line[0][0], p[1] - line[0][1]);
  return best;
}

// True when the quarter, middle and three-quarter points of the polyline all lie within b of a seam.
bool lies_on_form_seam(const std::vector<float>& xy, const std::vector<Polyline2>& seams, double b) {
  const std::size_t n = xy.size() / 2;
  if (seams.empty() || n < 2) return false;
  for (std::size_t index : {n / 4, n / 2, 3 * n / 4}) {
    const Point2 p{xy[2 * index], xy[2 * index + 1]};
    bool near = false;
    for (const Polyline2& seam : seams) {
      if (distance_to_polyline(p, seam) <= b) {
        near = true;
        break;
      }
    }
    if (!near) return false;
  }
  return true;
}

double box_diagonal(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  if (box.IsVoid()) return 0;
  return std::sqrt(box.SquareExtent());
}

// The result edges lie in the view plane and carry only their curve on that plane, which the edge
// adaptor follows; z is 0 there, so x and y are the view coordinates.
void sample_edges(const TopoDS_Shape& compound, std::int32_t kind, bool visible, double deflection,
                  const std::vector<Polyline2>& seams, double seam_tolerance, std::vector<Line>& out) {
  if (compound.IsNull()) return;
  for (TopExp_Explorer ex(compound, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
    BRepAdaptor_Curve curve(edge);
    GCPnts_TangentialDeflection sampler(curve, kAngularDeflection, deflection, 2, 1e-9, 1e-7);
    const int count = sampler.NbPoints();
    if (count < 2) continue;
    const gp_Pnt first = curve.Value(curve.FirstParameter()), last = curve.Value(curve.LastParameter());
    Line line{kind, {}, visible, gp_Pnt2d(first.X(), first.Y()), gp_Pnt2d(last.X(), last.Y())};
    line.xy.reserve(2 * static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
      const gp_Pnt p = sampler.Value(i);
      line.xy.push_back(static_cast<float>(p.X()));
      line.xy.push_back(static_cast<float>(p.Y()));
    }
    if (kind == 1 && lies_on_form_seam(line.xy, seams, seam_tolerance)) continue;
    out.push_back(std::move(line));
  }
}

void put_u32(std::uint8_t*& at, std::uint32_t v) {
  std::memcpy(at, &v, 4);
  at += 4;
}
// The drawn lines of a shape seen along dir with x to the right, and the algorithm that drew them.
struct Drawing {
  Handle(HLRBRep_Algo) algo;
  std::vector<Line> lines;
};

Drawing draw(const TopoDS_Shape& s, const HLRAlgo_Projector& projector, double deflection) {
  Handle(HLRBRep_Algo) algo = new HLRBRep_Algo();
  algo->Add(s);
  algo->Projector(projector);
  algo->Update();
  algo->Hide();

  const std::vector<Polyline2> seams = project_form_seams(s, projector);
  const double seam_tolerance = seams.empty() ? 0 : std::max(0.001 * box_diagonal(s), 0.0001);

  HLRBRep_HLRToShape result(algo);
  std::vector<Line> lines;
  sample_edges(result.VCompound(), 0, true, deflection, seams, seam_tolerance, lines);
  sample_edges(result.Rg1LineVCompound(), 1, true, deflection, seams, seam_tolerance, lines);
  sample_edges(result.OutLineVCompound(), 2, true, deflection, seams, seam_tolerance, lines);
  sample_edges(result.HCompound(), 3, false, deflection, seams, seam_tolerance, lines);
  sample_edges(result.OutLineHCompound(), 3, false, deflection, seams, seam_tolerance, lines);
  return {algo, std::move(lines)};
}

void put_text(std::uint8_t*& at, const std::string& text) {
  put_u32(at, static_cast<std::uint32_t>(text.size()));
  std::memcpy(at, text.data(), text.size());
  at += text.size();
}

// The buffer: the polylines, then, with sources, each line's body index and its three names.
void hand_out(const std::vector<Line>& lines, const std::vector<LineSource>* sources, std::uint8_t** out,
              std::size_t* out_len) {
  std::size_t size = 4;
  for (const Line& l : lines) size += 8 + 4 * l.xy.size();
  if (sources != nullptr)
    for (const LineSource& src : *sources) size += 16 + src.edge.size() + src.start.size() + src.end.size();
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(size));
  if (buffer == nullptr) throw std::bad_alloc();
  std::uint8_t* at = buffer;
  put_u32(at, static_cast<std::uint32_t>(lines.size()));
  for (const Line& l : lines) {
    put_u32(at, static_cast<std::uint32_t>(l.kind));
    put_u32(at, static_cast<std::uint32_t>(l.xy.size() / 2));
    std::memcpy(at, l.xy.data(), 4 * l.xy.size());
    at += 4 * l.xy.size();
  }
  if (sources != nullptr) {
    for (const LineSource& src : *sources) {
      put_u32(at, static_cast<std::uint32_t>(src.body));
      put_text(at, src.edge);
      put_text(at, src.start);
      put_text(at, src.end);
    }
  }
  *out = buffer;
  *out_len = size;
}

HLRAlgo_Projector projector_of(const double dir[3], const double xdir[3]) {
  // gp_Ax2 refuses a null direction or an x direction parallel to it with its own exception.
  return HLRAlgo_Projector(gp_Ax2(gp_Pnt(0, 0, 0), direction(dir), direction(xdir)));
}

}  // namespace
}  // namespace korvel::kernel

using namespace korvel::kernel;

extern "C" int occt_hidden_lines(int shape, const double dir[3], const double xdir[3], double deflection,
                                 std::uint8_t** out, std::size_t* out_len) {
  *out = nullptr;
  *out_len = 0;
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    const Drawing drawing = draw(s, projector_of(dir, xdir), deflection);
    hand_out(drawing.lines, nullptr, out, out_len);
    return 1;
  });
}

extern "C" int occt_hidden_lines_named(int shape, int body_count, const int* bodies, const double dir[3],
                                       const double xdir[3], double deflection, std::uint8_t** out,
                                       std::size_t* out_len) {
  *out = nullptr;
  *out_len = 0;
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    std::vector<NamedInput> named(static_cast<std::size_t>(std::max(body_count, 0)));
    for (std::size_t i = 0; i < named.size(); ++i)
      if (!registry_get_named(bodies[i], named[i])) return 0;
    const HLRAlgo_Projector projector = projector_of(dir, xdir);
    Drawing drawing = draw(s, projector, deflection);
    std::vector<DrawnLine> drawn;
    drawn.reserve(drawing.lines.size());
    for (const Line& l : drawing.lines) drawn.push_back({l.visible, l.first, l.last, &l.xy});
    // Ends computed along two roads from one curve agree far closer than any two corners of a model lie.
    const double diagonal = box_diagonal(s);
    const double tolerance = std::max(1e-7, 1e-9 * diagonal);
    const double mid_tolerance = std::max(1e-4, 4 * deflection);
    const std::vector<LineSource> sources =
        line_sources(*drawing.algo->DataStructure(), drawn, named, tolerance, mid_tolerance);
    hand_out(drawing.lines, &sources, out, out_len);
    return 1;
  });
}
