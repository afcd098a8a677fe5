// The base of every kernel test: the registry must hold as many shapes after a test as before it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernel/occt.h"

namespace korvel::testing {

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override { registry_before_ = occt_registry_count(); }
  void TearDown() override {
    EXPECT_EQ(occt_registry_count(), registry_before_) << "the test leaked or over-released shapes";
  }
  static std::string error_text() { return occt_last_error(); }

 private:
  int registry_before_ = 0;
};

// Names each case of a parameterised test after its label.
inline constexpr auto by_label = [](const auto& info) { return std::string(info.param.label); };

// A parameterised kernel test with the same leak check.
template <class P>
class KernelTestP : public KernelTest, public ::testing::WithParamInterface<P> {};

}  // namespace korvel::testing
