// Bindings of the exchange files: STEP and IGES with names and colours, binary STL, STEP import and assemblies.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "occt/body_refs.h"
#include "occt/shape_handle.h"

namespace korvel {

// A body's display colour, [r, g, b] in 0..1, or none.
using OptColor = std::optional<std::array<double, 3>>;

// One part of a STEP assembly: its name, its bodies and one name per body; colours may be fewer or
// more than the bodies (missing ones give no colour, extra ones are ignored).
struct StepPart {
  std::string name;
  BodyRefs bodies;
  std::vector<std::string> names;
  std::vector<OptColor> colors;
};

// One placed component: the index of its part, its name and its row-major 3 x 4 placement [R | t].
struct StepInstance {
  int part = 0;
  std::string name;
  std::array<double, 12> m{};
};

// The bodies as one part named part_name, each a named, coloured sub-shape; STEP, or IGES when iges.
Result<void> write_step_iges(std::span<const ShapeHandle> bodies, const std::vector<std::string>& names,
                             const std::vector<OptColor>& colors, std::string_view part_name, bool iges,
                             std::string_view path);

// Meshes the shape with the absolute linear deflection (mm) and writes binary STL.
Result<void> write_stl(const ShapeHandle& shape, std::string_view path, double linear_deflection);

// The file's shape as one new handle; a failure's text starts with `name` (the path's last part when empty), as
// the path read may be a descriptor's that names nothing the user knows.
Result<ShapeHandle> read_step(std::string_view path, std::string_view name = {});

// Each part written once; every instance is a named, placed component of the root named assembly_name.
Result<void> write_assembly_step(const std::vector<StepPart>& parts, const std::vector<StepInstance>& instances,
                                 std::string_view assembly_name, std::string_view path);

}  // namespace korvel
