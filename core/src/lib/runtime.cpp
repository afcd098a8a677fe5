// Two Asio thread pools: a small one for command tasks and a larger one for their heavy bodies.
#include "runtime.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <new>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "occt/kernel_error.h"
#include "occt/kernel_process.h"

namespace korvel {

namespace {

unsigned hardware_threads() { return std::max(2u, std::thread::hardware_concurrency()); }

// Never destroyed: a task still running at exit must not make the process wait for it.
asio::thread_pool& workers() {
  static auto* pool = new asio::thread_pool(std::clamp(hardware_threads(), 2u, 8u));
  return *pool;
}
asio::thread_pool& blocking_pool() {
  static auto* pool = new asio::thread_pool(std::max(8u, 2 * hardware_threads()));
  return *pool;
}

}  // namespace

void spawn_task(std::function<void()> job) { asio::post(workers(), std::move(job)); }

std::string join_failure_text(std::string_view task, const std::string* message) {
  std::string text = "task " + std::string(task) + " panicked";
  if (message) text += " with message \"" + *message + "\"";
  return text;
}

void run_blocking(std::string task, std::function<Reply()> body, Resolver resolve) {
  asio::post(blocking_pool(), [task = std::move(task), body = std::move(body), resolve = std::move(resolve)] {
    Reply reply;
    try {
      reply = body();
    } catch (const std::bad_alloc&) {
      note_kernel_out_of_memory();
      reply = Reply::error(std::string(kNotEnoughMemory));
    } catch (const std::exception& e) {
      std::string message = e.what();
      reply = Reply::error(join_failure_text(task, &message));
    } catch (...) {
      reply = Reply::error(join_failure_text(task, nullptr));
    }
    resolve(std::move(reply));
  });
}

}  // namespace korvel
