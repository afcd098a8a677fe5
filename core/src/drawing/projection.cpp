// The `project_views` body and the per-view projection with its section cut.
#include "drawing/projection.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/json/writer.h"
#include "model/limits.h"
#include "rebuild/apply.h"
#include "rebuild/rebuild.h"

namespace korvel {
namespace {

Vec3 negated(const Vec3& v) { return {-v[0], -v[1], -v[2]}; }

ViewLines failed_view(std::string text) { return ViewLines{{}, std::move(text)}; }

// The outline of the faces that the plane cuts: the visible lines of the section faces, drawn as
// section boundary. Any failure here leaves the view without an outline, never without its lines.
void append_section_boundary(const ViewReq& view, const ShapeHandle& shape, double deflection,
                             std::vector<ProjectedLine>& lines) {
  auto faces = section_body(shape, view.section->origin, view.dir);
  if (!faces) return;
  auto projected = project_edges_hlr(*faces, view.dir, view.x, deflection);
  if (!projected) return;
  for (ProjectedLine& line : *projected) {
    if (line.kind > 2) continue;
    line.kind = kSectionBoundary;
    lines.push_back(std::move(line));
  }
}

}  // namespace

ViewLines project_view(const ViewReq& view, const ShapeHandle& shape, double deflection) {
  if (auto numbers = limits::check_view_numbers(view); !numbers) return failed_view(numbers.error());
  std::vector<ProjectedLine> lines;
  if (!view.section) {
    auto projected = project_edges_hlr(shape, view.dir, view.x, deflection);
    if (!projected) return failed_view(projected.error());
    lines = std::move(*projected);
  } else {
    // The kept part lies behind the plane as the viewer sees it: the material in front is removed.
    auto kept = split_body(shape, view.section->origin, negated(view.dir));
    if (!kept) return failed_view(kept.error());
    auto projected = project_edges_hlr(*kept, view.dir, view.x, deflection);
    if (!projected) return failed_view(projected.error());
    lines = std::move(*projected);
    append_section_boundary(view, shape, deflection, lines);
  }
  return ViewLines{std::move(lines), std::nullopt};
}

std::vector<ViewLines> collect_projected_views(std::span<const ViewReq> views, const ShapeHandle& shape,
                                               double deflection) {
  std::vector<ViewLines> out;
  out.reserve(views.size());
  for (const ViewReq& view : views) out.push_back(project_view(view, shape, deflection));
  return out;
}

Result<std::vector<ViewLines>> project_bodies(const std::vector<ShapeHandle>& bodies, std::span<const ViewReq> views) {
  if (bodies.empty()) return fail("the model has no bodies");
  auto shape = one_or_compound(bodies);
  if (!shape) return std::move(shape).take_error();
  // Half the display deflection of the same bodies: drawing curves are finer than the 3D view's.
  const double deflection = display_deflection(bodies_box(bodies)) * 0.5;
  return collect_projected_views(views, *shape, deflection);
}

Result<std::vector<ViewLines>> project_views_body(std::string_view doc_text, std::span<const ViewReq> views) {
  auto doc = document_from_json(doc_text);
  if (!doc) return fail("document error: " + doc.error());
  RebuildOutput out = rebuild_document(*doc, 0);
  return project_bodies(out.bodies, views);
}

namespace {

bool finite(const std::array<float, 2>& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// A coordinate that did not fit a 32-bit float would reach the page as a non-number: such points
// are left out, and so is a polyline left with fewer than two points.
void append_polyline(std::string& out, const ProjectedLine& line) {
  if (std::count_if(line.points.begin(), line.points.end(), finite) < 2) return;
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
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace korvel
