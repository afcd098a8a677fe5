// The `convert_inventor` body: Inventor runs only on Windows, so this build cannot convert.
#include "tasks.h"

namespace korvel {

Result<std::string> convert_inventor_task(std::string, std::string) {
  return fail(not_available_text("convert_inventor"));
}

}  // namespace korvel
