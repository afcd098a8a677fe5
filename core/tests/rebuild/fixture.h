// Reading the rebuild fixtures shared with the front end's tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "model/document.h"

namespace korvel {

inline std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(KORVEL_FIXTURES) + "/rebuild/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace korvel
