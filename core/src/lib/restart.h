// Restarting the program in place: the same executable and arguments, none of the old process's files.
#pragma once

#include <string>
#include <vector>

namespace korvel {

// Marks every open descriptor above standard error close-on-exec, so a restarted program does not
// inherit the old one's listening socket (which would keep its port taken) or its open files.
void close_descriptors_on_exec();

// After an update has switched versions: later restarts start `launcher` (which runs the new
// version) instead of this executable, with KORVEL_UPDATE_AUTO left out of its environment.
void set_restart_program(std::string launcher);

// The environment a restarted program gets: this process's, less KORVEL_UPDATE_AUTO when an update
// was installed. The process's own environment is never changed.
std::vector<std::string> restart_environment(char** env);

// Flushes standard output and replaces the process with /proc/self/exe (or the launcher set above)
// and `args` (args[0] first). Returns only when that fails.
void exec_self(const std::vector<std::string>& args);

}  // namespace korvel
