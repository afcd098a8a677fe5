// The loopback host's proofs to its page: HMACs under the key, of texts that name what they are for, and the
// key wrapped for a holder of this run's ticket.
#include "host_proof.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace korvel {

namespace {

std::string hex_of(const unsigned char* bytes, std::size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

bool is_hex_text(std::string_view text, std::size_t min, std::size_t max) {
  return text.size() >= min && text.size() <= max &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

HostProof::HostProof(std::string key, std::string ticket, int port, std::string session)
    : key_(std::move(key)), ticket_(std::move(ticket)), port_(std::to_string(port)), session_(std::move(session)) {
  // the wrap covers the key with one HMAC-SHA512 of the ticket, 64 bytes
  if (key_.size() != crypto_auth_hmacsha512_BYTES) throw std::invalid_argument("a host's key is 64 characters");
  pass_ = mac("session", "");
}

std::string HostProof::text(std::string_view purpose, std::string_view rest) const {
  // "korvel <purpose> <port> <session>[ <rest>]": the fields are digits and hex, so the spaces part them
  // unambiguously.
  std::string text = "korvel ";
  text.append(purpose).append(" ").append(port_).append(" ").append(session_);
  if (!rest.empty()) text.append(" ").append(rest);
  return text;
}

std::string HostProof::mac(std::string_view purpose, std::string_view rest) const {
  const std::string message = text(purpose, rest);
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, bytes_of(key_), key_.size());
  crypto_auth_hmacsha256_update(&state, bytes_of(message), message.size());
  unsigned char out[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, out);
  return hex_of(out, sizeof out);
}

std::optional<HostProof::Proof> HostProof::prove(std::string_view challenge) const {
  if (!is_hex_text(challenge, 64, 64)) return std::nullopt;
  const std::string message = text("key", challenge);
  crypto_auth_hmacsha512_state state;
  crypto_auth_hmacsha512_init(&state, bytes_of(ticket_), ticket_.size());
  crypto_auth_hmacsha512_update(&state, bytes_of(message), message.size());
  unsigned char wrapped[crypto_auth_hmacsha512_BYTES];
  crypto_auth_hmacsha512_final(&state, wrapped);
  for (std::size_t i = 0; i < sizeof wrapped; ++i) wrapped[i] ^= static_cast<unsigned char>(key_[i]);
  return Proof{mac("proof", challenge), hex_of(wrapped, sizeof wrapped)};
}

std::optional<std::string> HostProof::seal(std::string_view call) const {
  if (!is_hex_text(call, 1, 64)) return std::nullopt;
  return mac("answer", call);
}

}  // namespace korvel
