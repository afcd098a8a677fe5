// One call to a kernel worker, waited for: the worker tests' way of sending a command as the host does.
#pragma once

#include <future>
#include <string>
#include <string_view>

#include "kernel_worker.h"

namespace korvel::testing {

// The reply with its bytes in `body`, wherever they came (large answers arrive as mapped memory).
inline Reply flat_reply(Reply r) {
  if (r.held) {
    r.body = std::string(r.held->bytes());
    r.held.reset();
  }
  return r;
}

inline Reply call_worker(KernelWorker& worker, std::string_view command, std::string args) {
  std::promise<Reply> answered;
  auto future = answered.get_future();
  worker.call(command, std::move(args), [&answered](Reply r) { answered.set_value(flat_reply(std::move(r))); });
  return future.get();
}

}  // namespace korvel::testing
