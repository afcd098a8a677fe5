// The kernel document: the part's feature list and the meshes handed over for mesh to solid, and its reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "model/kinds.h"

namespace korvel {

// One entry of the feature list.
struct Feature {
  std::string id;
  bool suppressed = false;
  Kind kind;
  // The feature's object exactly as the document wrote it: features of the same text rebuild alike.
  std::string text;
};

// A triangle mesh named by mesh-to-solid features.
struct MeshData {
  std::string id;
  std::vector<float> positions;        // x, y, z per vertex
  std::vector<std::uint32_t> indices;  // three per triangle
};

struct Document {
  std::vector<Feature> features;
  std::vector<MeshData> meshes;
};

// Reads one kernel document, or fails with "{message} at line {L} column {C}".
// A pure function: safe to call from several threads at once.
Result<Document> document_from_json(std::string_view text);

}  // namespace korvel
