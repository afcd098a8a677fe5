// The one guarded entry of every occt_ function: exceptions stop here and become the thread's error text.
#pragma once

#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <Standard_Type.hxx>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/runtime/error_text.h"
#include "kernel/runtime/memory.h"
#include "kernel/runtime/startup.h"
#include "kernel/runtime/time_limit.h"

namespace korvel::kernel {

// OpenCASCADE raises some failures with an empty message; the class name is then the only clue.
inline std::string failure_text(const Standard_Failure& e) {
  const char* msg = e.GetMessageString();
  if (msg != nullptr && *msg != '\0') return msg;
  return e.DynamicType()->Name();
}

// True for texts that only name OpenCASCADE's insides: "BRepSweep_Translation::Constructor",
// "StdFail_NotDone", "BRepFill_MultiLine: ValueOnFace". A user can do nothing with them.
inline bool is_internal_text(std::string_view text) {
  if (text.empty() || text.find("::") != std::string_view::npos) return true;
  const std::string_view head = text.substr(0, text.find_first_of(" :"));
  return head.find('_') != std::string_view::npos;
}

// Runs body and returns its result; on any exception writes the text and returns failure. Every call
// starts with an empty text, so whatever the caller reads afterwards belongs to this call. With a plain
// text, an exception whose own text only names OpenCASCADE's insides reports the plain text instead.
// The silent form neither clears nor writes the text.
// The entry's clock runs meanwhile: a failure once it ran past the time limit says so, whatever the
// algorithm's own text, since the break is what stopped it.
template <class R, class F>
R guarded(R failure, F&& body, bool silent = false, const char* plain = nullptr) noexcept {
  ensure_started();
  if (!silent) set_last_error({});
  auto report = [&](std::string text) {
    if (silent) return;
    if (plain != nullptr && is_internal_text(text)) text = plain;
    set_last_error(std::move(text));
  };
  OperationScope clock;
  // Inside an operation that has run past the limit already (a feature of many calls), the entry does no
  // work at all: the operation is over, and what it would make now would depend on the clock.
  if (clock.overran()) {
    if (!silent) set_last_error(time_limit_text());
    return failure;
  }
  try {
    R result = std::forward<F>(body)();
    if (result == failure && !silent && clock.overran()) set_last_error(time_limit_text());
    return result;
  } catch (const Standard_OutOfMemory&) {
    note_out_of_memory();
    if (!silent) set_last_error(kNotEnoughMemoryText);
    return failure;
  } catch (const std::bad_alloc&) {
    note_out_of_memory();
    if (!silent) set_last_error(kNotEnoughMemoryText);
    return failure;
  } catch (const Standard_Failure& e) {
    report(failure_text(e));
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown kernel error");
  }
  if (!silent && clock.overran()) set_last_error(time_limit_text());
  return failure;
}

// An entry whose failure has a plain text of its own: OpenCASCADE's class names never stand in for it.
template <class R, class F>
R guarded_as(const char* plain, R failure, F&& body) noexcept {
  return guarded(failure, std::forward<F>(body), /*silent=*/false, plain);
}

}  // namespace korvel::kernel
