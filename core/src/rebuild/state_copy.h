// Copies of the parts of a rebuild state that hold shapes, with handles of their own.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "rebuild/state.h"

namespace korvel {

// A handle of its own on the same shape; an empty one for an empty handle.
Result<ShapeHandle> copy_of(const ShapeHandle& h);

// The sheet-metal state with handles of its own for its pieces' solids; none when a handle cannot be copied.
std::optional<SheetState> copy_sheet(const SheetState& from);

// What a feature may change in the rebuild state, as it stood before the feature ran. A feature that is failed
// after its arm succeeded (it ran past the time limit) is put back with it, so it leaves the state as every
// failing feature does.
class StateBefore {
 public:
  // Fails when a handle cannot be copied.
  static Result<StateBefore> take(const RebuildState& state);
  void restore(RebuildState& state) &&;

 private:
  std::vector<ShapeHandle> bodies_;
  std::unordered_map<std::string, SketchEntry> sketches_;
  std::unordered_map<std::string, const std::vector<Vec3>*> sketches3d_;
  std::unordered_map<std::string, ToolEntry> tools_;
  std::unordered_map<std::string, MovedSketch> moved_;
  DeriveReach reach_;
  SheetState sheet_;
  std::optional<size_t> sheet_body_;
};

}  // namespace korvel
