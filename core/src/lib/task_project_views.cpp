// The `project_views` body: a placeholder until drawing projection is linked in.
#include "tasks.h"

namespace korvel {

Result<std::string> project_views_task(std::string, std::string) { return fail(not_available_text("project_views")); }

}  // namespace korvel
