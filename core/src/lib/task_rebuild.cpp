// The `rebuild` body: a placeholder until the rebuild engine is linked in.
#include "tasks.h"

namespace korvel {

Result<std::string> rebuild_task(std::string) { return fail(not_available_text("rebuild")); }

}  // namespace korvel
