// Managed state on the application handle: one value per type, the first registration kept, shared by threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_host.h"

namespace korvel {
namespace {

struct Slot {
  std::mutex mu;  // not movable, as a guarded slot is: it must be built in place
  std::optional<std::string> value;
};
struct Counter {
  std::atomic<int> n{0};
};

TEST(ManagedState, OneValuePerTypeAndTheFirstRegistrationStays) {
  testing::FakeHost app;
  EXPECT_EQ(app.managed().state<Slot>(), nullptr);
  ASSERT_TRUE(app.managed().manage<Slot>());
  Slot* slot = app.managed().state<Slot>();
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(slot->value.has_value()) << "registered empty";
  slot->value = "1.2.0";
  EXPECT_FALSE(app.managed().manage<Slot>()) << "a second registration is refused";
  EXPECT_EQ(app.managed().state<Slot>(), slot);
  EXPECT_EQ(app.managed().state<Slot>()->value, "1.2.0");
  EXPECT_EQ(app.managed().state<Counter>(), nullptr) << "other types stay unregistered";

  testing::FakeHost other;
  EXPECT_EQ(other.managed().state<Slot>(), nullptr) << "each handle has its own state";
}

TEST(ManagedState, ThreadsReachTheSameValue) {
  testing::FakeHost app;
  ASSERT_TRUE(app.managed().manage<Counter>());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) ++app.managed().state<Counter>()->n;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(app.managed().state<Counter>()->n.load(), 8000);
}

}  // namespace
}  // namespace korvel
