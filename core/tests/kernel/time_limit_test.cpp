// Time limits of kernel operations and the kernel process's signal handling.
#include <gtest/gtest.h>

#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <thread>

#include "kernel/mesh/mesh_lock.h"
#include "kernel/occt.h"
#include "kernel/runtime/time_limit.h"
#include "kernel_test.h"
#include "occt/kernel_process.h"
#include "test_shapes.h"

namespace korvel::testing {
namespace {

using namespace std::chrono_literals;

// Sets a limit for one test and lifts it again, whatever the test's outcome.
struct LimitFor {
  explicit LimitFor(double seconds) { set_kernel_time_limit(seconds); }
  ~LimitFor() { set_kernel_time_limit(0); }
};

// A 300 x 300 plate and a tool of 100 pins in one compound: cutting them takes OpenCASCADE a while.
struct PinPlate {
  ShapeHandle plate = box(0, 0, 0, 300, 300, 10);
  ShapeHandle pins;
  PinPlate() {
    std::vector<ShapeHandle> each;
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 10; ++j)
        each.push_back(take(make_cylinder({15.0 + 30 * i, 15.0 + 30 * j, -1}, {0, 0, 1}, 3, 12)));
    pins = take(make_compound(each));
  }
};

class TimeLimit : public KernelTest {};

TEST_F(TimeLimit, ABooleanPastTheLimitIsBrokenOffWithTheLimitsText) {
  PinPlate p;
  {
    LimitFor limit(0.01);
    auto cut = boolean_shapes(p.plate, p.pins, BooleanOp::cut);
    ASSERT_FALSE(cut.ok()) << "the cut ignored the break and finished";
    EXPECT_EQ(cut.error(), "stopped after running past the time limit of 0.01 s");
  }
  // The same cut without a limit is fine: the limit alone stopped it.
  auto cut = boolean_shapes(p.plate, p.pins, BooleanOp::cut);
  ASSERT_TRUE(cut.ok()) << cut.error();
  EXPECT_NEAR(volume(*cut), 300.0 * 300 * 10 - 100 * M_PI * 9 * 10, 1e-3);
}

TEST_F(TimeLimit, AMeshPastTheLimitIsNotHandedOutHalfMade) {
  std::vector<ShapeHandle> each;
  for (int i = 0; i < 10; ++i) each.push_back(take(make_cylinder({15.0 * i, 0, 0}, {0, 0, 1}, 5, 10)));
  ShapeHandle pins = take(make_compound(each));
  {
    LimitFor limit(0.001);
    auto mesh = tessellate_shape(pins, 0.0005, 0.05);
    ASSERT_FALSE(mesh.ok());
    EXPECT_EQ(mesh.error(), "stopped after running past the time limit of 0.001 s");
  }
  EXPECT_TRUE(tessellate_shape(pins, 0.0005, 0.05).ok()) << "the same mesh without a limit is made";
}

// Meshing waits for the process-wide meshing lock; that wait is not the operation's own time. The lock
// is let go only once the waiting operation's clock, had it run on through the wait, would be far past the
// limit; the mesh itself is a few milliseconds of work, far inside it, however the threads are scheduled.
TEST_F(TimeLimit, WaitingForTheMeshLockDoesNotCountAgainstTheLimit) {
  ShapeHandle small = box(0, 0, 0, 10, 10, 10);
  ASSERT_TRUE(tessellate_shape(small, 0.5, 0.35).ok());  // the process's first mesh sets up the mesher
  constexpr auto kLimit = 1s;
  LimitFor limit(std::chrono::duration<double>(kLimit).count());
  std::promise<void> held;
  std::promise<std::chrono::steady_clock::time_point> begun;
  std::thread holder([&] {
    std::lock_guard lock(kernel::mesh_mutex());
    held.set_value();
    std::this_thread::sleep_until(begun.get_future().get() + 2 * kLimit);
  });
  held.get_future().wait();
  kernel::OperationScope op;  // the clock starts here, before the wait; the mesh's own entry shares it
  begun.set_value(std::chrono::steady_clock::now());
  auto mesh = tessellate_shape(small, 0.5, 0.35);
  holder.join();
  EXPECT_TRUE(mesh.ok()) << mesh.error();
}

TEST_F(TimeLimit, TheOverdueListNamesTheCallOfAnOperationRunningPastTheLimitAndGrace) {
  LimitFor limit(0.05);
  std::promise<void> started, finish;
  std::shared_future<void> finished = finish.get_future().share();
  std::thread runaway([&] {
    set_kernel_operation_tag(42);
    kernel::OperationScope op;  // an entry that never looks at its break
    started.set_value();
    finished.wait();
    set_kernel_operation_tag(0);
  });
  started.get_future().wait();
  EXPECT_TRUE(overdue_kernel_operations(10).empty()) << "still within the grace";
  std::vector<std::uint64_t> overdue;
  for (int i = 0; i < 200 && overdue.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    overdue = overdue_kernel_operations(0.05);
  }
  EXPECT_EQ(overdue, std::vector<std::uint64_t>{42});
  finish.set_value();
  runaway.join();
  EXPECT_TRUE(overdue_kernel_operations(0).empty()) << "an ended operation is off the list";
}

// The core's own work between kernel entries (the form builder's cage) runs on the operation's clock: it
// counts against the limit, and the watchdog sees it as overdue like any entry.
TEST_F(TimeLimit, AnOperationOfTheCoreCountsItsOwnWorkAgainstTheLimit) {
  LimitFor limit(0.05);
  const std::uint64_t before = kernel_overrun_count();
  set_kernel_operation_tag(7);
  {
    const KernelOperation operation;
    EXPECT_FALSE(operation.overran());
    std::this_thread::sleep_for(100ms);  // work outside every entry
    EXPECT_TRUE(operation.overran());
    EXPECT_EQ(overdue_kernel_operations(0.01), std::vector<std::uint64_t>{7});
    EXPECT_EQ(occt_test_fault(0), 0) << "an entry inside runs on the same clock";
    EXPECT_TRUE(operation.overran());
  }
  set_kernel_operation_tag(0);
  EXPECT_EQ(kernel_overrun_count(), before + 1) << "one overrun, the operation's, not one per entry inside";
  EXPECT_TRUE(overdue_kernel_operations(0).empty()) << "an ended operation is off the list";
}

TEST_F(TimeLimit, NoLimitIsTheDefault) {
  EXPECT_EQ(kernel::time_limit(), 0);
  EXPECT_EQ(occt_test_fault(0), 0) << "an entry with no limit runs to its end";
}

// Each case runs in a child process, since the signal handling is process-wide and some cases end it.
class SignalHandling : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SignalHandling, AFaultOutsideOpenCascadesRecoveryPointsEndsTheProcessByItsSignal) {
  EXPECT_EXIT(
      {
        occt_install_signal_handling();
        occt_test_fault(1);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(
      {
        occt_install_signal_handling();
        occt_test_fault(2);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

TEST_F(SignalHandling, AFaultInsideARecoveryPointBecomesOpenCascadesException) {
  EXPECT_EXIT(
      {
        occt_install_signal_handling();
        try {
          OCC_CATCH_SIGNALS
          occt_test_fault(1);
        } catch (const Standard_Failure&) {
          std::_Exit(7);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(SignalHandling, FloatingPointSignalsStayOff) {
  EXPECT_EXIT(
      {
        occt_install_signal_handling();
        volatile double zero = 0;
        volatile double r = 1.0 / zero;
        std::_Exit(r > 0 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace korvel::testing
