// Flattening names, colours and placements for the exchange entries of the kernel layer.
#include "occt/exchange.h"

#include <algorithm>
#include <filesystem>

#include "common/path_text.h"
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

// Every text for the layer at once, the path last. A NUL character in any of them fails the call ("invalid
// path"), and so does any other control character in the path; the names keep theirs (line feeds part them).
template <std::size_t N>
Result<std::array<std::string, N>> cstrings(const std::array<std::string_view, N>& texts) {
  std::array<std::string, N> out;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (texts[i].find('\0') != std::string_view::npos) return fail(std::string(kInvalidPathText));
    out[i] = std::string(texts[i]);
  }
  auto path = path_to_cstring(texts[N - 1]);
  if (!path) return std::move(path).take_error();
  out[N - 1] = std::move(*path);
  return out;
}

Result<void> written(int ok) {
  if (ok == 0) return fail(last_kernel_error());
  return {};
}

// Names joined by line feeds for the kernel layer, each name's own line feeds turned into spaces.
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

}  // namespace

Result<void> write_step_iges(std::span<const ShapeHandle> bodies, const std::vector<std::string>& names,
                             const std::vector<OptColor>& colors, std::string_view part_name, bool iges,
                             std::string_view path) {
  const std::vector<int> ids = handle_ids(bodies);
  const std::string joined = join_names(names);
  auto texts = cstrings<3>({joined, part_name, path});
  if (!texts) return std::move(texts).take_error();
  const auto& [c_names, c_part, c_path] = *texts;
  std::vector<double> rgb;
  append_colors(rgb, colors, bodies.size());
  return written(occt_export_parts(static_cast<int>(ids.size()), ids.data(), c_names.c_str(), rgb.data(),
                                   c_part.c_str(), iges ? 1 : 0, c_path.c_str()));
}

Result<void> write_stl(const ShapeHandle& shape, std::string_view path, double linear_deflection) {
  auto file = path_to_cstring(path);
  if (!file) return std::move(file).take_error();
  return written(occt_export_stl(shape.raw(), file->c_str(), linear_deflection));
}

Result<ShapeHandle> read_step(std::string_view path, std::string_view name) {
  auto file = path_to_cstring(path);
  if (!file) return std::move(file).take_error();
  auto shape = adopt_handle(occt_import_step(file->c_str()));
  if (shape) return shape;
  const std::string told = name.empty() ? std::filesystem::path(path).filename().string() : std::string(name);
  return fail(told + ": " + shape.error());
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
  const std::string bjoined = join_names(body_names), pjoined = join_names(part_names),
                    ijoined = join_names(inst_names);
  auto texts = cstrings<5>({bjoined, pjoined, ijoined, assembly_name, path});
  if (!texts) return std::move(texts).take_error();
  const auto& [c_bodies, c_parts, c_insts, c_assembly, c_path] = *texts;
  return written(occt_export_step_assembly(static_cast<int>(per_part.size()), per_part.data(), ids.data(),
                                           c_bodies.c_str(), rgb.data(), c_parts.c_str(),
                                           static_cast<int>(inst_parts.size()), inst_parts.data(), c_insts.c_str(),
                                           matrices.data(), c_assembly.c_str(), c_path.c_str()));
}

}  // namespace korvel
