// The one lock of all data exchange: translator settings and the XCAF application are process-wide.
#pragma once

#include <mutex>

#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "kernel/runtime/time_limit.h"

namespace korvel::kernel {

// Holds the exchange lock for its lifetime. Settings changed through it are put back, in reverse
// order, before the lock is let go, so one export's unit or schema never leaks into the next.
class ExchangeSession {
 public:
  ExchangeSession();
  ~ExchangeSession();
  ExchangeSession(const ExchangeSession&) = delete;
  ExchangeSession& operator=(const ExchangeSession&) = delete;

  // A translator setting (Interface_Static) by its text or integer value; false when it was refused.
  bool set(const char* name, const char* value);
  bool set(const char* name, int value);
  // XCAF's automatic naming of new labels (a process-wide switch).
  void set_auto_naming(bool on);

 private:
  void remember(const char* name);

  std::unique_lock<ClockedMutex> lock_;
  std::vector<std::pair<std::string, std::string>> saved_;
  std::optional<bool> saved_auto_naming_;
};

}  // namespace korvel::kernel
