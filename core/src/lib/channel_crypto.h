// The cryptography of the loopback host's channel with its page, in the very forms the page's WebCrypto uses:
// an ephemeral ECDH exchange on P-256, keys from HKDF-SHA256 over the exchange's transcript and the run's ticket,
// HMAC-SHA256 tags, and AES-256-GCM whose nonce is a call's number and a part of its answer.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace korvel::channel {

using Key = std::array<unsigned char, 32>;

// One side's key pair for one exchange, never used for another.
class ExchangeKey {
 public:
  static Result<ExchangeKey> fresh();
  // The pair of a given private scalar (64 hex digits): for fixed vectors only.
  static Result<ExchangeKey> from_private(std::string_view hex);
  ExchangeKey(ExchangeKey&& other) noexcept;
  ExchangeKey& operator=(ExchangeKey&& other) noexcept;
  ExchangeKey(const ExchangeKey&) = delete;
  ExchangeKey& operator=(const ExchangeKey&) = delete;
  ~ExchangeKey();

  // The public point, uncompressed (0x04, x, y), as 130 lower-case hex digits.
  std::string public_hex() const;
  // The x coordinate of the shared point with the other side's public point (130 hex digits, as `public_hex`
  // writes it); refused for anything else or a point not on the curve.
  Result<Key> shared_with(std::string_view other_public_hex) const;

 private:
  explicit ExchangeKey(EVP_PKEY* key) : key_(key) {}
  EVP_PKEY* key_;
};

// What both sides put their names to: the protocol, the address and port the host's socket was reached on
// ("127.A.B.C:PORT"), the run's identity, the channel's id and both public points, a line each.
std::string transcript(std::string_view address, std::string_view run, std::string_view channel,
                       std::string_view page_public, std::string_view host_public);

// The channel's keys, each for one purpose only.
struct Keys {
  Key call;     // seals what the page sends
  Key answer;   // seals the host's answers
  Key event;    // seals the host's event records
  Key head;     // tags a call's number, so its head is judged before its body is read
  Key confirm;  // the host's word on the transcript
};

// HKDF-SHA256 of the shared secret followed by the ticket's 32 bytes, salted with the transcript's SHA-256.
Keys derive_keys(const Key& shared, const Key& ticket, std::string_view transcript);

// The key of the tag that shows a hello comes from a holder of the ticket: HKDF-SHA256 of the ticket's 32 bytes.
Key hello_key(const Key& ticket);

// HMAC-SHA256 of `message`, in lower-case hex.
std::string tag_hex(const Key& key, std::string_view message);
// Whether `given` is that tag, compared in constant time.
bool tag_matches(const Key& key, std::string_view message, std::string_view given);

// AES-256-GCM of the pieces one after another, under the nonce of `number` (8 bytes, big-endian) and `part` (4);
// the ciphertext followed by its 16-byte tag.
std::string seal(const Key& key, std::uint64_t number, std::uint32_t part,
                 std::initializer_list<std::string_view> plain);
// Opens `sealed` in place, leaving the plain text; false (and `sealed` unusable) when it does not open.
bool open_in_place(const Key& key, std::uint64_t number, std::uint32_t part, std::string& sealed);

// The bytes of exactly `size` bytes' worth of lower-case hex digits; nothing for any other text.
std::optional<std::string> bytes_of_hex(std::string_view hex, std::size_t size);

}  // namespace korvel::channel
