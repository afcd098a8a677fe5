// Drawing views of a part: each requested view projected with hidden-line removal (and cut, for a
// section view), one list of polylines or one error text per view.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "model/requests.h"
#include "occt/bindings.h"
#include "occt/shape_handle.h"

namespace korvel {

// Polyline kinds of a view; the kernel writes 0 to 3, the section outline is added here.
inline constexpr std::int32_t kSectionBoundary = 4;

// One projected view: its polylines in view-plane millimetres, or the reason it has none.
struct ViewLines {
  std::vector<ProjectedLine> lines;
  std::optional<std::string> error;
};

// One view of the shape; never fails as a whole: a failure becomes the view's error.
ViewLines project_view(const ViewReq& view, const ShapeHandle& shape, double deflection);

// Every view of the shape, in request order.
std::vector<ViewLines> collect_projected_views(std::span<const ViewReq> views, const ShapeHandle& shape,
                                               double deflection);

// Projects the bodies of a rebuild, joined into one shape so that each can hide the others; fails
// with "the model has no bodies" without one, or with the kernel's text when they cannot be joined.
Result<std::vector<ViewLines>> project_bodies(const std::vector<ShapeHandle>& bodies, std::span<const ViewReq> views);

// Rebuilds the document and projects its bodies; fails as a whole only when the document cannot
// be read ("document error: ..."), has no body, or its bodies cannot be joined into one shape.
Result<std::vector<ViewLines>> project_views_body(std::string_view doc_text, std::span<const ViewReq> views);

// The answer as compact JSON: [{"lines":[[kind,[[x,y],...]],...],"error":null|"..."}, ...].
std::string view_lines_json(std::span<const ViewLines> views);

}  // namespace korvel
