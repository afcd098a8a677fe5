// The one source of the names and tickets nobody may guess: hex of exactly the bytes asked, fresh every time.
#include "random_hex.h"

#include <gtest/gtest.h>

#include <set>

#include "channel_crypto.h"

namespace korvel {
namespace {

TEST(RandomHex, GivesLowerCaseHexOfTheBytesAsked_FreshEveryTime) {
  for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(16), std::size_t(32)}) {
    const std::string hex = random_hex(size);
    EXPECT_EQ(hex.size(), 2 * size);
    EXPECT_TRUE(channel::bytes_of_hex(hex, size).has_value()) << hex;
  }
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) seen.insert(random_hex(16));
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace korvel
