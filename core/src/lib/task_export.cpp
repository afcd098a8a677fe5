// The `export_model` body: the part rebuilt from its document and written as STEP, IGES or binary STL.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "export_model.h"
#include "file_commands.h"
#include "json.h"
#include "kernel_call.h"
#include "model/document.h"
#include "occt/bindings.h"
#include "occt/exchange.h"
#include "occt/kernel_error.h"
#include "occt/kernel_process.h"
#include "rebuild/rebuild.h"
#include "tasks.h"
#include "temp_files.h"

namespace korvel {

namespace fs = std::filesystem;

std::string export_body_name(const std::optional<std::vector<std::string>>& names, std::size_t i) {
  if (names && i < names->size() && !(*names)[i].empty()) return (*names)[i];
  return "Body" + std::to_string(i + 1);
}

std::vector<std::string> collect_export_names(const std::optional<std::vector<std::string>>& names, std::size_t count) {
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(export_body_name(names, i));
  return out;
}

std::string export_part_name(const std::optional<std::string>& name) { return name && !name->empty() ? *name : "Part"; }

// Half the display deflection of the same bodies: an exported mesh is finer than the view's.
double stl_deflection_for(std::optional<double> diagonal) { return display_deflection_for_diagonal(diagonal) * 0.5; }

std::optional<double> union_box_diagonal(std::span<const ShapeHandle> bodies) {
  std::optional<std::array<double, 6>> all;
  for (const ShapeHandle& b : bodies) {
    auto box = bounding_box(b);
    if (!box) continue;
    if (!all) {
      all = *box;
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      (*all)[k] = std::min((*all)[k], (*box)[k]);
      (*all)[k + 3] = std::max((*all)[k + 3], (*box)[k + 3]);
    }
  }
  if (!all) return std::nullopt;
  const auto& a = *all;
  return std::hypot(a[3] - a[0], a[4] - a[1], a[5] - a[2]);
}

namespace {

Err file_error(const char* failure, const std::string& path, int err) {
  return fail(std::string(failure) + ": " + path + ": " + os_error_text(err));
}

// The process's file mode mask, read without changing it: exports run on several threads at once.
mode_t file_mode_mask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

// The temporary file gets the target's permissions, or those the user's mask gives a new file.
void match_target_mode(int fd, const std::string& target) {
  struct stat st {};
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~file_mode_mask());
  (void)::fchmod(fd, mode);
}

bool flush_to_disk(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The system's reason a write into `fd` fails, met again by a write of its own at the file's end (a full disk,
// a quota, a file size limit); 0 when such a write goes through.
int write_fault(int fd) {
  static const char zeros[1 << 16] = {};
  if (::lseek(fd, 0, SEEK_END) < 0) return errno;
  for (;;) {
    if (::write(fd, zeros, sizeof zeros) >= 0) break;
    if (errno != EINTR) return errno;
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

namespace {

// The text at `key` of the JSON object `json`; empty where there is none.
std::string text_member(std::string_view json, const char* key) {
  auto v = json::parse_value(json);
  const Value* member = v ? json_member(*v, key) : nullptr;
  return member && member->type == Value::Type::String ? member->s : std::string();
}

}  // namespace

void remove_export_leftovers(std::string_view command, const std::string& args_json) {
  std::string path;
  if (command == "export_model")
    path = text_member(args_json, "path");
  else if (command == "assembly_request" && text_member(args_json, "kind") == "export")
    path = text_member(text_member(args_json, "body"), "path");
  if (path.empty() || !path_to_cstring(path)) return;
  int err = 0;
  const std::string target = save_target(path, err);
  if (!target.empty()) remove_abandoned_temporaries(TempNames(fs::path(target)));
}

Result<void> write_file_atomically(const std::string& path, const char* failure,
                                   const std::function<Result<void>(const std::string&)>& write) {
  // The system calls below stop at a NUL character and would name another file than the one asked for.
  if (auto checked = path_to_cstring(path); !checked) return std::move(checked).take_error();
  // Through a symlink the link stays and the file it points to is replaced.
  int link_err = 0;
  const std::string real = save_target(path, link_err);
  if (real.empty()) return file_error(failure, path, link_err);
  const fs::path target(real);
  // The extension stays last: some readers of the temporary file's name look at it. The stem is cut
  // short, so a target whose own name is near the length limit still gets a temporary file beside it.
  const TempNames names(target);
  // Leftovers of exports to the same target that a dead process could not remove.
  remove_abandoned_temporaries(names);
  int err = 0;
  // Held open until it is renamed: a save of the same target must not take it for a leftover.
  TempFile tmp = TempFile::create(names, err);
  if (!tmp.valid()) return file_error(failure, path, err);
  match_target_mode(tmp.fd(), real);

  Result<void> written = write(tmp.path());
  // The kernel's writers only say that they could not write the file: the system says why.
  if (!written.ok() && written.error() == failure)
    if (const int err = write_fault(tmp.fd())) written = file_error(failure, path, err);
  if (written.ok() && !flush_to_disk(tmp.path())) written = file_error(failure, path, errno);
  if (written.ok() && !tmp.rename_over(real)) written = file_error(failure, path, errno);
  return written;
}

namespace {

// How fast a slow machine writes a part, by its bodies' estimated memory. A busy machine here wrote a scan of 25,000
// triangles made solid (36 MB of shape, 60 MB of STEP) at 2 MB a second; a designer's, 59 MB of STEP in 52 s, at
// 0.7. A third of that: the scan's writing is given the time limit and 146 s more.
constexpr double kExportBytesPerSecond = 250e3;

struct ExportBodies {
  std::vector<ShapeHandle> bodies;
  std::vector<std::string> names;
  std::vector<OptColor> colors;
};

// The bodies that hold any shape, each with its name and colour. A cut that took all the material, or an
// intersect of bodies that do not meet, leaves a body with nothing in it; written alone it makes a file
// that reads as an export that worked.
Result<ExportBodies> bodies_with_shape(std::span<const ShapeHandle> all, std::vector<std::string> names,
                                       std::vector<OptColor> colors) {
  ExportBodies out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Only a shape with no vertex at all has no box.
    if (!bounding_box(all[i])) continue;
    auto copy = all[i].copy();
    if (!copy) return std::move(copy).take_error();
    out.bodies.push_back(std::move(*copy));
    out.names.push_back(std::move(names[i]));
    if (!colors.empty()) out.colors.push_back(i < colors.size() ? colors[i] : OptColor{});
  }
  if (out.bodies.empty()) return fail("nothing to export: the part has no solid");
  return out;
}

// What the page is shown of the step an export takes: the command, its file, the step, and the seconds the step
// may run.
std::string export_step(std::string_view command, const std::string& path, std::string_view step, double allowed = 0) {
  std::string out = R"({"command":)" + json_quote(std::string(command)) + R"(,"path":)" + json_quote(path) +
                    R"(,"step":)" + json_quote(std::string(step));
  if (allowed > 0) out += R"(,"allowed":)" + shortest_number(allowed);
  return out + "}";
}

}  // namespace

double export_time_allowed(double limit, double shape_bytes) {
  if (!(limit > 0)) return 0;
  return limit + std::ceil(std::max(0.0, shape_bytes) / kExportBytesPerSecond);
}

void tell_export_rebuilding(std::string_view command, const std::string& path) {
  report_call_progress("rebuilding", export_step(command, path, "rebuilding"));
}

// Mended: a large part's export was cut by the rebuild's time limit, which a busy machine's writing outran. Its
// writing may take as long as its size needs; the page is told how long.
double shapes_memory(std::span<const ShapeHandle> bodies) {
  double bytes = 0;
  for (const ShapeHandle& body : bodies) bytes += shape_memory(body);
  return bytes;
}

CallAllowance start_export_writing(std::string_view command, const std::string& path, double shape_bytes) {
  const double allowed = export_time_allowed(kernel_time_limit(), shape_bytes);
  report_call_progress("writing", export_step(command, path, "writing", allowed));
  return CallAllowance(allowed);
}

Result<void> export_model_task(ExportArgs args) {
  // A path no file can have is refused before the part is rebuilt for it.
  if (auto checked = path_to_cstring(args.path); !checked) return std::move(checked).take_error();
  auto doc = document_from_json(args.doc);
  if (!doc) return fail("document error: " + doc.error());
  tell_export_rebuilding("export_model", args.path);
  // Dropping the output releases every body, on every path below.
  const RebuildOutput built = rebuild_document(*doc, 0);
  if (built.bodies.empty()) return fail("nothing to export");
  auto kept = bodies_with_shape(built.bodies, collect_export_names(args.names, built.bodies.size()),
                                args.colors ? *args.colors : std::vector<OptColor>{});
  if (!kept) return std::move(kept).take_error();
  const std::vector<ShapeHandle>& bodies = kept->bodies;
  const std::vector<std::string>& names = kept->names;
  const std::string part_name = export_part_name(args.name);
  const CallAllowance longer = start_export_writing("export_model", args.path, shapes_memory(bodies));
  hold_step_for_test();

  if (args.format == "step" || args.format == "iges") {
    const bool iges = args.format == "iges";
    const std::vector<OptColor>& colors = kept->colors;
    return write_file_atomically(args.path, iges ? kIgesWriteFailed : kStepWriteFailed, [&](const std::string& file) {
      return write_step_iges(bodies, names, colors, part_name, iges, file);
    });
  }
  if (args.format == "stl") {
    auto whole = one_or_compound(bodies);
    if (!whole) return std::move(whole).take_error();
    const double deflection = stl_deflection_for(union_box_diagonal(bodies));
    return write_file_atomically(args.path, kStlWriteFailed,
                                 [&](const std::string& file) { return write_stl(*whole, file, deflection); });
  }
  return fail("unknown format " + args.format);
}

}  // namespace korvel
