// Test hook of the desktop host: with KORVEL_TRACE_WINDOWS set, what happens to its windows and prints goes to
// standard error, one "[host] ..." line each, never to standard output.
#pragma once

#include <string>

namespace korvel {

void trace(const std::string& what);

}  // namespace korvel
