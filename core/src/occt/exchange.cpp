// Flattening names, colours and placements for the exchange entries of the kernel layer.
#include "occt/exchange.h"

#include <algorithm>

#include "kernel/occt_exchange.h"
#include "occt/kernel_error.h"

namespace korvel {

namespace {

// Every colour index without a colour is written as r = -1, which the layer reads as none.
void append_colors(std::vector<double>& out, const std::vector<OptColor>& colors, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i < colors.size() && colors[i]) {
      out.insert(out.end(), colors[i]->begin(), colors[i]->end());
    } else {
      out.insert(out.end(), {-1.0, -1.0, -1.0});
    }
  }
}

Result<void> written(int ok) {
  if (ok == 0) return fail(last_kernel_error());
  return {};
}

}  // namespace

std::string join_names(std::span<const std::string> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back('\n');
    std::string name = names[i];
    std::replace(name.begin(), name.end(), '\n', ' ');
    out += name;
  }
  return out;
}

Result<void> write_step_iges(std::span<const ShapeHandle> bodies, const std::vector<std::string>& names,
                             const std::vector<OptColor>& colors, std::string_view part_name, bool iges,
                             std::string_view path) {
  const std::vector<int> ids = handle_ids(bodies);
  auto joined = path_to_cstring(join_names(names));
  if (!joined) return joined.take_error();
  std::vector<double> rgb;
  append_colors(rgb, colors, bodies.size());
  auto part = path_to_cstring(part_name);
  if (!part) return part.take_error();
  auto file = path_to_cstring(path);
  if (!file) return file.take_error();
  return written(occt_export_parts(static_cast<int>(ids.size()), ids.data(), joined->c_str(), rgb.data(),
                                   part->c_str(), iges ? 1 : 0, file->c_str()));
}

Result<void> write_stl(const ShapeHandle& shape, std::string_view path, double linear_deflection) {
  auto file = path_to_cstring(path);
  if (!file) return file.take_error();
  return written(occt_export_stl(shape.raw(), file->c_str(), linear_deflection));
}

Result<ShapeHandle> read_step(std::string_view path) {
  auto file = path_to_cstring(path);
  if (!file) return file.take_error();
  return adopt_handle(occt_import_step(file->c_str()));
}

Result<void> write_assembly_step(const std::vector<StepPart>& parts, const std::vector<StepInstance>& instances,
                                 std::string_view assembly_name, std::string_view path) {
  std::vector<int> per_part, ids, inst_parts;
  std::vector<std::string> body_names, part_names, inst_names;
  std::vector<double> rgb, matrices;
  for (const StepPart& p : parts) {
    per_part.push_back(static_cast<int>(p.bodies.size()));
    for (const ShapeHandle& b : p.bodies) ids.push_back(b.raw());
    for (std::size_t k = 0; k < p.bodies.size(); ++k) body_names.push_back(k < p.names.size() ? p.names[k] : "");
    append_colors(rgb, p.colors, p.bodies.size());
    part_names.push_back(p.name);
  }
  for (const StepInstance& inst : instances) {
    inst_parts.push_back(inst.part);
    inst_names.push_back(inst.name);
    matrices.insert(matrices.end(), inst.m.begin(), inst.m.end());
  }
  auto bnames = path_to_cstring(join_names(body_names));
  if (!bnames) return bnames.take_error();
  auto pnames = path_to_cstring(join_names(part_names));
  if (!pnames) return pnames.take_error();
  auto inames = path_to_cstring(join_names(inst_names));
  if (!inames) return inames.take_error();
  auto aname = path_to_cstring(assembly_name);
  if (!aname) return aname.take_error();
  auto file = path_to_cstring(path);
  if (!file) return file.take_error();
  return written(occt_export_step_assembly(
      static_cast<int>(per_part.size()), per_part.data(), ids.data(), bnames->c_str(), rgb.data(), pnames->c_str(),
      static_cast<int>(inst_parts.size()), inst_parts.data(), inames->c_str(), matrices.data(), aname->c_str(),
      file->c_str()));
}

}  // namespace korvel
