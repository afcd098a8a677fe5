// The records of a rebuild's answer (per-feature status, per-body info, flat pattern) and their JSON writer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "model/records.h"
#include "occt/ref_geometry.h"
#include "sheet/flat_pattern.h"

namespace korvel {

// What was found again for one picked model reference, or nothing.
using RefEntry = std::optional<RefGeometry>;

// A pick of a feature as it resolved: which pick of the feature's list (its edges, faces or positions; 0 for a
// single edge), where it lies now (with its direction, when it has one), the name of the element there ("" for
// one without a name) and the body it lies on, for the page to store with it.
struct ResolvedPick {
  Index index = 0;
  Vec3 p{};
  std::optional<Vec3> d;
  std::string name;
  // The body it lies on: its place in the body list when the feature ran, and its key.
  std::optional<Index> body;
  std::string body_key;
};

struct FeatureStatus {
  std::string id;
  bool ok = true;
  std::optional<std::string> error;
  std::optional<Vec3> plane_origin;  // present together with attach_point
  std::optional<Vec3> attach_point;
  std::optional<std::vector<RefEntry>> refs;
  std::optional<std::string> warning;  // only beside ok: what the user should know of a feature that rebuilt
  // Every pick of a feature that rebuilt, as it resolved, for the front end to store.
  std::optional<std::vector<ResolvedPick>> picks;
};

struct BodyInfo {
  double volume = 0;
  double area = 0;
  Vec3 cog{0, 0, 0};
  std::array<double, 6> bbox{0, 0, 0, 0, 0, 0};
  bool surface = false;
  std::string key;
};

void write_feature_status(std::string& out, const FeatureStatus& s);
void write_body_info(std::string& out, const BodyInfo& b);
void write_flat_pattern(std::string& out, const FlatPattern& f);

// The bundle's header: {"features":[...],"bodies":[...],"flat":{...},"flatError":"..."} written
// compactly, "flat" and "flatError" left out when absent. Fails only when the text cannot be allocated.
Result<std::string> write_summary(const std::vector<FeatureStatus>& features, const std::vector<BodyInfo>& bodies,
                                  const std::optional<FlatPattern>& flat,
                                  const std::optional<std::string>& flat_error = std::nullopt);

}  // namespace korvel
