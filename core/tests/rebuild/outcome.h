// Rebuilding a document text made in the test and checking what came out: statuses by id, and each
// body's key, volume, number of solids, validity and extent along x.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "doc_case.h"
#include "kernel/occt.h"
#include "model/document.h"
#include "rebuild/rebuild.h"

namespace korvel {

struct BodyWant {
  std::string key;
  double volume;
  int solids = -1;                                        // checked when not negative
  std::optional<std::array<double, 2>> x = std::nullopt;  // the box's xmin, xmax when given
};

inline RebuildOutput rebuild_text(const std::string& json, unsigned depth = 0) {
  auto doc = document_from_json(json);
  EXPECT_TRUE(doc.ok()) << doc.error();
  if (!doc.ok()) return {};
  return rebuild_document(*doc, depth);
}

// The error text of the feature (empty when it succeeded); "no status" when the id is not there.
inline std::string error_of(const RebuildOutput& out, const std::string& id) {
  for (const auto& s : out.features) {
    if (s.id == id) {
      EXPECT_EQ(s.ok, !s.error.has_value()) << id;
      return s.error.value_or("");
    }
  }
  return "no status";
}

inline void expect_bodies(const RebuildOutput& out, const std::vector<BodyWant>& want) {
  ASSERT_EQ(out.infos.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("body " + std::to_string(i));
    EXPECT_EQ(out.infos[i].key, want[i].key);
    expect_close(out.infos[i].volume, want[i].volume, "volume");
    if (want[i].solids >= 0) {
      EXPECT_EQ(occt_count_solids(out.bodies[i].raw()), want[i].solids);
      EXPECT_TRUE(shape_is_valid(out.bodies[i]));
    }
    if (want[i].x) {
      EXPECT_NEAR(out.infos[i].bbox[0], (*want[i].x)[0], 1e-4) << "xmin";
      EXPECT_NEAR(out.infos[i].bbox[3], (*want[i].x)[1], 1e-4) << "xmax";
    }
  }
}

}  // namespace korvel
