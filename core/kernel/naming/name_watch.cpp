// The calling thread's watch on names given twice.
#include "kernel/naming/name_watch.h"

#include <set>

namespace korvel::kernel {

namespace {
// Null while the watch is off.
thread_local std::set<std::string>* t_twice = nullptr;
}  // namespace

void watch_names_given_twice(bool on) {
  thread_local std::set<std::string> noted;
  noted.clear();
  t_twice = on ? &noted : nullptr;
}

std::vector<std::string> names_given_twice() {
  return t_twice != nullptr ? std::vector<std::string>(t_twice->begin(), t_twice->end()) : std::vector<std::string>();
}

bool watching_names_given_twice() { return t_twice != nullptr; }

void note_name_given_twice(const std::string& feature, const std::string& name) {
  if (t_twice != nullptr) t_twice->insert(feature + ": " + name);
}

}  // namespace korvel::kernel
