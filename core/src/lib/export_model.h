// The pieces of the `export_model` body: export names, the STL deflection and the atomic file write.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "kernel_call.h"

namespace korvel {

class ShapeHandle;

// names[i] when given and not empty, else "Body{i + 1}".
std::string export_body_name(const std::optional<std::vector<std::string>>& names, std::size_t i);
std::vector<std::string> collect_export_names(const std::optional<std::vector<std::string>>& names, std::size_t count);
// The given name unless absent or empty, else "Part".
std::string export_part_name(const std::optional<std::string>& name);

// The seconds an export's writing may run: the kernel's time limit, and more for a large part, whose file takes
// long to write (its bodies' estimated memory, `shape_bytes`); 0 (no limit) stays 0.
double export_time_allowed(double limit, double shape_bytes);

// Tells the page that the export `command` to `path` rebuilds what it writes.
void tell_export_rebuilding(std::string_view command, const std::string& path);
// The bodies' estimated memory, by which their file's writing is given its time.
double shapes_memory(std::span<const ShapeHandle> bodies);
// Tells the page that the export `command` to `path` writes its file now, and how long it may take: while the
// answer lives, the writing of bodies of `shape_bytes` is given that time (export_time_allowed).
CallAllowance start_export_writing(std::string_view command, const std::string& path, double shape_bytes);

// Half the display deflection for a box diagonal: min(0.5, max(0.002, 0.0006 d)) / 2; 0.03 without a box.
double stl_deflection_for(std::optional<double> diagonal);
// The diagonal of the union of the bodies' boxes; bodies without a box are skipped.
std::optional<double> union_box_diagonal(std::span<const ShapeHandle> bodies);

// What a failed export of each format says first ("could not write the STEP file"); the reason may follow.
inline constexpr const char* kStepWriteFailed = "could not write the STEP file";
inline constexpr const char* kIgesWriteFailed = "could not write the IGES file";
inline constexpr const char* kStlWriteFailed = "could not write STL file";

// Writes the file through a temporary file in the target's folder and renames it over the target
// once written, so a failed export never leaves half a file where the user's file was. A file that cannot
// be made, flushed or renamed fails with `failure`, then the path and the system's reason
// ("could not write the STEP file: /x/y.step: No such file or directory (os error 2)").
Result<void> write_file_atomically(const std::string& path, const char* failure,
                                   const std::function<Result<void>(const std::string&)>& write);
// Before it makes its temporary file, an export removes the target's temporary files of our own name
// pattern that are older than ten minutes: an export that died half-way left them.

// Removes the temporary files of the export that the call `command` with `args_json` asked for (a part's, or an
// assembly's STEP file): its kernel worker died while writing, and nothing else will. Other calls write no file.
void remove_export_leftovers(std::string_view command, const std::string& args_json);

}  // namespace korvel
