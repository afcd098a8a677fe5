// Restarting the program in place: the same executable and arguments, none of the old process's files.
#pragma once

#include <string>
#include <vector>

namespace korvel {

// Marks every open descriptor above standard error close-on-exec, so a restarted program does not
// inherit the old one's listening socket (which would keep its port taken) or its open files.
void close_descriptors_on_exec();

// Flushes standard output and replaces the process with /proc/self/exe and `args` (args[0] first).
// Returns only when that fails.
void exec_self(const std::vector<std::string>& args);

}  // namespace korvel
