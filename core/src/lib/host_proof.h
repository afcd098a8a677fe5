// How the loopback host shows a page that it holds the page's token, without either side sending it.
//
// A page that lost its host cannot tell the host it knew from another program that took the freed port.
// So before it sends anything there it asks for a proof: a fresh random challenge, answered with an HMAC
// of it under the token. From then on it sends, in place of the token, a pass made from the token and
// this run's random session: good with this run of the host only, so a pass another program overheard
// is worth nothing once this run ends (and while it lives, nobody else can listen at its address). Each
// answer to a call the page numbered carries a seal under the token, so the page never believes an answer
// that did not come from a holder of the token.
//
// Every text sealed here names its purpose, the port and the session, so no seal can stand in for another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

class HostProof {
 public:
  HostProof(std::string token, int port, std::string session);

  const std::string& session() const { return session_; }
  // The answer to a page's challenge: 64 lower-case hex digits in, the HMAC in hex out; nothing for any
  // other challenge.
  std::optional<std::string> prove(std::string_view challenge) const;
  // What a page that has checked the proof sends in place of the token.
  const std::string& pass() const { return pass_; }
  // The seal on the answer to the page's call `call` (1 to 64 lower-case hex digits); nothing for any other.
  std::optional<std::string> seal(std::string_view call) const;

 private:
  std::string mac(std::string_view purpose, std::string_view rest) const;

  std::string token_;
  std::string port_;
  std::string session_;
  std::string pass_;
};

// The lower-case hex digits only, between `min` and `max` of them.
bool is_hex_text(std::string_view text, std::size_t min, std::size_t max);

}  // namespace korvel
