// The modelled screw thread: a triangular groove swept along a helix and cut from the body.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Lin.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "kernel/base/geometry.h"
#include "kernel/boolean/boolean_ops.h"
#include "kernel/measure/shape_volume.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt_thread.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"
#include "kernel/sweep/coil_sweep.h"
#include "kernel/sweep/sweep_limits.h"

using namespace korvel::kernel;

namespace {

struct ThreadForm {
  double depth, half_width, base_radius, root_radius, mean_radius, turns, expected_groove;
};

ThreadForm thread_form(double radius, double pitch, double length, bool external) {
  ThreadForm f;
  f.depth = 0.6134 * pitch;
  f.half_width = f.depth * std::tan(std::numbers::pi / 6) + 0.02 * pitch;
  const double side = external ? 1.0 : -1.0;
  f.base_radius = radius + side * 0.05 * pitch;
  f.root_radius = radius - side * f.depth;
  f.mean_radius = radius - side * f.depth / 2;
  f.turns = std::max(length / pitch, 0.25);
  f.expected_groove = 2 * std::numbers::pi * std::abs(f.mean_radius) * f.half_width * f.depth * f.turns;
  return f;
}

// Starting a whole number of turns plus a quarter or three quarters away from the origin keeps
// the helix's end off the seam where some sweeps fail.
std::array<double, 6> start_offsets(double turns) {
  const double f = turns - std::floor(turns);
  const double g = f < 0.2 ? f - 0.25 : f > 0.8 ? f - 0.75 : 0.0;
  return {0.0, g, -0.25, 0.25, -0.125, 0.125};
}

// The body's farthest reach from the axis: a groove whose inside lies beyond it cannot touch the body.
double farthest_from_axis(const TopoDS_Shape& body, const gp_Pnt& origin, const gp_Dir& axis) {
  Bnd_Box box;
  BRepBndLib::Add(body, box, /*useTriangulation=*/false);
  if (box.IsVoid()) return 0;
  double lo[3], hi[3];
  box.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  double farthest = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const gp_Pnt p(corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]);
    farthest = std::max(farthest, gp_Lin(origin, axis).Distance(p));
  }
  return farthest;
}

}  // namespace

extern "C" int occt_thread(int body, const double origin[3], const double axis[3], double radius, double pitch,
                           double length, std::uint8_t external) {
  return guarded_as("thread cut failed", 0, [&] {
    NamedInput named;
    if (!registry_get_named(body, named)) return 0;
    const TopoDS_Shape& shape = named.shape;
    if (!has_direction(axis)) {
      set_last_error("thread axis has no direction");
      return 0;
    }
    const gp_Dir a = direction(axis);
    // Without a positive pitch the groove has no width and the helix endless turns.
    if (!(pitch > 0) || !std::isfinite(pitch)) {
      set_last_error("thread pitch must be positive");
      return 0;
    }
    if (!std::isfinite(length) || !std::isfinite(radius)) {
      set_last_error("thread radius and length must be finite numbers");
      return 0;
    }
    const ThreadForm form = thread_form(radius, pitch, length, external != 0);
    if (form.root_radius <= 0 || form.base_radius <= 0) {
      set_last_error("thread radius is too small for this pitch");
      return 0;
    }
    if (form.turns > kMaxHelixTurns) {
      set_last_error(too_many_turns_text("thread", kMaxHelixTurns));
      return 0;
    }
    // Sweeping and cutting a helix far outside the body takes long and removes nothing.
    if (std::min(form.root_radius, form.base_radius) > farthest_from_axis(shape, point(origin), a)) {
      set_last_error("the thread could not be cut into the body");
      return 0;
    }
    const gp_Dir reference = std::abs(a.Z()) < 0.9 ? gp_Dir(0, 0, 1) : gp_Dir(1, 0, 0);
    const gp_Vec x(a.Crossed(reference));
    const gp_Vec along(a);
    const double v0 = signed_volume(shape);

    bool cut_once = false;
    for (const double k : start_offsets(form.turns)) {
      if (k == 0 && cut_once) continue;
      if (thread_break_requested()) break;
      const gp_Pnt base = point(origin).Translated(along * (k * pitch));
      const double turns = std::max(form.turns - k, 0.25);
      BRepBuilderAPI_MakePolygon triangle(base.Translated(x * form.base_radius - along * form.half_width),
                                          base.Translated(x * form.base_radius + along * form.half_width),
                                          base.Translated(x * form.root_radius), /*Close=*/true);
      BRepBuilderAPI_MakeFace face(triangle.Wire(), /*OnlyPlane=*/true);
      // The groove's faces are named after the triangle's sides ("<feature>:side:flank0" ...), one per turn.
      Names groove_names;
      const TopoDS_Shape groove =
          make_coil_sweep(face.Face(), base, a, pitch, turns, /*ccw=*/true,
                          /*edges_per_turn=*/1, &groove_names,
                          name_wire_edges(triangle.Wire(), korvel::name_of::WireEdge::thread_flank));
      if (groove.IsNull()) continue;
      BRepAlgoAPI_Cut cut;
      build_pair(cut, shape, groove);
      if (cut.HasErrors() || !cut.IsDone()) continue;
      cut_once = true;
      const TopoDS_Shape result = cut.Shape();
      if (v0 - signed_volume(result) > 0.05 * form.expected_groove) {
        BuilderHistory history(cut);
        return registry_put(result, carry_names({named, {groove, groove_names}}, history, result, false));
      }
    }
    set_last_error(cut_once ? "the thread could not be cut into the body" : "thread cut failed");
    return 0;
  });
}
