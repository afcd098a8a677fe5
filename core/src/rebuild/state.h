// The running state of one rebuild, shared by the feature arms, and the small routines they all use.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "geom/plane.h"
#include "model/document.h"
#include "occt/shape_handle.h"
#include "rebuild/summary.h"
#include "sheet/sheet.h"

namespace korvel {

// An evaluated sketch: its curves and regions stay in the document; the plane is normalised
// and, for an attached sketch, moved onto its face.
struct SketchEntry {
  const std::vector<Geom>* geom = nullptr;
  const std::vector<Region>* regions = nullptr;
  PlaneDef plane;
};

// An attached sketch whose face was found elsewhere in this rebuild.
struct MovedSketch {
  Vec3 plane_origin{};
  Vec3 attach_point{};
};

// The tool a feature applied, kept for mirror and pattern replays.
struct ToolEntry {
  ShapeHandle tool;
  Op op = Op::New;
  std::optional<Index> body;
};

class DeriveSession;

// The derive features met while a document, and everything it derives, was rebuilt: whether one was
// refused for nesting too deeply, and the deepest level at which one ran (-1: none ran).
struct DeriveReach {
  bool refused = false;
  int deepest = -1;
};

struct RebuildState {
  std::vector<ShapeHandle> bodies;
  std::unordered_map<std::string, SketchEntry> sketches;
  std::unordered_map<std::string, const std::vector<Vec3>*> sketches3d;
  std::unordered_map<std::string, ToolEntry> tools;
  std::unordered_map<std::string, MovedSketch> moved;
  const std::vector<MeshData>* meshes = nullptr;
  unsigned depth = 0;
  DeriveSession* session = nullptr;  // the request's derived files; shared by nested rebuilds
  DeriveReach reach;
  SheetState sheet;
  std::optional<size_t> sheet_body;  // where the sheet body stands in `bodies`, once it was made
  // What the running feature wants its user to know although it succeeded; the driver moves it into the
  // feature's status, so it never outlives the feature.
  std::optional<std::string> warning;
  std::string feature;              // the id of the feature being evaluated
  std::vector<ResolvedPick> picks;  // the running feature's picks as they resolved
  // The bodies' keys as the running feature finds them, parallel to `bodies` (none in a rebuild that keeps none).
  const std::vector<std::string>* keys = nullptr;
};

}  // namespace korvel
