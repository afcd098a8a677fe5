// Reading the rebuild fixtures shared with the front end's tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "kernel/occt.h"
#include "model/document.h"
#include "rebuild/rebuild_cache.h"

namespace korvel {

inline std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(KORVEL_FIXTURES) + "/rebuild/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Registry handles in use apart from those the `rebuild` command's cache keeps on purpose: a leak shows here.
inline int live_handles() { return occt_registry_count() - static_cast<int>(process_rebuild_cache().handles()); }

}  // namespace korvel
