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

// What a projected line was drawn from, so that a dimension placed on it can follow the model: the key of the
// body holding the model edge, the edge's name, and the names of the corners at the line's first and last
// point. Each is empty where there is none (a silhouette, a section's outline, a name two elements share).
struct LineOrigin {
  std::string body;
  std::string edge, start, end;
  // Which of the three names hold a place in a list (a hole's centre by its place, a pattern's copy by its place):
  // an edit may hand such a name to another element, so it can only confirm the element found where the
  // dimension was, never lead it elsewhere.
  bool edge_ordinal = false, start_ordinal = false, end_ordinal = false;
};

// One projected view: its polylines in view-plane millimetres, or the reason it has none. `origins` is empty,
// or holds one entry per line.
struct ViewLines {
  std::vector<ProjectedLine> lines;
  std::optional<std::string> error;
  std::vector<LineOrigin> origins;
};

// The bodies a projected shape was made of, with their keys: the lines are named after them.
struct NamedBodies {
  std::span<const ShapeHandle> handles;
  std::span<const std::string> keys;  // by body
};

// One view of the shape; never fails as a whole: a failure becomes the view's error. With `bodies`, each
// line says what it was drawn from.
ViewLines project_view(const ViewReq& view, const ShapeHandle& shape, double deflection,
                       const NamedBodies* bodies = nullptr);

// Every view of the shape, in request order.
std::vector<ViewLines> collect_projected_views(std::span<const ViewReq> views, const ShapeHandle& shape,
                                               double deflection, const NamedBodies* bodies = nullptr);

// Projects the bodies of a rebuild, joined into one shape so that each can hide the others; fails
// with "the model has no bodies" without one, or with the kernel's text when they cannot be joined. With the
// bodies' keys, each line says what it was drawn from.
Result<std::vector<ViewLines>> project_bodies(const std::vector<ShapeHandle>& bodies, std::span<const ViewReq> views,
                                              std::span<const std::string> keys = {});

// Rebuilds the document and projects its bodies; fails as a whole only when the document cannot
// be read ("document error: ..."), has no body, or its bodies cannot be joined into one shape.
Result<std::vector<ViewLines>> project_views_body(std::string_view doc_text, std::span<const ViewReq> views);

// The answer as compact JSON: [{"lines":[[kind,[[x,y],...]],...],"error":null|"..."}, ...]; a view whose lines
// say what they were drawn from adds "names":[null|[body,edge,start,end(,ordinal)], ...], one per line written,
// each name a text or null; `ordinal`, only where some name holds a place in a list, adds 1 for the edge's, 2 for
// the start corner's and 4 for the end corner's.
std::string view_lines_json(std::span<const ViewLines> views);

}  // namespace korvel
