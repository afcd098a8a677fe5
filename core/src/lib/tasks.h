// The bodies of the asynchronous commands, each defined in its own file (task_<name>.cpp).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace korvel {

class HostApp;

// `rebuild`: the kernel document's JSON text in, the rebuild bundle's raw bytes out.
// `overran`: features that ran past the time limit in a kernel worker that had to be ended for it; they
// fail with the time limit's text instead of running again. `crashed`: features that were running when a
// worker stopped; they fail with a text that says so.
Result<std::string> rebuild_task(std::string doc, const std::vector<std::string>& overran = {},
                                 const std::vector<std::string>& crashed = {});

// `project_views`: the kernel document and the JSON text of the list of view requests
// (already checked to be a JSON list); answers the JSON text of the list of projected views.
Result<std::string> project_views_task(std::string doc, std::string views);

// `export_model`: what the page sends; JSON null arrives as nullopt.
struct ExportArgs {
  std::string doc;
  std::string path;
  std::string format;                                                       // "step", "iges" or "stl"
  std::optional<std::vector<std::string>> names;                            // per body
  std::optional<std::vector<std::optional<std::array<double, 3>>>> colors;  // per body, [r, g, b] or null
  std::optional<std::string> name;
};
Result<void> export_model_task(ExportArgs args);

// `convert_inventor`: the .ipt/.iam path and the folder for converted files
// (the per-user cache folder with "inventor" appended); answers the STEP file's path.
Result<std::string> convert_inventor_task(std::string path, std::string folder);

// `assembly_request`: the request kind and its JSON body; answers the text result.
Result<std::string> assembly_request_task(std::string kind, std::string body);

// `update_check` / `update_install`: run on the worker threads, not the blocking pool.
// update_check answers the JSON text of the update status.
Result<std::string> update_check_task(HostApp& app);
Result<void> update_install_task(HostApp& app);
// Registers the updater's managed slot for the last found release; a second call changes nothing.
void register_updater(HostApp& app);
// `update_restart`: synchronous; on success it does not return.
Result<void> update_restart_command(HostApp& app);

// The rejection text of a command whose body this build does not carry.
std::string not_available_text(std::string_view command);

}  // namespace korvel
