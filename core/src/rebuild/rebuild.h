// Rebuilding a kernel document into bodies: the engine's entry points for the commands.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "model/document.h"
#include "occt/shape_handle.h"
#include "rebuild/source_file.h"
#include "rebuild/summary.h"

namespace korvel {

// Everything one rebuild produced. The caller owns the bodies; each handle releases itself
// once when the output (or the handle moved out of it) goes away.
struct RebuildOutput {
  std::vector<ShapeHandle> bodies;
  std::vector<FeatureStatus> features;  // one per feature, in list order
  std::vector<BodyInfo> infos;          // one per body, in body order
  std::optional<FlatPattern> flat;
  // Why the sheet could not be developed flat, when it has pieces but no flat pattern.
  std::optional<std::string> flat_error;
  // Every file that derive and import features read or tried to read, nested rebuilds included,
  // once per path: the result is the same while these files keep their times.
  std::vector<FileStamp> files_read;
};

// The ids of a document's features that fail instead of running, because they ended an earlier kernel process:
// running them again would end the next one too, and every other feature is kept. `overran` ran past the time
// limit and ignored its break (they fail with the time limit's text); `crashed` were running when the process
// stopped (they fail with crashed_feature_text). Empty: every feature runs.
struct OverranFeatures {
  std::span<const std::string> overran;
  std::span<const std::string> crashed;
  OverranFeatures() = default;
  OverranFeatures(const std::vector<std::string>& overran_ids) : overran(overran_ids) {}  // NOLINT: a plain list
  OverranFeatures(std::span<const std::string> overran_ids, std::span<const std::string> crashed_ids)
      : overran(overran_ids), crashed(crashed_ids) {}
};

// "the geometry kernel stopped while importing cycle-brep.step; the file may be damaged" (an import or a derived
// part: the file it reads), else "the geometry kernel stopped while building this feature".
std::string crashed_feature_text(const Feature& feature);

// Rebuilds the features in order. Never fails as a whole: a failing feature reports its text in
// its status and the next feature runs on what was left. `depth` counts derived-part nesting
// (0 for a command's own document). Runs on the calling thread; safe to call from several at once.
RebuildOutput rebuild_document(const Document& doc, unsigned depth = 0, OverranFeatures overran = {});

// Test hook: the rebuild of the call `call` (the tag its kernel operations carry) hangs inside a kernel
// operation, deaf to the time limit's break, when it reaches the feature of this id (unless that feature is to
// fail as overran). Only that call: other documents have features of the same id, and rebuilds of theirs running
// beside it are innocent.
void stall_at_feature(std::uint64_t call, std::string id);
// Test hook: the rebuild of the call `call` runs out of memory at the feature of this id.
void run_out_of_memory_at_feature(std::uint64_t call, std::string id);
// Test hook: the rebuild of the call `call` runs `act` in the middle of the feature of this id, once its arm has
// done its work and before the feature is over (the process is known to be in that feature meanwhile).
void act_inside_feature(std::uint64_t call, std::string id, std::function<void()> act);

class RebuildCache;

// The `rebuild` command's body: decodes the document text, rebuilds it, tessellates every body
// and packs the rebuild bundle. Fails only with "document error: ..." or a writer failure.
// Goes through the process's rebuild cache and display-mesh cache; the bytes are the same either way.
Result<std::string> build_rebuild_bundle(std::string_view doc_text, OverranFeatures overran = {});
// The same through the given cache; none rebuilds and meshes everything afresh.
Result<std::string> build_rebuild_bundle(std::string_view doc_text, RebuildCache* cache, OverranFeatures overran = {});

// The one linear display deflection of a part whose bodies fill `box`: 0.06 % of its diagonal,
// within [0.002, 0.5] mm; 0.06 when there is no box.
double display_deflection(const std::optional<std::array<double, 6>>& box);
// The same from the box's diagonal (none: no box).
double display_deflection_for_diagonal(std::optional<double> diagonal);

// Volume, area, centre of gravity, box and surface flag of one body; zeros where the kernel fails.
BodyInfo body_info(const ShapeHandle& body, std::string key);

}  // namespace korvel
