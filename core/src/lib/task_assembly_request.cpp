// The `assembly_request` body: a placeholder until assembly requests are linked in.
#include "tasks.h"

namespace korvel {

Result<std::string> assembly_request_task(std::string, std::string) {
  return fail(not_available_text("assembly_request"));
}

}  // namespace korvel
