// Fresh random bytes as hex, from libsodium's source.
#include "random_hex.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace korvel {

std::string random_hex(std::size_t size) {
  // the source is opened once; asking again costs nothing
  if (sodium_init() < 0) throw std::runtime_error("the random source could not be opened");
  std::vector<unsigned char> raw(size);
  randombytes_buf(raw.data(), raw.size());
  std::string hex(2 * size + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

}  // namespace korvel
