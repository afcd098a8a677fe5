// The claim a solid estimate makes of the whole integral, checked on a body.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "occt/bindings.h"

namespace korvel::testing {

// Each solid's estimate against solid_sizes: where the faces' sums can stand for the whole integral (`decided`),
// the area to 1e-12 of it (a flat face's from its boundary) and the volume with a thousandfold room in the margin, and
// a margin small enough for a thick body to be told sound without the whole integral (`thick`); elsewhere an infinite
// margin.
inline void expect_estimates_hold(const ShapeHandle& body, bool decided, bool thick) {
  auto sizes = solid_sizes(body);
  auto estimates = solid_estimates(body);
  ASSERT_TRUE(sizes.ok()) << sizes.error();
  ASSERT_TRUE(estimates.ok()) << estimates.error();
  ASSERT_EQ(estimates->size(), sizes->size());
  for (std::size_t i = 0; i < sizes->size(); ++i) {
    const SolidEstimate& e = (*estimates)[i];
    const SolidSize& exact = (*sizes)[i];
    if (!decided) {
      EXPECT_TRUE(std::isinf(e.margin)) << e.margin;
      continue;
    }
    ASSERT_TRUE(std::isfinite(e.margin));
    EXPECT_NEAR(e.area, exact.area, 1e-12 * exact.area);
    EXPECT_LE(std::abs(e.volume - exact.volume), 1e-3 * e.margin) << e.volume << " vs " << exact.volume;
    if (thick) {
      EXPECT_LT(e.margin, 0.1 * exact.volume);
    }
  }
}

}  // namespace korvel::testing
