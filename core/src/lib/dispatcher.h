// The command dispatcher: every call from the page, whichever host carried it, comes through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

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
// that ran past the time limit or were running when the worker stopped; they fail instead of running.
struct EndedFeatureIds {
  std::vector<std::string> overran;
  std::vector<std::string> crashed;
};
bool run_kernel_command(std::string_view name, std::string args_json, std::uint64_t tag, EndedFeatureIds ended,
                        Resolver resolve);

// What a kernel command was doing and what became of its call, for the texts of a call the worker could
// not finish; from the command table, "working" and "nothing was changed" for any other name.
struct KernelCommandWords {
  std::string_view doing, outcome;
  // What the longer time a call was allowed is ("this export was given"), and how to go on after a worker stopped
  // or ran past its time (empty: nothing more to say).
  std::string_view given = "this call was given", again_stopped = {}, again_overran = {};
};
KernelCommandWords kernel_command_words(std::string_view name);

}  // namespace korvel
