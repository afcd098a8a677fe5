// The bounds within which sweeps are built: helices short enough to finish, radii and walls large enough to model.
#pragma once

#include <string>

namespace korvel::kernel {

// Every turn of a helix adds faces to the sweep and to each boolean with it (a thread of 200 turns
// takes some 25 s); past this count a coil or thread would hold a rebuild for minutes and is refused.
inline constexpr double kMaxHelixTurns = 500;
// A coil is measured and shown whole after its sweep, which costs some ten times the sweep (500 turns took
// some 45 s in a rebuild); at a hundred turns it is done in seconds.
inline constexpr double kMaxCoilTurns = 100;

inline std::string too_many_turns_text(const char* what, double most) {
  return std::string(what) + " of more than " + std::to_string(static_cast<int>(most)) + " turns is too long to model";
}

// The smallest radius or thickness that pipes and ribs are built with: below it OpenCASCADE crashes
// (a pipe of radius 1e-5) or fails with its own class names.
inline constexpr double kMinSweptSize = 1e-3;

inline std::string too_small_text(const char* what) { return std::string(what) + " must be at least 0.001 mm"; }

}  // namespace korvel::kernel
