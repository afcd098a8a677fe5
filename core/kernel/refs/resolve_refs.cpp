// Finding picked edges and faces again, by geometry, in a rebuilt body.
#include "kernel/refs/resolve_refs.h"

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <limits>

#include "kernel/base/geometry.h"
#include "kernel/base/tolerances.h"
#include "kernel/refs/pick_geometry.h"
#include "kernel/runtime/error_text.h"

namespace korvel::kernel {

using korvel::tolerance::kPick;

bool resolve_refs(const TopoDS_Shape& body, RefKind kind, int count, const double* refs, TopTools_ListOfShape& out) {
  const bool edges = kind == RefKind::Edge;
  TopTools_IndexedMapOfShape map;
  // An edge shared by two faces enters the map once. Indices start at 1, which leaves 0 free to
  // mean that no candidate was found.
  TopExp::MapShapes(body, edges ? TopAbs_EDGE : TopAbs_FACE, map);
  for (int i = 0; i < count; ++i) {
    TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(point(refs + 3 * i));
    double best = std::numeric_limits<double>::max();
    int best_index = 0;
    for (int k = 1; k <= map.Extent(); ++k) {
      if (edges && is_degenerated(map(k))) continue;
      auto hit = distance_to(v, map(k), /*need_point=*/false);
      // Strictly nearer, so on a tie, such as a point at the corner where several edges meet, the
      // candidate earliest in the map wins.
      if (hit && hit->dist < best) {
        best = hit->dist;
        best_index = k;
      }
    }
    if (best_index == 0 || best > kPick) {
      set_last_error(edges ? "referenced edge no longer exists" : "referenced face no longer exists");
      return false;
    }
    const TopoDS_Shape& found = map(best_index);
    bool listed = false;
    // IsSame ignores orientation, and the scan also covers whatever the caller already had in out.
    // Two points on one edge add one entry, so out can grow by less than count.
    for (const TopoDS_Shape& s : out) listed = listed || s.IsSame(found);
    if (!listed) out.Append(found);
  }
  return true;
}

}  // namespace korvel::kernel
