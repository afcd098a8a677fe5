// The loopback host's proofs to its page: HMAC-SHA256 under the token, of texts that name what they are for.
#include "host_proof.h"

#include <sodium.h>

#include <algorithm>

namespace korvel {

bool is_hex_text(std::string_view text, std::size_t min, std::size_t max) {
  return text.size() >= min && text.size() <= max &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

HostProof::HostProof(std::string token, int port, std::string session)
    : token_(std::move(token)), port_(std::to_string(port)), session_(std::move(session)) {
  pass_ = mac("session", "");
}

std::string HostProof::mac(std::string_view purpose, std::string_view rest) const {
  // "korvel <purpose> <port> <session>[ <rest>]": the fields are digits and hex, so the spaces part them
  // unambiguously.
  std::string text = "korvel ";
  text.append(purpose).append(" ").append(port_).append(" ").append(session_);
  if (!rest.empty()) text.append(" ").append(rest);
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(token_.data()), token_.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  unsigned char out[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, out);
  char hex[sizeof out * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

std::optional<std::string> HostProof::prove(std::string_view challenge) const {
  if (!is_hex_text(challenge, 64, 64)) return std::nullopt;
  return mac("proof", challenge);
}

std::optional<std::string> HostProof::seal(std::string_view call) const {
  if (!is_hex_text(call, 1, 64)) return std::nullopt;
  return mac("answer", call);
}

}  // namespace korvel
