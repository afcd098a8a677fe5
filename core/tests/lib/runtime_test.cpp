// The blocking pool: a body that throws rejects its own call only, and the pool keeps serving.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "fake_host.h"
#include "runtime.h"

namespace korvel {
namespace {

// Turns the callback replies of run_blocking and invoke_handler into futures a test can wait on.
// This helper finishes one call before the next begins, while the later tests start all their
// calls before taking the first answer. The promise is shared with the callback, so it stays alive
// even if the waiting side returns while set_value is still finishing.
Reply run(std::string task, std::function<Reply()> body) {
  auto p = std::make_shared<std::promise<Reply>>();
  auto f = p->get_future();
  run_blocking(std::move(task), std::move(body), [p](Reply r) { p->set_value(std::move(r)); });
  return f.get();
}

TEST(BlockingPool, ThrowingBodyRejectsThatCallAndTheNextCallWorks) {
  Reply bad = run("rebuild_task", []() -> Reply { throw std::runtime_error("index out of bounds: 7"); });
  EXPECT_EQ(bad.kind, Reply::Kind::Error);
  EXPECT_EQ(bad.body, "task rebuild_task panicked with message \"index out of bounds: 7\"");

  // An int carries no what() text, so the expected message ends after "panicked".
  Reply odd = run("export_model_task", []() -> Reply { throw 42; });
  EXPECT_EQ(odd.body, "task export_model_task panicked");

  // The length is given because the literal starts with a zero byte, which would otherwise end the
  // string at once.
  Reply good = run("rebuild_task", [] { return Reply::bytes(std::string("\0\1\2", 3)); });
  EXPECT_EQ(good.kind, Reply::Kind::Bytes);
  EXPECT_EQ(good.body, std::string("\0\1\2", 3));
}

TEST(BlockingPool, BodiesRunConcurrently) {
  // Every body waits until all have started: this only finishes when they run side by side.
  constexpr int kBodies = 6;
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
  std::vector<std::future<Reply>> answers;
  for (int i = 0; i < kBodies; ++i) {
    auto p = std::make_shared<std::promise<Reply>>();
    answers.push_back(p->get_future());
    run_blocking(
        "rebuild_task",
        [&, i] {
          std::unique_lock lock(mu);
          ++started;
          cv.notify_all();
          // Waiting releases the mutex so the next body can count itself. With fewer than six
          // bodies running at once the test would hang here, not fail.
          cv.wait(lock, [&] { return started == kBodies; });
          return Reply::json(std::to_string(i));
        },
        [p](Reply r) { p->set_value(std::move(r)); });
  }
  for (int i = 0; i < kBodies; ++i) EXPECT_EQ(answers[i].get().body, std::to_string(i));
}

TEST(Dispatcher, ManyCallsAtOnceAreEachAnsweredOnce) {
  testing::FakeHost app;
  std::vector<std::future<Reply>> answers;
  std::atomic<int> calls{0};
  for (int i = 0; i < 64; ++i) {
    auto p = std::make_shared<std::promise<Reply>>();
    answers.push_back(p->get_future());
    ASSERT_TRUE(invoke_handler(i % 2 ? "rebuild" : "assembly_request",
                               R"({"doc":"{\"features\":[]}","kind":"nothing","body":"{}"})", app,
                               [p, &calls](Reply r) {
                                 ++calls;
                                 p->set_value(std::move(r));  // a second answer would throw here
                               }));
  }
  for (auto& a : answers) EXPECT_FALSE(a.get().body.starts_with("invalid args"));
  // Each callback raises the count before it sets its promise, so all 64 first answers are counted
  // by now.
  EXPECT_EQ(calls.load(), 64);
}

}  // namespace
}  // namespace korvel
