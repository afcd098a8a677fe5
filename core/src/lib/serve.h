// The loopback host: the embedded front end and the command bridge over HTTP on a loopback address.
#pragma once

#include <string>
#include <vector>

namespace korvel {

struct ServeOptions {
  int port = 0;  // 0: any free port
  // Test hook: answers for the page's dialogs, used in order ("cancel" cancels; "yes"/"no" for questions).
  // When set and used up, further dialogs are cancelled; when not set, the page asks for a path itself.
  std::vector<std::string> dialog_answers;
  bool dialog_hook = false;
};

// Prints "Korvel at http://127.A.B.C:PORT/#token=TICKET" (an address and a ticket fresh for every run) and serves
// until the process ends.
// Returns a process exit code when it cannot start.
int run_serve(const ServeOptions& options, int argc, char** argv);

}  // namespace korvel
