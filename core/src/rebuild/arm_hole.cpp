// The hole arm: drill tools (plain, drill point, counterbore, countersink) cut at every centre of one
// body, from a sketch's points or from clicked positions, optionally tapped with a modelled thread.
#include <cmath>
#include <numbers>
#include <utility>

#include "kernel/naming/names.h"
#include "occt/bindings.h"
#include "occt/refs.h"
#include "occt/thread.h"
#include "rebuild/apply.h"
#include "rebuild/arms.h"
#include "rebuild/refs.h"
#include "rebuild/selection.h"

namespace korvel {
namespace {

constexpr double pi = std::numbers::pi;
// The tool starts this far outside the face, so the face never coincides with the tool's end.
constexpr double kLeadIn = 0.01;

Vec3 along(const Vec3& p, const Vec3& d, double k) { return {p[0] + k * d[0], p[1] + k * d[1], p[2] + k * d[2]}; }
Vec3 negated(const Vec3& v) { return {-v[0], -v[1], -v[2]}; }

// The form of every drill tool of one hole feature.
struct DrillForm {
  double radius = 0;
  double depth = 0;  // effective: the depth, or the through length
  bool through = false;
  bool drill_point = false;
  std::optional<std::pair<double, double>> counterbore;  // radius, depth
  std::optional<std::pair<double, double>> countersink;  // radius at the face, tan of the half angle
};

DrillForm drill_form(const Hole& f, double depth) {
  DrillForm form;
  form.radius = f.diameter / 2;
  form.depth = depth;
  form.through = f.through;
  form.drill_point = f.drillPoint;
  if (f.holeType == "counterbore" && f.cbDiameter > f.diameter) form.counterbore = {{f.cbDiameter / 2, f.cbDepth}};
  if (f.holeType == "countersink" && f.csDiameter > f.diameter)
    form.countersink = {{f.csDiameter / 2, std::tan(f.csAngle / 2 * pi / 180)}};
  return form;
}

// Numbers no drill can take, refused before any tool is made, so the feature says what is wrong.
Result<void> check_form(const Hole& f, const DrillForm& form) {
  if (!(f.diameter > 0)) return fail("hole diameter must be greater than 0");
  if (!f.through && !(f.depth > 0)) return fail("hole depth must be greater than 0");
  if (form.counterbore && !(f.cbDepth > 0)) return fail("counterbore depth must be greater than 0");
  // tan(angle / 2) has no finite positive value at 0 and from 180 on: the cone would be endless or flat.
  if (form.countersink && !(f.csAngle > 0 && f.csAngle < 180))
    return fail("countersink angle must be greater than 0\u00b0 and less than 180\u00b0");
  return {};
}

// A fuse that consumes both of its inputs.
Result<ShapeHandle> fused(ShapeHandle a, ShapeHandle b) { return fuse_shapes(a, b); }

// The tool of the centre numbered `at`, with the id the document keeps for it (empty: none): its faces are named
// after the hole's parts at that centre (name_of::hole_part), so picks on them follow the hole.
Result<ShapeHandle> drill_tool(const Vec3& c, const Vec3& n, const DrillForm& form, std::size_t at,
                               const std::string& id) {
  const auto part = [&](name_of::HolePart role) {
    return id.empty() ? name_of::hole_part(role, at) : name_of::hole_part(role, id);
  };
  const Vec3 u = negated(n);
  const Vec3 o = along(c, n, kLeadIn);
  auto tool = [&] {
    const NamingPart named(part(name_of::HolePart::wall));
    return make_cylinder(o, u, form.radius, form.depth + kLeadIn);
  }();
  if (!tool) return tool;
  if (form.drill_point && !form.through) {
    // A 118 degree point: height r / tan 59 degrees.
    const NamingPart named(part(name_of::HolePart::tip));
    auto cone = make_cone(along(c, u, form.depth), u, form.radius, 0, form.radius / 1.6642794823505183);
    if (!cone) return cone;
    tool = fused(std::move(*tool), std::move(*cone));
    if (!tool) return tool;
  }
  if (form.counterbore) {
    const auto [radius, depth] = *form.counterbore;
    const NamingPart named(part(name_of::HolePart::counterbore));
    auto bore = make_cylinder(o, u, radius, depth + kLeadIn);
    if (!bore) return bore;
    tool = fused(std::move(*tool), std::move(*bore));
    if (!tool) return tool;
  }
  if (form.countersink) {
    // Widened by the lead-in, so that the diameter at the face is exactly the countersink's.
    const auto [radius, t] = *form.countersink;
    const double r0 = radius + kLeadIn * t;
    const NamingPart named(part(name_of::HolePart::countersink));
    auto sink = make_cone(o, u, r0, form.radius, (r0 - form.radius) / t);
    if (!sink) return sink;
    tool = fused(std::move(*tool), std::move(*sink));
  }
  return tool;
}

struct Drilled {
  ShapeHandle body;
  ShapeHandle tool;  // the union of every centre's tool
};

// Cuts every centre's tool from the target in one boolean; the target itself is never changed. The tools
// are united first in one batched union (tools that touch nothing lie side by side), so the cost grows with
// the number of holes, not with its square as a cut per centre from a growing body did.
Result<Drilled> place_hole_positions(const ShapeHandle& target, const std::vector<Vec3>& centres,
                                     const std::vector<std::string>& ids, const Vec3& n, const DrillForm& form) {
  if (centres.empty()) return fail("no hole positions");
  std::vector<ShapeHandle> tools;
  tools.reserve(centres.size());
  for (const Vec3& c : centres) {
    const std::size_t at = tools.size();
    auto tool = drill_tool(c, n, form, at, at < ids.size() ? ids[at] : std::string());
    if (!tool) return std::move(tool).take_error();
    tools.push_back(std::move(*tool));
  }
  auto all = fuse_tool_list(std::move(tools));
  if (!all) return std::move(all).take_error();
  auto cut = boolean_shapes(target, *all, BooleanOp::cut);
  if (!cut) return std::move(cut).take_error();
  return Drilled{std::move(*cut), std::move(*all)};
}

double volume_or_zero(const ShapeHandle& h) {
  const auto props = mass_properties(h);
  return props ? props->volume : 0;
}

struct Centres {
  std::vector<Vec3> points;
  // The ids the document keeps for them, one each, when every centre has an id fit for a name; else empty and
  // the parts are named by the centres' places.
  std::vector<std::string> ids;
  Vec3 n{};
};

std::vector<std::string> ids_for_names(std::vector<std::string> ids) {
  return name_of::labels_by_id(ids) ? ids : std::vector<std::string>();
}

Result<Centres> hole_centres(const Hole& f, RebuildState& state) {
  Centres out;
  if (!f.sketch) {
    out.n = normalized(f.normal);
    const double distance = reference_search_distance(state.bodies);
    if (f.body >= state.bodies.size()) return fail("hole target body missing");
    static const std::vector<std::string> kNoNames;
    auto points = snap_hole_positions(f.positions, f.positionNames ? *f.positionNames : kNoNames, state.bodies, f.body,
                                      out.n, distance);
    if (!points) return std::move(points).take_error();
    for (size_t i = 0; i < points->size(); ++i) {
      const PickPlace& at = (*points)[i];
      out.points.push_back(at.p);
      note_position(state.picks, i, at, state.bodies[static_cast<size_t>(f.body)], body_at(f.body, state.keys));
    }
    if (f.positionIds) out.ids = ids_for_names(*f.positionIds);
    return out;
  }
  const auto it = state.sketches.find(*f.sketch);
  if (it == state.sketches.end()) return fail("hole sketch not found");
  const SketchEntry& sketch = it->second;
  auto points = select_center_points(*sketch.geom);
  if (points.empty()) points = select_sketch_points(*sketch.geom);
  out.points = sketch_points_3d(points, sketch.plane);
  out.ids = ids_for_names(placed_point_ids(points));
  if (out.points.empty()) return fail("hole sketch has no points - add (center) points for hole centers");
  out.n = sketch.plane.normal;
  return out;
}

// The length of material along a through hole: the part of a cylinder of the hole's size inside the body.
Result<double> material_length(const ShapeHandle& body, const Vec3& c, const Vec3& axis, double r, double depth) {
  auto probe = make_cylinder(c, axis, r, depth);
  if (!probe) return std::move(probe).take_error();
  auto inside = boolean_shapes(body, *probe, BooleanOp::common);
  if (!inside) return std::move(inside).take_error();
  return volume_or_zero(*inside) / (pi * r * r);
}

// Cuts an internal thread into every hole of the drilled body, from its centre along the drill direction.
Result<void> tap_holes(const Hole& f, const Tap& tap, const ShapeHandle& target, const std::vector<Vec3>& centres,
                       const Vec3& axis, double depth, ShapeHandle& drilled) {
  const double r = f.diameter / 2;
  for (const Vec3& c : centres) {
    const Result<double> length = tap.length > 0 ? tap.length
                                  : f.through    ? material_length(target, c, axis, r, depth)
                                                 : depth;
    if (!length) return fail(length.error());
    // Less than a quarter turn is no thread.
    if (!(*length > 0.25 * tap.pitch)) continue;
    auto threaded = cut_thread(drilled, c, axis, r, tap.pitch, *length, /*external=*/false);
    if (!threaded) return std::move(threaded).take_error();
    drilled = std::move(*threaded);
  }
  return {};
}

}  // namespace

Result<void> hole_arm(const std::string& id, const Hole& f, RebuildState& state) {
  auto centres = hole_centres(f, state);
  if (!centres) return std::move(centres).take_error();
  if (centres->points.empty()) return fail("click on a face to place holes");
  if (f.body >= state.bodies.size()) return fail("hole target body missing");
  const size_t index = static_cast<size_t>(f.body);
  const double depth = f.through ? 2 * bodies_box_diagonal(state.bodies) + 100 : f.depth;
  const DrillForm form = drill_form(f, depth);
  if (auto ok = check_form(f, form); !ok) return ok;

  const ShapeHandle& target = state.bodies[index];
  auto drilled = place_hole_positions(target, centres->points, centres->ids, centres->n, form);
  if (!drilled) return std::move(drilled).take_error();
  Vec3 axis = negated(centres->n);
  // A sketch's normal may point into the body: drilling the other way wins when it removes more.
  if (f.sketch) {
    auto other = place_hole_positions(target, centres->points, centres->ids, axis, form);
    if (!other) return std::move(other).take_error();
    if (volume_or_zero(other->body) < volume_or_zero(drilled->body) - 1e-6) {
      drilled = std::move(other);
      axis = centres->n;
    }
  }
  if (f.tap && f.tap->modeled && f.tap->pitch > 0) {
    auto tapped = tap_holes(f, *f.tap, target, centres->points, axis, depth, drilled->body);
    if (!tapped) return tapped;
  }

  state.bodies[index] = std::move(drilled->body);
  state.tools.insert_or_assign(id, ToolEntry{std::move(drilled->tool), Op::Cut, f.body});
  return {};
}

}  // namespace korvel
