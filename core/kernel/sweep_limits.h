// The bounds that keep helical sweeps to a size the kernel finishes in reasonable time.
#pragma once

#include <string>

namespace korvel::kernel {

// Every turn of a helix adds faces to the sweep and to each boolean with it (a thread of 200 turns
// takes some 25 s); past this count a coil or thread would hold a rebuild for minutes and is refused.
inline constexpr double kMaxHelixTurns = 500;

inline std::string too_many_turns_text(const char* what) {
  return std::string(what) + " of more than 500 turns is too long to model";
}

}  // namespace korvel::kernel
