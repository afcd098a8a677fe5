// The update commands' bodies: placeholders until the updater is linked in.
#include "tasks.h"

namespace korvel {

Result<std::string> update_check_task(HostApp&) { return fail(not_available_text("update_check")); }
Result<void> update_install_task(HostApp&) { return fail(not_available_text("update_install")); }
Result<void> update_restart_command(HostApp&) { return fail(not_available_text("update_restart")); }

}  // namespace korvel
