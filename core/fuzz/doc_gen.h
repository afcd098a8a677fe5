// Small structured kernel documents for fuzzing the rebuild: real feature kinds with degenerate numbers,
// coincident geometry and references that do not fit, one reproducible document per seed.
#pragma once

#include <cstdint>
#include <string>

namespace korvel::fuzz {

std::string random_document(std::uint64_t seed);

}  // namespace korvel::fuzz
