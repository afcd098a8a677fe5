// The command dispatcher: every call from the page, whichever host carried it, comes through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "kernel_worker.h"

namespace korvel {

// Matches `name` exactly (case-sensitive) against the command table and answers through `resolve`,
// in place for the synchronous commands or later from a task for the asynchronous ones.
// Returns false, without calling `resolve`, when no command has that name; the host then rejects
// the call with `command_not_found_text(name)`. `caller`: the page that made the call, whose dialogs
// the call's questions are.
bool invoke_handler(std::string_view name, std::string_view args_json, HostApp& app, Resolver resolve,
                    Caller caller = {});
// The same, taking over the argument text: a large document is carried on without a copy.
bool invoke_handler_owned(std::string_view name, std::string args_json, HostApp& app, Resolver resolve,
                          Caller caller = {});

std::string command_not_found_text(std::string_view name);

// The kernel commands (rebuild, project_views, export_model, assembly_request) are carried to the
// kernel worker by invoke_handler. In the worker this runs one of them: decoded in a task, its body
// on the blocking pool, its kernel operations tagged with `tag`. False when `name` is no kernel command.
// `ended`: for a rebuild the host sends again after a worker ended at one of its features, the features
// that ran past the time limit or were running when the worker stopped (EndedFeatureIds); they fail instead of
// running.
bool run_kernel_command(std::string_view name, std::string args_json, std::uint64_t tag, EndedFeatureIds ended,
                        Resolver resolve);

}  // namespace korvel
