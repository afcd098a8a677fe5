// Sewing: the stitch of surface bodies and the conversion of a triangle mesh into a solid.
#include "kernel/occt_stitch.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <ShapeFix_Solid.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kernel/base/tolerances.h"
#include "kernel/naming/registry.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"
#include "kernel/runtime/time_limit.h"
#include "kernel/stitch/mesh_input.h"
#include "kernel/stitch/mesh_shell.h"
#include "kernel/stitch/sewing.h"

using namespace korvel::kernel;

namespace {

// A solid made of a shell and healed; nothing when the shell does not close into one.
bool healed_solid(const TopoDS_Shell& shell, TopoDS_Shape& out) {
  BRepBuilderAPI_MakeSolid make(shell);
  if (!make.IsDone()) return false;
  ShapeFix_Solid fix(make.Solid());
  fix.Perform();
  out = fix.Solid();
  return !out.IsNull();
}

// A healed solid turned outwards by the sign of its volume.
TopoDS_Shape healed_outward_solid(const TopoDS_Shell& shell) {
  TopoDS_Shape solid;
  if (!healed_solid(shell, solid)) return {};
  GProp_GProps props;
  BRepGProp::VolumeProperties(solid, props);
  if (props.Mass() < 0) solid.Reverse();
  return solid;
}

// The largest tolerance of an edge or vertex of a closed sewn shell: how far apart its faces may be.
double widest_closed_gap(const TopoDS_Shape& sewn) {
  double widest = 0;
  if (sewn.IsNull()) return widest;
  for (TopExp_Explorer ex(sewn, TopAbs_SHELL); ex.More(); ex.Next()) {
    if (!BRep_Tool::IsClosed(ex.Current())) continue;
    for (TopExp_Explorer e(ex.Current(), TopAbs_EDGE); e.More(); e.Next())
      widest = std::max(widest, BRep_Tool::Tolerance(TopoDS::Edge(e.Current())));
    for (TopExp_Explorer v(ex.Current(), TopAbs_VERTEX); v.More(); v.Next())
      widest = std::max(widest, BRep_Tool::Tolerance(TopoDS::Vertex(v.Current())));
  }
  return widest;
}

// The faces of the sewn solid named after the triangles they were made of.
Names sewn_face_names(BRepBuilderAPI_Sewing& sewing, const std::vector<std::pair<TopoDS_Face, std::uint32_t>>& made,
                      const TopoDS_Shape& solid) {
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(solid, TopAbs_FACE, faces);
  auto names = std::make_shared<NameMap>();
  for (const auto& [face, t] : made) {
    const TopoDS_Shape sewn = sewing.Modified(face);
    if (faces.Contains(sewn) && !names->map.IsBound(sewn)) names->map.Bind(sewn, mesh_face_name(t));
  }
  return names;
}

// What sewing did to the faces: each is kept or replaced by its sewn copy.
class SewingHistory final : public History {
 public:
  explicit SewingHistory(const BRepBuilderAPI_Sewing& sewing) : sewing_(sewing) {}
  const TopTools_ListOfShape& modified(const TopoDS_Shape& s) override {
    list_.Clear();
    if (sewing_.IsModifiedSubShape(s)) list_.Append(sewing_.ModifiedSubShape(s));
    return list_;
  }
  const TopTools_ListOfShape& generated(const TopoDS_Shape&) override { return none_; }
  bool deleted(const TopoDS_Shape&) override { return false; }

 private:
  const BRepBuilderAPI_Sewing& sewing_;
  TopTools_ListOfShape list_, none_;
};

}  // namespace

extern "C" int occt_stitch(int count, const int* shapes, double tolerance) {
  return guarded(0, [&] {
    if (count > 0 && shapes == nullptr) {
      set_last_error("invalid shape handle");
      return 0;
    }
    BRepBuilderAPI_Sewing sewing(tolerance);
    std::vector<NamedInput> inputs;
    for (int i = 0; i < count; ++i) {
      NamedInput s;
      if (!registry_get_named(shapes[i], s)) return 0;
      sewing.Add(s.shape);
      inputs.push_back({s.shape, faces_only(s.names)});
    }
    // The sewn faces keep the names of the surfaces' faces.
    sewing.Perform(thread_progress());
    if (operation_overran()) return 0;
    SewingHistory history(sewing);
    const TopoDS_Shape& sewn = sewing.SewedShape();
    // Sewn across a gap, the solid's faces end where the sewing's tolerance says, not where their surfaces do:
    // its volume is then one reading among several, and its own export reads back another.
    if (const double gap = widest_closed_gap(sewn); gap > korvel::tolerance::kModelling) {
      char text[64];
      std::snprintf(text, sizeof text, "%.3g", gap);
      set_last_error(
          std::string("stitch failed - the surfaces meet only within ") + text +
          " mm, too far apart for an exact solid (close the gap, or lower the tolerance to keep them surfaces)");
      return 0;
    }
    return register_pieces(sewn, healed_outward_solid,
                           sewn.IsNull() ? nullptr : carry_names(inputs, history, sewn, false));
  });
}

extern "C" int occt_mesh_to_solid(int nverts, const float* positions, int ntris, const std::uint32_t* indices) {
  return occt_mesh_to_solid_report(nverts, positions, ntris, indices, nullptr);
}

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Registers the first piece's solid of a clean mesh, or refuses a flat one.
int put_first_piece(const MeshCorners& mesh, const MeshTopology& topology, OcctMeshSolidReport* report) {
  MeshPieceSolid built = first_piece_solid(mesh, topology);
  if (built.broken) return 0;
  if (encloses_no_volume(built.volume, built.area, built.reach)) {
    set_last_error("mesh has no volume");
    return 0;
  }
  if (report != nullptr) {
    report->pieces = topology.pieces;
    report->repeated = static_cast<int>(mesh.repeated);
  }
  return registry_put(built.solid, built.names, built.known);
}

// Sews the welded triangles, for meshes whose own topology does not close: open edges that sewing may
// still join (a corner on another triangle's side), or neighbours wound against each other.
int sew_mesh(const MeshCorners& welded, OcctMeshSolidReport* report) {
  BRepBuilderAPI_Sewing sewing(korvel::tolerance::kMeshSewing);
  const std::vector<double>& p = welded.points;
  const std::vector<std::uint32_t>& tri = welded.triangles;
  std::vector<std::pair<TopoDS_Face, std::uint32_t>> made;  // each face with its triangle's place in the mesh
  for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
    if (t % 3072 == 0 && operation_overran()) return 0;
    const gp_Pnt a(p[3 * tri[t]], p[3 * tri[t] + 1], p[3 * tri[t] + 2]);
    const gp_Pnt b(p[3 * tri[t + 1]], p[3 * tri[t + 1] + 1], p[3 * tri[t + 1] + 2]);
    const gp_Pnt c(p[3 * tri[t + 2]], p[3 * tri[t + 2] + 1], p[3 * tri[t + 2] + 2]);
    BRepBuilderAPI_MakePolygon polygon(a, b, c, Standard_True);
    if (!polygon.IsDone()) continue;
    BRepBuilderAPI_MakeFace face(polygon.Wire(), Standard_True);
    if (!face.IsDone()) continue;
    sewing.Add(face.Face());
    made.emplace_back(face.Face(), welded.source[t / 3]);
  }
  sewing.Perform(thread_progress());
  if (operation_overran()) return 0;
  const TopoDS_Shape sewn = sewing.SewedShape();
  if (!sewn.IsNull()) {
    int shells = 0;
    for (TopExp_Explorer ex(sewn, TopAbs_SHELL); ex.More(); ex.Next()) ++shells;
    // A solid is made of any shell, open or not; an open one would pass a holed mesh off as a body.
    for (TopExp_Explorer ex(sewn, TopAbs_SHELL); ex.More(); ex.Next()) {
      const TopoDS_Shell& shell = TopoDS::Shell(ex.Current());
      TopoDS_Shape solid;
      if (BRep_Tool::IsClosed(shell) && healed_solid(shell, solid)) {
        GProp_GProps volume, area;
        BRepGProp::VolumeProperties(solid, volume);
        BRepGProp::SurfaceProperties(solid, area);
        double reach = 0;
        for (double v : p) reach = std::max(reach, std::abs(v));
        if (encloses_no_volume(std::abs(volume.Mass()), area.Mass(), reach)) {
          set_last_error("mesh has no volume");
          return 0;
        }
        if (report != nullptr) {
          report->pieces = shells;
          report->repeated = static_cast<int>(welded.repeated);
        }
        return registry_put(solid, sewn_face_names(sewing, made, solid));
      }
    }
  }
  set_last_error("mesh is not closed - repair holes first");
  return 0;
}

// How far apart two open edges may run and still count as ones sewing might join: ten times the sewing's own
// gap, so that nothing sewing could close is refused before it is tried.
constexpr double kOpenSideGap = 10 * korvel::tolerance::kMeshSewing;

// Which parts touch, by their sizes, and what is left to do: "2 of its parts touch (of 12 and 12 triangles) -
// move them apart or remove one".
std::string touching_parts_text(const std::vector<std::size_t>& parts) {
  const std::size_t shown = std::min<std::size_t>(parts.size(), 3);
  std::string sizes;
  for (std::size_t i = 0; i < shown; ++i)
    sizes += (i == 0 ? "" : i + 1 == shown ? " and " : ", ") + std::to_string(parts[i]);
  if (parts.size() < 2) return "a part of " + sizes + " triangles touches itself - move its sides apart";
  return std::to_string(parts.size()) + " of its parts touch (" +
         (parts.size() > shown ? "the largest three of " : "of ") + sizes +
         " triangles) - move them apart or remove one";
}

}  // namespace

extern "C" int occt_mesh_to_solid_report(int nverts, const float* positions, int ntris, const std::uint32_t* indices,
                                         OcctMeshSolidReport* report) {
  return guarded(0, [&] {
    if (report != nullptr) *report = {};
    if (const std::string fault = mesh_input_fault(nverts, positions, ntris, indices); !fault.empty()) {
      set_last_error(fault);
      return 0;
    }
    namespace tol = korvel::tolerance;
    // The mesh as it lists itself first: where its own vertices close it, two vertices at one place stay two
    // corners, as the page's Repair keeps them when it splits an edge of more than two triangles.
    const MeshCorners listed = listed_corners(nverts, positions, ntris, indices, tol::kDegenerateLength);
    if (listed.broken) return 0;
    const MeshTopology own = mesh_topology(listed);
    if (own.broken) return 0;
    if (own.clean && own.pieces == 1) return put_first_piece(listed, own, report);
    // Corners within the sewing gap are one corner, as sewing would make them: a triangle soup closes so, and
    // pieces that touch show it.
    const MeshCorners welded =
        welded_corners(nverts, positions, ntris, indices, tol::kDegenerateLength, tol::kMeshSewing);
    if (welded.broken) return 0;
    if (own.clean && !pieces_touch(listed, own, welded)) return put_first_piece(listed, own, report);
    const MeshTopology joined = mesh_topology(welded);
    if (joined.broken) return 0;
    if (joined.clean) return put_first_piece(welded, joined, report);
    // Which two of an edge's three or more triangles bound the solid is a guess: refused, rather than left to
    // sewing, which pairs them up as it happens to find them.
    if (const std::size_t shared = reversed_on_crowded_edges(welded, joined); shared > 0) {
      set_last_error("the mesh has " + counted(shared, "triangle", "triangles") +
                     " that two parts share, listed once for each - move the parts apart");
      return 0;
    }
    if (joined.crowded > 0) {
      const std::string edges =
          "the mesh has " + counted(joined.crowded, "edge", "edges") + " shared by three or more triangles";
      const std::vector<std::size_t> parts = touching_part_sizes(welded, joined);
      // closed apart from them, as Repair leaves a mesh: Repair has nothing left to split
      if (parts.empty())
        set_last_error(edges + " - use Repair, and move touching parts apart");
      else
        set_last_error(edges + ", where " + touching_parts_text(parts));
      return 0;
    }
    // Sewing a large mesh takes most of a minute; one whose every piece has an edge that nothing can close
    // is told so at once.
    if (open_beyond_sewing(welded, joined, kOpenSideGap)) {
      set_last_error("mesh is not closed - repair holes first");
      return 0;
    }
    return sew_mesh(welded, report);
  });
}
