// The loopback host's proofs to its page: each answers only its own question, none stands in for another, and
// the key comes out of a proof only for the holder of that run's ticket.
#include "host_proof.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <set>
#include <stdexcept>
#include <string>

namespace korvel {
namespace {

const std::string kKey(64, 'a');
const std::string kTicket(64, 't');
const std::string kSession(64, '1');
const std::string kChallenge(64, 'c');

// The key as a page holding `ticket` takes it out of the proof's wrap, worked out here on its own.
std::string unwrap(const std::string& wrapped, const std::string& ticket, const std::string& message) {
  unsigned char pad[crypto_auth_hmacsha512_BYTES];
  crypto_auth_hmacsha512_state state;
  crypto_auth_hmacsha512_init(&state, reinterpret_cast<const unsigned char*>(ticket.data()), ticket.size());
  crypto_auth_hmacsha512_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  crypto_auth_hmacsha512_final(&state, pad);
  unsigned char bytes[crypto_auth_hmacsha512_BYTES];
  size_t got = 0;
  if (sodium_hex2bin(bytes, sizeof bytes, wrapped.data(), wrapped.size(), nullptr, &got, nullptr) != 0 ||
      got != sizeof bytes)
    return "not 64 bytes in hex";
  std::string key(sizeof bytes, '\0');
  for (size_t i = 0; i < sizeof bytes; ++i) key[i] = static_cast<char>(bytes[i] ^ pad[i]);
  return key;
}

TEST(HostProof, AProofAnswersOnlyTheChallengeKeyPortAndSessionItWasMadeFor) {
  const HostProof host(kKey, kTicket, 8000, kSession);
  const std::string proof = host.prove(kChallenge).value().proof;
  EXPECT_EQ(proof.size(), 64u);
  EXPECT_EQ(host.prove(kChallenge).value().proof, proof) << "the same question, the same answer";
  EXPECT_EQ(HostProof(kKey, std::string(64, 'u'), 8000, kSession).prove(kChallenge).value().proof, proof)
      << "the proof is the key's: a page that holds the key checks it, whatever run's address it came from";
  // Each thing the proof is bound to changes it.
  const std::set<std::string> others = {
      proof,
      host.prove(std::string(63, 'c') + "d").value().proof,
      HostProof(std::string(64, 'b'), kTicket, 8000, kSession).prove(kChallenge).value().proof,
      HostProof(kKey, kTicket, 8001, kSession).prove(kChallenge).value().proof,
      HostProof(kKey, kTicket, 8000, std::string(64, '2')).prove(kChallenge).value().proof,
  };
  EXPECT_EQ(others.size(), 5u);
}

TEST(HostProof, TheKeyComesOutOfAProofOnlyWithThisRunsTicket) {
  const HostProof host(kKey, kTicket, 8000, kSession);
  const std::string message = "korvel key 8000 " + kSession + " " + kChallenge;
  const std::string wrapped = host.prove(kChallenge).value().key;
  EXPECT_EQ(wrapped.size(), 128u);
  EXPECT_EQ(wrapped.find(kKey), std::string::npos);
  EXPECT_EQ(unwrap(wrapped, kTicket, message), kKey);
  // An earlier run's ticket, as an address opened from a browser's history carries it, takes out nothing.
  EXPECT_NE(unwrap(wrapped, std::string(64, 'u'), message), kKey);
  // Each challenge wraps the key anew, so one wrap tells nothing of another's.
  EXPECT_NE(host.prove(std::string(64, 'd')).value().key, wrapped);
  const HostProof next_run(kKey, std::string(64, 'u'), 8000, std::string(64, '2'));
  const std::string next = next_run.prove(kChallenge).value().key;
  EXPECT_EQ(unwrap(next, std::string(64, 'u'), "korvel key 8000 " + std::string(64, '2') + " " + kChallenge), kKey)
      << "the next run on the address keeps the key, under a ticket of its own";
  EXPECT_NE(unwrap(next, kTicket, "korvel key 8000 " + std::string(64, '2') + " " + kChallenge), kKey);
}

TEST(HostProof, APassIsThisRunsOwnAndNoProofOrSealEqualsIt) {
  const HostProof host(kKey, kTicket, 8000, kSession);
  EXPECT_EQ(host.pass().size(), 64u);
  EXPECT_NE(host.pass(), kKey);
  EXPECT_NE(host.pass(), kTicket);
  EXPECT_EQ(HostProof(kKey, kTicket, 8000, kSession).pass(), host.pass()) << "the page works it out as the host does";
  EXPECT_NE(HostProof(kKey, kTicket, 8000, std::string(64, '2')).pass(), host.pass()) << "a restarted host, same key";
  EXPECT_NE(HostProof(kKey, kTicket, 8001, kSession).pass(), host.pass());
  // Anybody may ask for proofs and the page numbers its calls: neither may hand out the pass, or a seal.
  const std::string hex = std::string(64, '0');
  EXPECT_NE(host.prove(hex).value().proof, host.pass());
  EXPECT_NE(host.seal(hex).value(), host.pass());
  EXPECT_NE(host.prove(hex).value().proof, host.seal(hex).value());
}

TEST(HostProof, OnlyWellFormedChallengesAndCallsAreAnswered) {
  const HostProof host(kKey, kTicket, 8000, kSession);
  struct Case {
    const char* name;
    std::string text;
    bool challenge, call;
  };
  const Case cases[] = {
      {"64 hex digits", std::string(64, 'f'), true, true},
      {"32 hex digits", std::string(32, '9'), false, true},
      {"one hex digit", "0", false, true},
      {"nothing", "", false, false},
      {"63 hex digits", std::string(63, 'f'), false, true},
      {"65 hex digits", std::string(65, 'f'), false, false},
      {"capitals", std::string(64, 'F'), false, false},
      {"a space inside", std::string(31, 'a') + " " + std::string(32, 'a'), false, false},
      {"not hex", std::string(64, 'g'), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host.prove(c.text).has_value(), c.challenge) << c.name;
    EXPECT_EQ(host.seal(c.text).has_value(), c.call) << c.name;
  }
}

TEST(HostProof, TakesOnlyAKeyItCanWrapWhole) {
  for (const std::size_t size : {0, 32, 63, 65})
    EXPECT_THROW(HostProof(std::string(size, 'a'), kTicket, 8000, kSession), std::invalid_argument) << size;
}

}  // namespace
}  // namespace korvel
