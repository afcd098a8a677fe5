// The `project_views` body and the per-view projection with its section cut.
#include "drawing/projection.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/json/writer.h"
#include "kernel/naming/name_reading.h"
#include "kernel/naming/names.h"
#include "model/limits.h"
#include "rebuild/apply.h"
#include "rebuild/rebuild.h"

namespace korvel {
namespace {

Vec3 negated(const Vec3& v) { return {-v[0], -v[1], -v[2]}; }

ViewLines failed_view(std::string text) { return ViewLines{{}, std::move(text), {}}; }

// The outline of the faces that the plane cuts: the visible lines of the section faces, drawn as
// section boundary. Any failure here leaves the view without an outline, never without its lines.
void append_section_boundary(const ViewReq& view, const ShapeHandle& shape, double deflection, ViewLines& out) {
  auto faces = section_body(shape, view.section->origin, view.dir);
  if (!faces) return;
  auto projected = project_edges_hlr(*faces, view.dir, view.x, deflection);
  if (!projected) return;
  for (ProjectedLine& line : *projected) {
    if (line.kind > 2) continue;
    line.kind = kSectionBoundary;
    out.lines.push_back(std::move(line));
    // an outline of a cut face is no edge of the model
    if (!out.origins.empty()) out.origins.emplace_back();
  }
}

bool ordinal(const std::string& name) {
  return !name.empty() && name_of::read_name(name).kind == name_of::NameKind::ordinal;
}

// The lines of the shape, with what each was drawn from when the bodies are given.
Result<ViewLines> project_shape(const ViewReq& view, const ShapeHandle& shape, double deflection,
                                const NamedBodies* bodies) {
  if (bodies == nullptr) {
    auto projected = project_edges_hlr(shape, view.dir, view.x, deflection);
    if (!projected) return std::move(projected).take_error();
    return ViewLines{std::move(*projected), std::nullopt, {}};
  }
  auto projected = project_edges_hlr_named(shape, bodies->handles, view.dir, view.x, deflection);
  if (!projected) return std::move(projected).take_error();
  ViewLines out{std::move(projected->lines), std::nullopt, {}};
  out.origins.reserve(projected->names.size());
  for (LineNames& names : projected->names) {
    const auto body = static_cast<std::size_t>(names.body);
    if (names.body < 0 || body >= bodies->keys.size()) {
      out.origins.emplace_back();
      continue;
    }
    LineOrigin origin{bodies->keys[body], std::move(names.edge), std::move(names.start), std::move(names.end)};
    origin.edge_ordinal = ordinal(origin.edge);
    origin.start_ordinal = ordinal(origin.start);
    origin.end_ordinal = ordinal(origin.end);
    out.origins.push_back(std::move(origin));
  }
  return out;
}

}  // namespace

ViewLines project_view(const ViewReq& view, const ShapeHandle& shape, double deflection, const NamedBodies* bodies) {
  if (auto numbers = limits::check_view_numbers(view); !numbers) return failed_view(numbers.error());
  if (!view.section) {
    auto projected = project_shape(view, shape, deflection, bodies);
    if (!projected) return failed_view(projected.error());
    return std::move(*projected);
  }
  // The kept part lies behind the plane as the viewer sees it: the material in front is removed.
  auto kept = split_body(shape, view.section->origin, negated(view.dir));
  if (!kept) return failed_view(kept.error());
  auto projected = project_shape(view, *kept, deflection, bodies);
  if (!projected) return failed_view(projected.error());
  append_section_boundary(view, shape, deflection, *projected);
  return std::move(*projected);
}

std::vector<ViewLines> collect_projected_views(std::span<const ViewReq> views, const ShapeHandle& shape,
                                               double deflection, const NamedBodies* bodies) {
  std::vector<ViewLines> out;
  out.reserve(views.size());
  for (const ViewReq& view : views) out.push_back(project_view(view, shape, deflection, bodies));
  return out;
}

Result<std::vector<ViewLines>> project_bodies(const std::vector<ShapeHandle>& bodies, std::span<const ViewReq> views,
                                              std::span<const std::string> keys) {
  if (bodies.empty()) return fail("the model has no bodies");
  auto shape = one_or_compound(bodies);
  if (!shape) return std::move(shape).take_error();
  // Half the display deflection of the same bodies: drawing curves are finer than the 3D view's.
  const double deflection = display_deflection(bodies_box(bodies)) * 0.5;
  if (keys.size() != bodies.size()) return collect_projected_views(views, *shape, deflection);
  const NamedBodies named{bodies, keys};
  return collect_projected_views(views, *shape, deflection, &named);
}

Result<std::vector<ViewLines>> project_views_body(std::string_view doc_text, std::span<const ViewReq> views) {
  auto doc = document_from_json(doc_text);
  if (!doc) return fail("document error: " + doc.error());
  RebuildOutput out = rebuild_document(*doc, 0);
  std::vector<std::string> keys;
  keys.reserve(out.infos.size());
  for (const BodyInfo& info : out.infos) keys.push_back(info.key);
  return project_bodies(out.bodies, views, keys);
}

namespace {

bool finite(const std::array<float, 2>& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// A coordinate that did not fit a 32-bit float would reach the page as a non-number: such points
// are left out, and so is a polyline left with fewer than two points.
bool written(const ProjectedLine& line) { return std::count_if(line.points.begin(), line.points.end(), finite) >= 2; }

void append_polyline(std::string& out, const ProjectedLine& line) {
  if (!written(line)) return;
  if (out.back() != '[') out += ',';
  out += '[';
  out += std::to_string(line.kind);
  out += ",[";
  bool first = true;
  for (const auto& p : line.points) {
    if (!finite(p)) continue;
    out += first ? "[" : ",[";
    first = false;
    append_json_number(out, p[0]);
    out += ',';
    append_json_number(out, p[1]);
    out += ']';
  }
  out += "]]";
}

void append_name(std::string& out, const std::string& name) {
  if (name.empty())
    out += "null";
  else
    append_json_string(out, name);
}

void append_origin(std::string& out, const LineOrigin& origin) {
  if (origin.body.empty() || (origin.edge.empty() && origin.start.empty() && origin.end.empty())) {
    out += "null";
    return;
  }
  out += '[';
  append_json_string(out, origin.body);
  for (const std::string* name : {&origin.edge, &origin.start, &origin.end}) {
    out += ',';
    append_name(out, *name);
  }
  const int ordinals = (origin.edge_ordinal ? 1 : 0) | (origin.start_ordinal ? 2 : 0) | (origin.end_ordinal ? 4 : 0);
  if (ordinals != 0) {
    out += ',';
    out += std::to_string(ordinals);
  }
  out += ']';
}

}  // namespace

std::string view_lines_json(std::span<const ViewLines> views) {
  std::string out = "[";
  for (std::size_t v = 0; v < views.size(); ++v) {
    if (v > 0) out += ',';
    out += "{\"lines\":[";
    for (const ProjectedLine& line : views[v].lines) append_polyline(out, line);
    out += "],\"error\":";
    if (views[v].error)
      append_json_string(out, *views[v].error);
    else
      out += "null";
    if (views[v].origins.size() == views[v].lines.size() && !views[v].origins.empty()) {
      out += ",\"names\":[";
      bool first = true;
      for (std::size_t i = 0; i < views[v].lines.size(); ++i) {
        if (!written(views[v].lines[i])) continue;
        if (!first) out += ',';
        first = false;
        append_origin(out, views[v].origins[i]);
      }
      out += ']';
    }
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace korvel
