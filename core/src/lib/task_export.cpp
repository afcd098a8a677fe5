// The `export_model` body: a placeholder until exchange-file export is linked in.
#include "tasks.h"

namespace korvel {

Result<void> export_model_task(ExportArgs) { return fail(not_available_text("export_model")); }

}  // namespace korvel
