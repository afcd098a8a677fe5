// The command dispatcher: every call from the page, whichever host carried it, comes through here.
#pragma once

#include <string_view>

#include "host.h"

namespace korvel {

// Matches `name` exactly (case-sensitive) against the command table and answers through `resolve`,
// in place for the synchronous commands or later from a task for the asynchronous ones.
// Returns false, without calling `resolve`, when no command has that name; the host then rejects
// the call with `command_not_found_text(name)`.
bool invoke_handler(std::string_view name, std::string_view args_json, HostApp& app, Resolver resolve);

std::string command_not_found_text(std::string_view name);

}  // namespace korvel
