// The `rebuild` body: the kernel document's text in, the rebuild bundle's bytes out.
#include "rebuild/rebuild.h"
#include "tasks.h"

namespace korvel {

Result<std::string> rebuild_task(std::string doc, const std::vector<std::string>& overran,
                                 const std::vector<std::string>& crashed) {
  return build_rebuild_bundle(doc, OverranFeatures(overran, crashed));
}

}  // namespace korvel
