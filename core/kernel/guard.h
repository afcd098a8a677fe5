// The one guarded entry of every occt_ function: exceptions stop here and become the thread's error text.
#pragma once

#include <Standard_Failure.hxx>
#include <Standard_Type.hxx>

#include <exception>
#include <string>
#include <utility>

#include "kernel/error_text.h"
#include "kernel/startup.h"

namespace korvel::kernel {

// OpenCASCADE raises some failures with an empty message; the class name is then the only clue.
inline std::string failure_text(const Standard_Failure& e) {
  const char* msg = e.GetMessageString();
  if (msg != nullptr && *msg != '\0') return msg;
  return e.DynamicType()->Name();
}

// Runs body and returns its result; on any exception writes the text (unless silent) and returns failure.
template <class R, class F>
R guarded(R failure, F&& body, bool silent = false) noexcept {
  ensure_started();
  try {
    return std::forward<F>(body)();
  } catch (const Standard_Failure& e) {
    if (!silent) set_last_error(failure_text(e));
  } catch (const std::exception& e) {
    if (!silent) set_last_error(e.what());
  } catch (...) {
    if (!silent) set_last_error("unknown kernel error");
  }
  return failure;
}

}  // namespace korvel::kernel
