// Fresh random bytes as hex: the names and tickets of this program that nobody may guess.
#pragma once

#include <cstddef>
#include <string>

namespace korvel {

// `size` bytes from the system's random source as 2 * `size` lower-case hex digits. Throws when the source cannot
// be opened, which only a broken system brings.
std::string random_hex(std::size_t size);

}  // namespace korvel
