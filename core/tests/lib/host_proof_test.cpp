// The loopback host's proofs to its page: each answers only its own question, and none stands in for another.
#include "host_proof.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvel {
namespace {

const std::string kToken(64, 'a');
const std::string kSession(64, '1');
const std::string kChallenge(64, 'c');

TEST(HostProof, AProofAnswersOnlyTheChallengeTokenPortAndSessionItWasMadeFor) {
  const HostProof host(kToken, 8000, kSession);
  const std::string proof = host.prove(kChallenge).value();
  EXPECT_EQ(proof.size(), 64u);
  EXPECT_EQ(host.prove(kChallenge).value(), proof) << "the same question, the same answer";
  // Each thing the proof is bound to changes it.
  const std::set<std::string> others = {
      proof,
      host.prove(std::string(63, 'c') + "d").value(),
      HostProof(std::string(64, 'b'), 8000, kSession).prove(kChallenge).value(),
      HostProof(kToken, 8001, kSession).prove(kChallenge).value(),
      HostProof(kToken, 8000, std::string(64, '2')).prove(kChallenge).value(),
  };
  EXPECT_EQ(others.size(), 5u);
}

TEST(HostProof, APassIsThisRunsOwnAndNoProofOrSealEqualsIt) {
  const HostProof host(kToken, 8000, kSession);
  EXPECT_EQ(host.pass().size(), 64u);
  EXPECT_NE(host.pass(), kToken);
  EXPECT_EQ(HostProof(kToken, 8000, kSession).pass(), host.pass()) << "the page works it out as the host does";
  EXPECT_NE(HostProof(kToken, 8000, std::string(64, '2')).pass(), host.pass()) << "a restarted host, same token";
  EXPECT_NE(HostProof(kToken, 8001, kSession).pass(), host.pass());
  // Anybody may ask for proofs and the page numbers its calls: neither may hand out the pass, or a seal.
  const std::string hex = std::string(64, '0');
  EXPECT_NE(host.prove(hex).value(), host.pass());
  EXPECT_NE(host.seal(hex).value(), host.pass());
  EXPECT_NE(host.prove(hex).value(), host.seal(hex).value());
}

TEST(HostProof, OnlyWellFormedChallengesAndCallsAreAnswered) {
  const HostProof host(kToken, 8000, kSession);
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

}  // namespace
}  // namespace korvel
