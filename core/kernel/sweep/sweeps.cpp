// Sweeps of profiles along path wires, round pipes with an optional bore, and coils.
#include <BRepAdaptor_CompCurve.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>

#include <cmath>

#include "kernel/base/geometry.h"
#include "kernel/boolean/boolean_ops.h"
#include "kernel/measure/self_intersection.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt_sweep.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"
#include "kernel/sweep/coil_sweep.h"
#include "kernel/sweep/pipe_path.h"
#include "kernel/sweep/sweep_limits.h"

using namespace korvel::kernel;

namespace {

constexpr const char* kSweepFailed = "sweep failed (path too tight for the profile?)";
constexpr const char* kPipeFailed = "pipe failed (a bend is too tight for this diameter?)";
constexpr const char* kCoilFailed = "coil sweep failed";

// surface: never made solid; open_or_closed: solid when the sweep closes; closed: a solid or nothing.
enum class Ends { surface, open_or_closed, closed };

// One pipe-shell sweep of a profile wire along a path wire. Null when OpenCASCADE cannot build it,
// raises on the way, cannot close it where a solid is required, or hands back a body that fails its
// own check (a tube too thick for a bend folds through itself).
// With `names`, the sides are named after the profile's named edges and the caps as start and end.
// With `pieces` (the path's piece names, path_piece_names) the sides are named after the pieces they run along.
TopoDS_Shape pipe_shell(const TopoDS_Wire& path, const TopoDS_Wire& profile, bool corrected,
                        BRepBuilderAPI_TransitionMode corners, Ends ends, Names* names = nullptr,
                        const Names& profile_names = nullptr, const std::vector<std::string>& pieces = {}) {
  try {
    BRepOffsetAPI_MakePipeShell pipe(path);
    pipe.SetMode(/*IsFrenet=*/false);
    pipe.SetTransitionMode(corners);
    pipe.Add(profile, /*WithContact=*/false, corrected);
    pipe.Build(thread_progress());
    if (!pipe.IsDone()) return {};
    const bool solid = ends != Ends::surface && pipe.MakeSolid();
    if (ends == Ends::closed && !solid) return {};
    TopoDS_Shape shape = pipe.Shape();
    orient_swept_solid(shape);
    if (!BRepCheck_Analyzer(shape).IsValid()) return {};
    if (names != nullptr) {
      BuilderHistory history(pipe);
      *names = name_sides_and_caps({{profile, profile_names}}, history, pipe.FirstShape(), pipe.LastShape(), shape,
                                   false, pieces);
    }
    return shape;
  } catch (const Standard_Failure&) {
    return {};
  }
}

// The sweep of a sketch profile: corrected Frenet trihedron, right corners, the profile turned
// square to the path where it starts. A straight or single-point profile spans no plane to turn
// (OpenCASCADE refuses to), so it is swept as it lies.
TopoDS_Shape path_sweep(const TopoDS_Wire& path, const TopoDS_Wire& profile, Ends ends, Names* names = nullptr,
                        const Names& profile_names = nullptr, const std::vector<std::string>& pieces = {}) {
  const bool spans_a_plane = BRepLib_FindSurface(profile, -1, /*OnlyPlane=*/true).Found();
  return pipe_shell(path, profile, spans_a_plane, BRepBuilderAPI_RightCorner, ends, names, profile_names, pieces);
}

bool path_wire_of(const TopoDS_Shape& s, TopoDS_Wire& out) {
  if (s.ShapeType() != TopAbs_WIRE) {
    set_last_error("the path is not a wire");
    return false;
  }
  out = TopoDS::Wire(s);
  return true;
}

// The holes of a face profile, each swept and closed in a builder of its own, cut from the body.
// A hole whose sweep does not close is left out.
bool cut_swept_holes(const TopoDS_Face& face, const TopoDS_Wire& outer, const TopoDS_Wire& path, TopoDS_Shape& body,
                     Names& names) {
  for (TopExp_Explorer ex(face, TopAbs_WIRE); ex.More(); ex.Next()) {
    const TopoDS_Wire hole = TopoDS::Wire(ex.Current());
    if (hole.IsSame(outer)) continue;
    const TopoDS_Shape bore = path_sweep(path, hole, Ends::closed);
    if (bore.IsNull()) continue;
    BRepAlgoAPI_Cut cut;
    build_pair(cut, body, bore);
    // A cut that fails would hand back the body without its bore, or nothing, as if all were well.
    if (cut.HasErrors() || !cut.IsDone()) {
      set_last_error("sweep failed (a hole of the profile could not be cut out)");
      return false;
    }
    BuilderHistory history(cut);
    names = carry_names({{body, names}}, history, cut.Shape(), false);
    body = cut.Shape();
  }
  return true;
}

// A closed tube of the given radius along the path, its circle square to the path at the start, the
// path's sharp corners turned round or mitred.
// Its wall is named after the section (name_of::pipe_section) and the path's piece it runs along (`pieces`, the
// path's piece names; by their place where the path's pieces have none), its ends as start and end.
TopoDS_Shape make_pipe_solid(const gp_Ax2& start, const TopoDS_Wire& path, bool round_corners, double radius, bool bore,
                             const std::vector<std::string>& pieces, Names& names) {
  const gp_Circ circle(start, radius);
  const TopoDS_Wire section = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
  return pipe_shell(path, section, /*corrected=*/false,
                    round_corners ? BRepBuilderAPI_RoundCorner : BRepBuilderAPI_RightCorner, Ends::closed, &names,
                    name_section(section, korvel::name_of::pipe_section(bore)), pieces);
}

// A coil whose profile reaches the axis, or whose turns are closer than the profile is tall, sweeps
// through itself: OpenCASCADE hands back a body that passes its checks but has the wrong volume
// (negative across the axis), and every boolean with it goes wrong.
bool coil_profile_fits(const TopoDS_Shape& profile, const gp_Pnt& origin, const gp_Dir& axis, double pitch,
                       double turns) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(profile, props);
  const gp_Vec oc(origin, props.CentreOfMass());
  const gp_Vec radial = oc - gp_Vec(axis) * oc.Dot(gp_Vec(axis));
  if (radial.Magnitude() < 1e-6) return true;  // the helical sweep says so itself
  // In the coil's own frame x runs out from the axis through the profile's centre and z along the axis.
  gp_Trsf to_coil;
  to_coil.SetTransformation(gp_Ax3(origin, axis, gp_Dir(radial)));
  Bnd_Box box;
  BRepBndLib::AddOptimal(profile.Moved(TopLoc_Location(to_coil)), box, /*useTriangulation=*/false,
                         /*useShapeTolerance=*/false);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  if (x0 < 1e-6) {
    set_last_error("the coil profile must lie beside its axis, clear of it");
    return false;
  }
  if (turns > 1 && z1 - z0 > std::abs(pitch) + 1e-6) {
    set_last_error("the coil's turns would run into each other: its pitch is smaller than the profile");
    return false;
  }
  return true;
}

}  // namespace

extern "C" int occt_sweep(int profile, int path) {
  return guarded_as(kSweepFailed, 0, [&] {
    NamedInput named, along;
    TopoDS_Wire spine;
    if (!registry_get_named(profile, named) || !registry_get_named(path, along) || !path_wire_of(along.shape, spine))
      return 0;
    const TopoDS_Shape& p = named.shape;
    const TopoDS_Wire outer = profile_wire(p, "the sweep profile must be a face or a wire");
    if (outer.IsNull()) return 0;
    Names names;
    // an open profile stays a shell
    TopoDS_Shape result =
        path_sweep(spine, outer, Ends::open_or_closed, &names, named.names, path_piece_names(spine, along.names));
    if (result.IsNull()) {
      set_last_error(kSweepFailed);
      return 0;
    }
    // OpenCASCADE's checker passes a sweep whose profile folds through itself round a tight bend.
    if (runs_through_itself(result)) {
      set_last_error(kSweepFailed);
      return 0;
    }
    if (p.ShapeType() == TopAbs_FACE && !cut_swept_holes(TopoDS::Face(p), outer, spine, result, names)) return 0;
    return registry_put(result, names);
  });
}

extern "C" int occt_sweep_surface(int profile, int path) {
  return guarded_as(kSweepFailed, 0, [&] {
    NamedInput p, along;
    if (!registry_get_named(profile, p) || !registry_get_named(path, along)) return 0;
    const TopoDS_Shape& s = along.shape;
    if (p.shape.ShapeType() != TopAbs_WIRE || s.ShapeType() != TopAbs_WIRE) {
      set_last_error("surface sweep needs a profile wire and a path");
      return 0;
    }
    Names names;
    const TopoDS_Shape surface = path_sweep(TopoDS::Wire(s), TopoDS::Wire(p.shape), Ends::surface, &names, p.names,
                                            path_piece_names(s, along.names));
    if (surface.IsNull()) {
      set_last_error(kSweepFailed);
      return 0;
    }
    return registry_put(surface, names);
  });
}

extern "C" int occt_pipe(int path, double outer_radius, double inner_radius, std::uint8_t round_corners) {
  return guarded_as(kPipeFailed, 0, [&] {
    NamedInput along;
    if (!registry_get_named(path, along)) return 0;
    const TopoDS_Shape& s = along.shape;
    if (!(outer_radius > 0) || !(inner_radius >= 0) || !(inner_radius < outer_radius) || !std::isfinite(outer_radius)) {
      set_last_error("pipe: the wall must be thinner than the radius");
      return 0;
    }
    // OpenCASCADE crashes sweeping circles this small.
    if (outer_radius < kMinSweptSize || (inner_radius > 0 && inner_radius < kMinSweptSize)) {
      set_last_error(too_small_text("pipe radius"));
      return 0;
    }
    TopoDS_Wire spine;
    if (!path_wire_of(s, spine)) return 0;
    // A tube that would fold through itself is one that cannot be swept, whatever OpenCASCADE hands back.
    if (!pipe_path_fits(spine, outer_radius)) {
      set_last_error(kPipeFailed);
      return 0;
    }
    const BRepAdaptor_CompCurve curve(spine);
    gp_Pnt p0;
    gp_Vec t;
    curve.D1(curve.FirstParameter(), p0, t);
    if (t.Magnitude() < 1e-12) {
      set_last_error("pipe: the path has no direction at its start");
      return 0;
    }
    const gp_Ax2 start(p0, gp_Dir(t));
    Names names, bore_names;
    const std::vector<std::string> pieces = path_piece_names(spine, along.names);
    TopoDS_Shape body = make_pipe_solid(start, spine, round_corners != 0, outer_radius, false, pieces, names);
    if (body.IsNull()) {
      set_last_error(kPipeFailed);
      return 0;
    }
    // The path check reads the path at points; a tube folding through itself between them is caught here.
    if (runs_through_itself(body)) {
      set_last_error(kPipeFailed);
      return 0;
    }
    if (inner_radius > 0) {
      const TopoDS_Shape bore =
          make_pipe_solid(start, spine, round_corners != 0, inner_radius, true, pieces, bore_names);
      if (bore.IsNull()) {
        set_last_error("pipe: the bore could not be swept");
        return 0;
      }
      BRepAlgoAPI_Cut cut;
      build_pair(cut, body, bore);
      if (cut.HasErrors() || !cut.IsDone()) {
        set_last_error("pipe: cutting the bore failed");
        return 0;
      }
      BuilderHistory history(cut);
      names = carry_names({{body, names}, {bore, bore_names}}, history, cut.Shape(), false);
      body = cut.Shape();
    }
    const TopoDS_Shape out = unify_named(body, names);
    return registry_put(out, names);
  });
}

extern "C" int occt_coil(int profile, const double origin[3], const double axis[3], double pitch, double turns,
                         std::uint8_t ccw) {
  return guarded_as(kCoilFailed, 0, [&] {
    NamedInput named;
    if (!registry_get_named(profile, named)) return 0;
    const TopoDS_Shape& p = named.shape;
    if (!has_direction(axis)) {
      set_last_error("coil axis has no direction");
      return 0;
    }
    const gp_Dir a = direction(axis);
    // No turns would make an empty helix, endless ones never finish, and a flat one has no curve.
    if (!(turns > 0) || !std::isfinite(turns) || !std::isfinite(pitch) || pitch == 0) {
      set_last_error("a coil needs a positive number of turns and a pitch other than 0");
      return 0;
    }
    if (turns > kMaxCoilTurns) {
      set_last_error(too_many_turns_text("coil", kMaxCoilTurns));
      return 0;
    }
    if (!coil_profile_fits(p, point(origin), a, pitch, turns)) return 0;
    // A tube face that wraps a whole turn round the axis is meshed only in part for display: half turns.
    Names names;
    TopoDS_Shape coil =
        make_coil_sweep(p, point(origin), a, pitch, turns, ccw != 0, /*edges_per_turn=*/2, &names, named.names);
    if (coil.IsNull()) return 0;
    orient_swept_solid(coil);
    return registry_put(coil, names);
  });
}
