// The `project_views` body: reads the view requests, projects them and answers their JSON.
#include "drawing/projection.h"
#include "model/requests.h"
#include "tasks.h"

namespace korvel {

Result<std::string> project_views_task(std::string doc, std::string views) {
  auto requests = view_reqs_from_json(views);
  if (!requests) return fail("invalid args `views` for command `project_views`: " + requests.error());
  auto projected = project_views_body(doc, *requests);
  if (!projected) return std::move(projected).take_error();
  return view_lines_json(*projected);
}

}  // namespace korvel
