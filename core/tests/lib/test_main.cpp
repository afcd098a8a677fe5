// The test program's entry: also a kernel worker when the worker tests start it as one.
#include <gtest/gtest.h>

#include "kernel_worker.h"

int main(int argc, char** argv) {
  if (korvel::is_kernel_worker_invocation(argc, argv)) return korvel::run_kernel_worker(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
