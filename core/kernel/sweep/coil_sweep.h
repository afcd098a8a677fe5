// The helical sweep shared by the coil and the modelled thread: a profile carried round an axis.
#pragma once

#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include "kernel/naming/naming.h"

namespace korvel::kernel {

// A swept solid can come out of OpenCASCADE inside out (a coil of a steep pitch, for one), with a
// negative volume that every boolean then gets wrong; this turns it to hold the material. Costs a
// volume integration.
void orient_swept_solid(TopoDS_Shape& shape);

// The outer wire of a face, or the wire itself; any other kind of profile writes text and gives null.
TopoDS_Wire profile_wire(const TopoDS_Shape& profile, const char* text);

// Sweeps the profile (face or wire; a face's holes take no part) along the helix through its area's
// centre about the axis through origin, rising pitch per turn for `turns` turns, counter-clockwise
// seen from the axis's tip when ccw. The profile is carried as it lies, the axis its fixed binormal.
// The helix is built of edges_per_turn edges per turn, so no face of the sweep wraps further round
// the axis than that allows. A solid when the sweep closes. Null, with the thread's error text set,
// when the centre lies on the axis or the sweep is not done.
// With `names`, its sides are named after the profile's named edges (one per helix edge, the last one "@end")
// and its ends as start and end.
TopoDS_Shape make_coil_sweep(const TopoDS_Shape& profile, const gp_Pnt& origin, const gp_Dir& axis, double pitch,
                             double turns, bool ccw, int edges_per_turn, Names* names = nullptr,
                             const Names& profile_names = nullptr);

}  // namespace korvel::kernel
