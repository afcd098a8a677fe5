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
#include <vector>

#include "kernel/form_seam.h"
#include "kernel/form_surface.h"
#include "kernel/geometry.h"
#include "kernel/guard.h"
#include "kernel/occt.h"
#include "kernel/registry.h"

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
void sample_edges(const TopoDS_Shape& compound, std::int32_t kind, double deflection,
                  const std::vector<Polyline2>& seams, double seam_tolerance, std::vector<Line>& out) {
  if (compound.IsNull()) return;
  for (TopExp_Explorer ex(compound, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
    BRepAdaptor_Curve curve(edge);
    GCPnts_TangentialDeflection sampler(curve, kAngularDeflection, deflection, 2, 1e-9, 1e-7);
    const int count = sampler.NbPoints();
    if (count < 2) continue;
    Line line{kind, {}};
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
    // gp_Ax2 refuses a null direction or an x direction parallel to it with its own exception.
    const gp_Ax2 axes(gp_Pnt(0, 0, 0), direction(dir), direction(xdir));
    const HLRAlgo_Projector projector(axes);
    Handle(HLRBRep_Algo) algo = new HLRBRep_Algo();
    algo->Add(s);
    algo->Projector(projector);
    algo->Update();
    algo->Hide();

    const std::vector<Polyline2> seams = project_form_seams(s, projector);
    const double seam_tolerance = seams.empty() ? 0 : std::max(0.001 * box_diagonal(s), 0.0001);

    HLRBRep_HLRToShape result(algo);
    std::vector<Line> lines;
    sample_edges(result.VCompound(), 0, deflection, seams, seam_tolerance, lines);
    sample_edges(result.Rg1LineVCompound(), 1, deflection, seams, seam_tolerance, lines);
    sample_edges(result.OutLineVCompound(), 2, deflection, seams, seam_tolerance, lines);
    sample_edges(result.HCompound(), 3, deflection, seams, seam_tolerance, lines);
    sample_edges(result.OutLineHCompound(), 3, deflection, seams, seam_tolerance, lines);

    std::size_t size = 4;
    for (const Line& l : lines) size += 8 + 4 * l.xy.size();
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
    *out = buffer;
    *out_len = size;
    return 1;
  });
}
