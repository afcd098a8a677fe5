// Test hook of the desktop host: its window and print events on standard error.
#include "host_gtk_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvel {

namespace {

bool trace_windows() {
  static const bool on = [] {
    const char* v = std::getenv("KORVEL_TRACE_WINDOWS");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return on;
}

}  // namespace

void trace(const std::string& what) {
  if (trace_windows()) {
    std::fprintf(stderr, "[host] %s\n", what.c_str());
    std::fflush(stderr);
  }
}

}  // namespace korvel
