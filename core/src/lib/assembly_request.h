// The pieces of the `assembly_request` body that are worth checking on their own.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace korvel {

// Why a row-major 3 x 4 placement [R | t] cannot place a part: not finite, singular, or R not a
// rotation times a positive uniform scale. Nothing when it can.
std::optional<std::string> placement_problem(const std::array<double, 12>& m);

}  // namespace korvel
