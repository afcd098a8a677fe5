// The per-thread error text of the kernel layer.
#include "kernel/runtime/error_text.h"

#include "kernel/occt.h"

namespace korvel::kernel {
namespace {
thread_local std::string t_last_error;
}

void set_last_error(std::string text) { t_last_error = std::move(text); }
const std::string& last_error() { return t_last_error; }

}  // namespace korvel::kernel

// The pointer stays valid until this thread writes its text again.
extern "C" const char* occt_last_error() { return korvel::kernel::last_error().c_str(); }
