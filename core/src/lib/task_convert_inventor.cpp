// The `convert_inventor` body: the conversion with this platform's program runner.
#include "inventor.h"
#include "tasks.h"

namespace korvel {

Result<std::string> convert_inventor_task(std::string path, std::string folder) {
  return convert_inventor_body(path, folder, platform_runner());
}

}  // namespace korvel
