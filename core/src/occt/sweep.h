// Bindings of the sweeps, pipes, coils and rib: each returns a new owned handle or the kernel's text;
// the handles passed in are only read.
#pragma once

#include "common/result.h"
#include "occt/bindings.h"
#include "occt/shape_handle.h"

namespace korvel {

// A face (outer boundary, holes cut out again) or a wire swept along a path wire; a solid when it closes.
Result<ShapeHandle> sweep_profile(const ShapeHandle& profile, const ShapeHandle& path);
// A profile wire swept along a path wire into an open surface.
Result<ShapeHandle> sweep_surface(const ShapeHandle& profile, const ShapeHandle& path);
// A round tube along the path wire, bored to inner_radius (0: a solid rod), corners rounded or mitred.
Result<ShapeHandle> make_pipe(const ShapeHandle& path, double outer_radius, double inner_radius, bool round_corners);
// The profile face swept along the helix through its centre about the axis (origin, direction).
Result<ShapeHandle> make_coil(const ShapeHandle& profile, const Vec3& origin, const Vec3& axis, double pitch,
                              double turns, bool ccw);
// The body with a slab of the thickness, centred on the sketch plane, filling the space between the
// open line (a wire in that plane) and the body's faces on the side where the body closes it off.
Result<ShapeHandle> make_rib(const ShapeHandle& body, const ShapeHandle& line, const PlaneFrame& plane,
                             double thickness);

}  // namespace korvel
