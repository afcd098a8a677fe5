// Process-wide start-up of the kernel layer.
#include "kernel/runtime/startup.h"

#include <Message.hxx>
#include <Message_Messenger.hxx>

#include <mutex>

namespace korvel::kernel {

void ensure_started() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The default messenger prints to standard output (the STEP writer's statistics, for one).
    Message::DefaultMessenger()->ChangePrinters().Clear();
  });
}

namespace {
// Also at load time, so a caller that never reaches an entry still sees a quiet kernel.
const bool started_at_load = (ensure_started(), true);
}  // namespace

}  // namespace korvel::kernel
