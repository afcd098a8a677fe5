// The drawing-view and assembly request records and their readers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "model/records.h"

namespace korvel {

// The cut of a section view.
struct SectionReq {
  Vec3 origin{};
};

// One drawing view to project.
struct ViewReq {
  Vec3 dir{};
  Vec3 x{};
  std::optional<SectionReq> section;
};

// One part of an assembly request; `doc` is a kernel document as JSON text, read later.
struct Part {
  std::string doc;
  std::string name;
  std::vector<std::string> names;
  std::vector<std::optional<Vec3>> colors;  // per body [r, g, b] in 0..1, or none
};

// One placed instance: `m` is the row-major 3 x 4 matrix [rotation | translation].
struct Inst {
  Index part = 0;
  std::string name;
  std::array<double, 12> m{};
};

// The body of an assembly request.
struct Req {
  std::vector<Part> parts;
  std::vector<Inst> insts;
  std::string name;
  std::string path;
  std::vector<ViewReq> views;
};

// Reads an assembly request body, or fails with "{message} at line {L} column {C}".
Result<Req> assembly_request_from_json(std::string_view text);

// Reads a JSON list of view requests (the `views` of a projection), same rules and error form.
Result<std::vector<ViewReq>> view_reqs_from_json(std::string_view text);

}  // namespace korvel
