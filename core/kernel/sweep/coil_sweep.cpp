// The helical sweep of coils and threads.
#include "kernel/sweep/coil_sweep.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepTools.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Dir2d.hxx>

#include <cmath>
#include <numbers>

#include "kernel/runtime/error_text.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {

void orient_swept_solid(TopoDS_Shape& shape) {
  if (shape.ShapeType() != TopAbs_SOLID) return;
  // OpenCASCADE's own orientation by classifying a far point is fooled by such steep sweeps; the
  // sign of the volume is not.
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  if (props.Mass() < 0) shape.Reverse();
}

TopoDS_Wire profile_wire(const TopoDS_Shape& profile, const char* text) {
  if (profile.ShapeType() == TopAbs_FACE) return BRepTools::OuterWire(TopoDS::Face(profile));
  if (profile.ShapeType() == TopAbs_WIRE) return TopoDS::Wire(profile);
  set_last_error(text);
  return {};
}

TopoDS_Shape make_coil_sweep(const TopoDS_Shape& profile, const gp_Pnt& origin, const gp_Dir& axis, double pitch,
                             double turns, bool ccw, int edges_per_turn, Names* names, const Names& profile_names) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(profile, props);
  const gp_Vec oc(origin, props.CentreOfMass());
  const double m = oc.Dot(gp_Vec(axis));
  const gp_Vec radial = oc - gp_Vec(axis) * m;
  const double radius = radial.Magnitude();
  if (radius < 1e-6) {
    set_last_error("profile centre lies on the axis");
    return {};
  }
  const TopoDS_Wire wire = profile_wire(profile, "the coil profile must be a face or a wire");
  if (wire.IsNull()) return {};

  // On this cylinder the profile's centre is (u, v) = (0, 0), and the helix is the straight line
  // that gains 2 pi in angle per pitch in height.
  const gp_Ax3 place(origin.Translated(gp_Vec(axis) * m), axis, gp_Dir(radial));
  Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(place, radius);
  const double s = ccw ? 1.0 : -1.0;
  Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(0, 0), gp_Dir2d(s * 2 * std::numbers::pi, pitch));
  const double length = std::hypot(2 * std::numbers::pi, pitch) * turns;

  // The 3D curve of a single edge over many turns is approximated with too few spans: past some
  // thirty turns the sweep comes out short or fails. Hence an edge per turn at most.
  const int edges = std::max(1, static_cast<int>(std::ceil(turns * edges_per_turn - 1e-9)));
  BRepBuilderAPI_MakeWire spine;
  for (int i = 0; i < edges; ++i) {
    TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(line, cylinder, length * i / edges, length * (i + 1) / edges);
    BRepLib::BuildCurves3d(edge);
    spine.Add(edge);
  }

  BRepOffsetAPI_MakePipeShell pipe(spine.Wire());
  pipe.SetMode(axis);
  pipe.Add(wire, /*WithContact=*/false, /*WithCorrection=*/false);
  pipe.Build(thread_progress());
  if (!pipe.IsDone()) {
    set_last_error("coil sweep failed");
    return {};
  }
  pipe.MakeSolid();
  if (names != nullptr) {
    BuilderHistory history(pipe);
    // More turns add pieces before the last: the faces at the end keep their names.
    *names = name_sides_and_caps({{wire, profile_names}}, history, pipe.FirstShape(), pipe.LastShape(), pipe.Shape(),
                                 /*last_at_end=*/true);
  }
  return pipe.Shape();
}

}  // namespace korvel::kernel
