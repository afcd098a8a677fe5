// Small structured kernel documents for fuzzing the rebuild: real feature kinds with degenerate numbers,
// coincident geometry and references that do not fit, one reproducible document per seed.
#pragma once

#include <cstdint>
#include <string>

namespace korvel::fuzz {

std::string random_document(std::uint64_t seed);
// A JSON list of drawing view requests to project the same seed's document with.
std::string random_views(std::uint64_t seed);

}  // namespace korvel::fuzz
