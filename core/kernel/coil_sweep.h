// The helical sweep shared by the coil and the modelled thread: a profile carried round an axis.
#pragma once

#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

namespace korvel::kernel {

// The outer wire of a face, or the wire itself; any other kind of profile writes text and gives null.
TopoDS_Wire profile_wire(const TopoDS_Shape& profile, const char* text);

// Sweeps the profile (face or wire; a face's holes take no part) along the helix through its area's
// centre about the axis through origin, rising pitch per turn for `turns` turns, counter-clockwise
// seen from the axis's tip when ccw. The profile is carried as it lies, the axis its fixed binormal.
// A solid when the sweep closes. Null, with the thread's error text set, when the centre lies on the
// axis or the sweep is not done.
TopoDS_Shape make_coil_sweep(const TopoDS_Shape& profile, const gp_Pnt& origin, const gp_Dir& axis, double pitch,
                             double turns, bool ccw);

}  // namespace korvel::kernel
