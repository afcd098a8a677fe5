// The one check of an extrusion's length shared by the straight and the tapered prism.
#pragma once

#include <string>

#include "kernel/base/tolerances.h"

namespace korvel::kernel {

// Empty when a prism can be made this long; otherwise the reason.
inline std::string extrusion_length_problem(double length) {
  if (!(length >= korvel::tolerance::kDegenerateLength)) return "extrusion distance is 0";
  if (length < korvel::tolerance::kConfusion) return "extrusion distance is too small";
  return {};
}

}  // namespace korvel::kernel
