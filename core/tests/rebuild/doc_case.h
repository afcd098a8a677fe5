// Whole kernel documents rebuilt through the kernel layer and checked against a table row: statuses,
// error texts, bodies, volumes, keys, solid counts and validity.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"
#include "kernel/occt.h"
#include "rebuild/rebuild.h"

namespace korvel {

struct ExpectedStatus {
  std::string id;
  std::string error;  // empty: ok; a trailing "*" compares the text before it as a prefix
};

struct ExpectedBody {
  std::string key;
  double volume;
  bool surface = false;
  double area = -1;                                       // checked when not negative
  std::optional<std::array<double, 2>> z = std::nullopt;  // the box's zmin, zmax when given
  int solids = -1;                                        // checked when not negative
  double volume_tolerance = 1e-4;                         // relative
  std::optional<std::array<double, 2>> y = std::nullopt;  // the box's ymin, ymax when given
};

struct DocCase {
  const char* file;
  std::vector<ExpectedStatus> statuses;
  std::vector<ExpectedBody> bodies;
};

inline void PrintTo(const DocCase& c, std::ostream* os) { *os << c.file; }

inline void expect_close(double got, double want, const char* what, double tolerance = 1e-4) {
  EXPECT_NEAR(got, want, tolerance * std::max(1.0, std::abs(want))) << what;
}

inline bool shape_is_valid(const ShapeHandle& h) { return occt_check_valid(h.raw()) == 1; }

// Rebuilds the case's document and checks every status and body against the row; every handle of
// the rebuild must be released again once its output is dropped. `also` sees the output first.
template <class Also>
void check_document(const DocCase& c, Also&& also) {
  auto doc = document_from_json(read_fixture(c.file));
  ASSERT_TRUE(doc.ok()) << doc.error();
  const int registry_before = occt_registry_count();
  {
    RebuildOutput out = rebuild_document(*doc);
    ASSERT_EQ(out.features.size(), c.statuses.size());
    for (size_t i = 0; i < c.statuses.size(); ++i) {
      const auto& got = out.features[i];
      const auto& want = c.statuses[i];
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(got.error.value_or("").find("::"), std::string::npos) << "an OpenCASCADE name reached the user";
      if (want.error.empty()) {
        EXPECT_TRUE(got.ok) << got.id << ": " << got.error.value_or("");
        EXPECT_FALSE(got.error.has_value());
      } else {
        EXPECT_FALSE(got.ok) << got.id;
        const std::string text = got.error.value_or("");
        if (want.error.back() == '*')
          EXPECT_EQ(text.substr(0, want.error.size() - 1), want.error.substr(0, want.error.size() - 1)) << text;
        else
          EXPECT_EQ(text, want.error);
      }
    }
    ASSERT_EQ(out.bodies.size(), c.bodies.size());
    ASSERT_EQ(out.infos.size(), c.bodies.size());
    for (size_t i = 0; i < c.bodies.size(); ++i) {
      const auto& info = out.infos[i];
      const auto& want = c.bodies[i];
      EXPECT_EQ(info.key, want.key);
      expect_close(info.volume, want.volume, "volume", want.volume_tolerance);
      EXPECT_EQ(info.surface, want.surface) << want.key;
      if (want.area >= 0) expect_close(info.area, want.area, "area");
      if (want.z) {
        expect_close(info.bbox[2], (*want.z)[0], "zmin");
        expect_close(info.bbox[5], (*want.z)[1], "zmax");
      }
      if (want.y) {
        expect_close(info.bbox[1], (*want.y)[0], "ymin");
        expect_close(info.bbox[4], (*want.y)[1], "ymax");
      }
      if (want.solids >= 0) {
        EXPECT_EQ(occt_count_solids(out.bodies[i].raw()), want.solids) << want.key;
        EXPECT_TRUE(shape_is_valid(out.bodies[i])) << want.key;
      }
    }
    EXPECT_FALSE(out.flat.has_value());
    also(out);
  }
  EXPECT_EQ(occt_registry_count(), registry_before) << "every handle of the rebuild is released";
}

inline void check_document(const DocCase& c) {
  check_document(c, [](const RebuildOutput&) {});
}

}  // namespace korvel
