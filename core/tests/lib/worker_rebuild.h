// Rebuilds sent to a kernel worker from a test and waited for, the summary at the head of their bundles, and a
// worker that the rows of a table share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <string>

#include "json.h"
#include "kernel_worker.h"
#include "worker_call.h"

namespace korvel::testing {

// A member of a JSON object by its key; null when it has none.
inline const Value* member(const Value& v, const std::string& key) {
  for (const Pair& p : v.members)
    if (p.first == key) return &p.second;
  return nullptr;
}

// A worker that answers the test hooks (a crash on request, for a restart).
inline KernelWorkerOptions with_hooks() {
  KernelWorkerOptions o;
  o.test_hooks = true;
  return o;
}

inline Reply rebuild_in(KernelWorker& worker, const std::string& doc) {
  return call_worker(worker, "rebuild", R"({"doc":)" + json_quote(doc) + "}");
}

// The JSON summary a rebuild bundle starts with (its length first, little-endian); empty when there is none.
inline std::string bundle_summary(const std::string& bundle) {
  if (bundle.size() < 4) return {};
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(bundle[static_cast<std::size_t>(i)]);
  return bundle.substr(4, n);
}

// Ends the worker's process as a crash would (the worker needs its test hooks); the next call is served by a new
// one.
inline void restart(KernelWorker& worker) {
  const int before = worker.pid();
  std::promise<Reply> answered;
  auto future = answered.get_future();
  worker.call("rebuild", R"({"doc":"{\"features\":[]}","__fault":"segv"})",
              [&answered](Reply r) { answered.set_value(std::move(r)); });
  EXPECT_EQ(future.get().kind, Reply::Kind::Error);
  worker.start();
  EXPECT_NE(worker.pid(), before);
}

// The bundle `doc` rebuilds to in `open`, a worker with test hooks that built the part before the edit, after
// checking that `other`, a worker that never saw it, and `open` once restarted answer it byte for byte alike.
inline std::string alike_in_every_worker(KernelWorker& open, KernelWorker& other, const std::string& doc) {
  const std::string warm = rebuild_in(open, doc).body;
  const std::string cold = rebuild_in(other, doc).body;
  restart(open);
  const std::string restarted = rebuild_in(open, doc).body;
  EXPECT_TRUE(warm == cold) << "a worker that never saw the part answers otherwise";
  EXPECT_TRUE(warm == restarted) << "the restarted worker answers otherwise";
  return warm;
}

// One kernel worker, with the time limit in seconds, started for all the rows of a table and ended after them.
template <class Row, int TimeLimit = 60>
class RowsInOneWorker : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    KernelWorkerOptions o;
    o.time_limit = TimeLimit;
    worker_ = new KernelWorker(o);
    worker_->start();
    pid_ = worker_->pid();
  }
  static void TearDownTestSuite() {
    delete worker_;
    worker_ = nullptr;
  }
  static inline KernelWorker* worker_ = nullptr;
  static inline int pid_ = 0;
};

// The workers a table of edits shares: the open one, in which the part was built before the edit and which is
// restarted after it; one that builds each edited part without having seen the part; one for the fresh picks.
template <class Row>
class ThreeWorkers : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    open_ = new KernelWorker(with_hooks());
    other_ = new KernelWorker(KernelWorkerOptions{});
    reference_ = new KernelWorker(KernelWorkerOptions{});
  }
  static void TearDownTestSuite() {
    delete open_;
    delete other_;
    delete reference_;
  }
  static inline KernelWorker* open_ = nullptr;
  static inline KernelWorker* other_ = nullptr;
  static inline KernelWorker* reference_ = nullptr;
};

}  // namespace korvel::testing
