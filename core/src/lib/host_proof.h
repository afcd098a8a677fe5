// How the loopback host shows a page that it holds the page's secret, without either side sending it.
//
// A page that lost its host cannot tell the host it knew from another program that took the freed port.
// So before it sends anything there it asks for a proof: a fresh random challenge, answered with an HMAC
// of it under the host's key. From then on it sends, in place of any secret, a pass made from the key and
// this run's random session: good with this run of the host only, so a pass another program overheard
// is worth nothing once this run ends (and while it lives, nobody else can listen at its address). Each
// answer to a call the page numbered carries a seal under the key, so the page never believes an answer
// that did not come from a holder of the key.
//
// The key is what hosts on one address keep for the session, so that a page left open goes on with a host
// started again there. It never appears in an address: the address a run prints carries its ticket, fresh
// for every run, and a page that holds the ticket takes the key out of the proof (the key XOR an HMAC of
// the challenge under the ticket). An address opened again from a terminal or a browser's history once its
// run has ended, while another program holds the port, thus hands that program a ticket no host takes.
//
// Every text sealed here names its purpose, the port and the session, so no seal can stand in for another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

class HostProof {
 public:
  // The key is 64 characters long (the kept token file's 64 hex digits); anything else throws.
  HostProof(std::string key, std::string ticket, int port, std::string session);

  struct Proof {
    // The HMAC of the challenge under the key.
    std::string proof;
    // The key, wrapped for a holder of this run's ticket.
    std::string key;
  };

  const std::string& session() const { return session_; }
  // The answer to a page's challenge, in hex: 64 lower-case hex digits in; nothing for any other challenge.
  std::optional<Proof> prove(std::string_view challenge) const;
  // What a page that has checked the proof sends in place of a secret.
  const std::string& pass() const { return pass_; }
  // The seal on the answer to the page's call `call` (1 to 64 lower-case hex digits); nothing for any other.
  std::optional<std::string> seal(std::string_view call) const;

 private:
  std::string text(std::string_view purpose, std::string_view rest) const;
  std::string mac(std::string_view purpose, std::string_view rest) const;

  std::string key_;
  std::string ticket_;
  std::string port_;
  std::string session_;
  std::string pass_;
};

// The lower-case hex digits only, between `min` and `max` of them.
bool is_hex_text(std::string_view text, std::size_t min, std::size_t max);

}  // namespace korvel
