// The task runtime of the asynchronous commands: worker threads for the tasks, a blocking pool for their bodies.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host.h"

namespace korvel {

// Runs `job` on one of the worker threads. Jobs there must not block for long.
void spawn_task(std::function<void()> job);

// Runs `body` on the blocking pool and answers `resolve` with what it returns. A body that throws
// answers with `join_failure_text(task, message)`; the pool and every other call go on unharmed.
void run_blocking(std::string task, std::function<Reply()> body, Resolver resolve);

// The rejection text of a body that threw; `message` is null when the throw carried no message.
std::string join_failure_text(std::string_view task, const std::string* message);

}  // namespace korvel
