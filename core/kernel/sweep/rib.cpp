// The rib: a slab grown from an open sketch line, on the side where the part closes it off, fused into the part.
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "kernel/boolean/boolean_ops.h"
#include "kernel/mesh/mesh_lock.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt_rib.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"
#include "kernel/sweep/sweep_limits.h"

using namespace korvel::kernel;

namespace {

constexpr const char* kRibFailed = "rib failed - extend the line so the rib can close against the part on one side";

// The line's vertices in connection order; an arc or spline counts as the chord between its ends.
std::vector<gp_Pnt> point_chain(const TopoDS_Wire& wire) {
  std::vector<gp_Pnt> chain;
  BRepTools_WireExplorer ex(wire);
  if (ex.More()) chain.push_back(BRep_Tool::Pnt(ex.CurrentVertex()));
  for (; ex.More(); ex.Next()) {
    TopoDS_Vertex first, last;
    TopExp::Vertices(ex.Current(), first, last, /*CumOri=*/true);
    gp_Pnt p = BRep_Tool::Pnt(last);
    if (p.Distance(chain.back()) < 1e-7) p = BRep_Tool::Pnt(first);
    chain.push_back(p);
  }
  return chain;
}

struct Box {
  double lo[3], hi[3];
  bool escapes(const Box& b, double margin) const {
    for (int i = 0; i < 3; ++i)
      if (b.lo[i] < lo[i] - margin || b.hi[i] > hi[i] + margin) return true;
    return false;
  }
};

Box box_of(const Bnd_Box& b) {
  Box out;
  b.Get(out.lo[0], out.lo[1], out.lo[2], out.hi[0], out.hi[1], out.hi[2]);
  return out;
}

double volume(const TopoDS_Shape& s) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(s, props);
  return props.Mass();
}

// The pieces of empty space that one side's slab finds against the line, or none when that space
// leaks out past the part.
// The pieces' faces are named: the rib's outer faces "<feature>:side:c<id>" after the sketch curves of the line's
// pieces (slab_edge_names), its two
// flat faces "<feature>:start" / ":end"; faces on the part keep the part's names.
struct Side {
  bool closed = false;
  double volume = 0;
  TopoDS_Compound pieces;
  Names names;
};

// A piece of the rib's line by the sketch curve it lies on, as a path piece after "s" ("s@c<id>"): every piece of
// the line reads as one family, so a pick on one piece is never led onto another.
std::string rib_piece(const std::string& curve) { return "s" + korvel::name_of::path_curve(curve); }

// The names of the slab outline's edges: the line's pieces after the line's own names (`pieces`, one per piece,
// the sketch curves they lie on) where it has them, else by their place; the three edges that close the outline
// beyond the part by their place after them.
Names slab_edge_names(const TopoDS_Wire& outline, const std::vector<std::string>& pieces) {
  auto out = std::make_shared<NameMap>();
  out->edges = true;
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(outline, TopAbs_EDGE, edges);
  const bool named = pieces.size() + 3 == static_cast<std::size_t>(edges.Extent());
  for (int i = 1; i <= edges.Extent(); ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    out->map.Bind(edges(i), named && k < pieces.size()
                                ? rib_piece(pieces[k])
                                : korvel::name_of::wire_edge(korvel::name_of::WireEdge::rib_piece, k));
  }
  return out;
}

Side side_space(const NamedInput& named_part, const TopoDS_Wire& line, const std::vector<std::string>& pieces,
                const TopoDS_Shape& clip, const Box& part_box, const std::vector<gp_Pnt>& chain, const gp_Vec& half,
                const gp_Vec& across) {
  const TopoDS_Shape& part = named_part.shape;
  Side side;
  BRepBuilderAPI_MakePolygon polygon;
  for (const gp_Pnt& p : chain) polygon.Add(p.Translated(-half));
  polygon.Add(chain.back().Translated(-half + across));
  polygon.Add(chain.front().Translated(-half + across));
  polygon.Close();
  if (!polygon.IsDone()) return side;
  BRepBuilderAPI_MakeFace face(polygon.Wire(), /*OnlyPlane=*/true);
  if (!face.IsDone()) return side;
  BRepPrimAPI_MakePrism slab(face.Face(), half * 2, /*Copy=*/false, /*Canonize=*/true);
  const Names slab_names = name_sweep(face.Face(), slab_edge_names(polygon.Wire(), pieces), slab, slab.Shape());
  BRepAlgoAPI_Common clipped(slab.Shape(), clip, thread_progress());
  BRepAlgoAPI_Cut space;
  build_pair(space, clipped.Shape(), part);
  {
    BuilderHistory clipped_history(clipped), space_history(space);
    const Names in_clip = carry_names({{slab.Shape(), slab_names}}, clipped_history, clipped.Shape(), false);
    side.names = carry_names({{clipped.Shape(), in_clip}, named_part}, space_history, space.Shape(), false);
  }

  BRep_Builder builder;
  builder.MakeCompound(side.pieces);
  bool touched = false;
  for (TopExp_Explorer ex(space.Shape(), TopAbs_SOLID); ex.More(); ex.Next()) {
    const TopoDS_Shape& piece = ex.Current();
    BRepExtrema_DistShapeShape distance(piece, line, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad, thread_progress());
    if (!distance.IsDone() || distance.Value() > 0.001) continue;
    Bnd_Box b;
    BRepBndLib::Add(piece, b);
    if (part_box.escapes(box_of(b), 0.5)) return {};
    touched = true;
    side.volume += volume(piece);
    builder.Add(side.pieces, piece);
  }
  side.closed = touched && side.volume > 1e-9;
  return side;
}

}  // namespace

extern "C" int occt_rib(int body, int line, const double plane[9], double thickness) {
  return guarded_as(kRibFailed, 0, [&] {
    NamedInput named_part, named_line;
    if (!registry_get_named(body, named_part) || !registry_get_named(line, named_line)) return 0;
    const TopoDS_Shape& l = named_line.shape;
    const TopoDS_Shape& part = named_part.shape;
    if (l.ShapeType() != TopAbs_WIRE) {
      set_last_error("the rib line is not a wire");
      return 0;
    }
    if (!(thickness >= kMinSweptSize) || !std::isfinite(thickness)) {
      set_last_error(too_small_text("rib thickness"));
      return 0;
    }
    const TopoDS_Wire wire = TopoDS::Wire(l);
    const gp_Dir normal(plane[6], plane[7], plane[8]);
    std::vector<gp_Pnt> chain = point_chain(wire);
    // The line's pieces by the sketch curves they lie on, so a point added to the line renames no other piece.
    std::vector<std::string> pieces = path_piece_names(wire, named_line.names);
    if (pieces.size() + 1 != chain.size()) pieces.clear();
    if (chain.size() < 2) {
      set_last_error("rib needs an open sketch line");
      return 0;
    }

    Bnd_Box bounds;
    {
      std::lock_guard lock(mesh_mutex());  // the box reads triangulations
      BRepBndLib::Add(part, bounds, /*useTriangulation=*/true);
    }
    for (const gp_Pnt& p : chain) bounds.Add(p);
    const Box part_box = box_of(bounds);
    const double reach =
        std::hypot(part_box.hi[0] - part_box.lo[0], part_box.hi[1] - part_box.lo[1], part_box.hi[2] - part_box.lo[2]) +
        10;

    const gp_Vec d0(chain[1], chain.front());
    const gp_Vec d1(chain[chain.size() - 2], chain.back());
    if (d0.Magnitude() < 1e-9 || d1.Magnitude() < 1e-9) {
      set_last_error("rib line too short");
      return 0;
    }
    // Drawn short of the part, the line still reaches it: both ends go out past the part's box.
    chain.front().Translate(d0.Normalized() * reach);
    chain.back().Translate(d1.Normalized() * reach);
    const gp_Dir across = normal.Crossed(gp_Dir(gp_Vec(chain.front(), chain.back())));

    const TopoDS_Shape clip = BRepPrimAPI_MakeBox(gp_Pnt(part_box.lo[0] - 1, part_box.lo[1] - 1, part_box.lo[2] - 1),
                                                  gp_Pnt(part_box.hi[0] + 1, part_box.hi[1] + 1, part_box.hi[2] + 1))
                                  .Shape();
    const gp_Vec half = gp_Vec(normal) * (thickness / 2);
    Side best;
    double best_volume = 1e300;
    for (const double s : {-1.0, 1.0}) {
      Side side = side_space(named_part, wire, pieces, clip, part_box, chain, half, gp_Vec(across) * (s * reach));
      if (side.closed && side.volume < best_volume) {
        best_volume = side.volume;
        best = side;
      }
    }
    if (!best.closed) {
      set_last_error(kRibFailed);
      return 0;
    }
    BRepAlgoAPI_Fuse fused;
    build_pair(fused, part, best.pieces);
    if (fused.HasErrors() || !fused.IsDone()) {
      set_last_error("rib failed - the rib could not be joined to the part");
      return 0;
    }
    ShapeUpgrade_UnifySameDomain unify(fused.Shape(), /*UnifyEdges=*/true, /*UnifyFaces=*/true,
                                       /*ConcatBSplines=*/false);
    unify.Build();
    BuilderHistory fused_history(fused);
    ToolsHistory unify_history(unify.History());
    const Names joined = carry_names({named_part, {best.pieces, best.names}}, fused_history, fused.Shape(), false);
    return registry_put(unify.Shape(), carry_names({{fused.Shape(), joined}}, unify_history, unify.Shape(), false));
  });
}
