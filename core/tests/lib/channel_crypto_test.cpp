// The channel's cryptography on the host's side: the fixed vectors that the page's WebCrypto meets too (worked out
// apart by scripts/channelVectors.py), and every sealed text refused once anything about it is not its own.
#include "channel_crypto.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "json.h"

namespace korvel::channel {
namespace {

// Throws when the fixtures do not parse, which fails the calling test with the parser's own
// message.
Value vectors() {
  std::ifstream in(std::string(KORVEL_FIXTURES_DIR) + "/channel/vectors.json");
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = json::parse_value(text.str());
  if (!parsed) throw std::runtime_error(parsed.error());
  return std::move(parsed).value();
}

// Returns a reference into v, so v must outlive it; the test below keeps the whole document in a
// local for that reason. A missing key throws with its name instead of passing a null on.
const Value& at(const Value& v, std::string_view key) {
  const Value* member = json_member(v, key);
  if (member == nullptr) throw std::runtime_error("no " + std::string(key) + " in the vectors");
  return *member;
}

std::string text(const Value& v, std::string_view key) { return at(v, key).s; }

// Writes the high half of each byte first, in lower case like the fixtures. The loop variable is
// unsigned because a plain char may be negative: 0xff must index 15 twice and give "ff".
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string hex(const Key& key) { return hex(std::string_view(reinterpret_cast<const char*>(key.data()), key.size())); }

// Takes exactly 64 digits; with other input the optional is empty and value() throws. The tests
// build keys from one repeated digit, so 64 times '1' gives 32 bytes of 0x11.
Key key_of(std::string_view hex_text) {
  const auto raw = bytes_of_hex(hex_text, 32).value();
  Key key{};
  std::copy(raw.begin(), raw.end(), key.begin());
  return key;
}

// Takes the sealed text by value because opening overwrites it in place, so the caller's copy can
// be used again. The marker keeps a refusal apart from a text that opens to nothing.
std::string opened(const Key& key, std::uint64_t number, std::uint32_t part, std::string sealed) {
  return open_in_place(key, number, part, sealed) ? sealed : "(did not open)";
}

// Follows the exchange in order: key pairs, shared secret, transcript, derived keys, tags, sealed
// texts. Each step uses the values computed before it, so one wrong early value makes later checks
// fail too, and the first failure is the one to read.
TEST(ChannelCrypto, MeetsTheFixedVectorsByteForByte) {
  const Value all = vectors();
  const Value& given = at(all, "given");
  const Value& expected = at(all, "expected");
  const auto page = ExchangeKey::from_private(text(given, "pagePrivate"));
  const auto host = ExchangeKey::from_private(text(given, "hostPrivate"));
  ASSERT_TRUE(page.ok()) << page.error();
  ASSERT_TRUE(host.ok()) << host.error();
  EXPECT_EQ(page->public_hex(), text(expected, "pagePublic"));
  EXPECT_EQ(host->public_hex(), text(expected, "hostPublic"));

  const auto shared = host->shared_with(page->public_hex());
  ASSERT_TRUE(shared.ok()) << shared.error();
  EXPECT_EQ(hex(*shared), text(expected, "shared"));
  // The page's side must reach the same secret from the host's public key.
  EXPECT_EQ(hex(page->shared_with(host->public_hex()).value()), text(expected, "shared"));

  // The page's public key comes before the host's. Both sides must build this text alike, since
  // the keys and the confirm tag are made from it.
  const std::string t = transcript(text(given, "address"), text(given, "run"), text(given, "channel"),
                                   page->public_hex(), host->public_hex());
  EXPECT_EQ(t, text(expected, "transcript"));
  const Keys keys = derive_keys(*shared, key_of(text(given, "ticket")), t);
  const Value& want = at(expected, "keys");
  EXPECT_EQ(hex(keys.call), text(want, "call"));
  EXPECT_EQ(hex(keys.answer), text(want, "answer"));
  EXPECT_EQ(hex(keys.event), text(want, "event"));
  EXPECT_EQ(hex(keys.head), text(want, "head"));
  EXPECT_EQ(hex(keys.confirm), text(want, "confirm"));

  // Made from the ticket alone, so the hello tag over the page's public key needs no shared
  // secret.
  const Key hello = hello_key(key_of(text(given, "ticket")));
  EXPECT_EQ(hex(hello), text(expected, "helloKey"));
  EXPECT_EQ(tag_hex(hello, "hello " + page->public_hex()), text(expected, "hello"));
  const std::uint64_t call = at(given, "call").u;
  EXPECT_EQ(tag_hex(keys.confirm, t), text(expected, "confirm"));
  EXPECT_EQ(tag_hex(keys.head, "call " + std::to_string(call)), text(expected, "head"));
  // Sealing adds nothing random: the same key, number, part and text give the same bytes, without
  // which no fixed vector could be compared. The call and its answer share number and part, and
  // differ by key.
  EXPECT_EQ(hex(seal(keys.call, call, 0, {text(given, "callText")})), text(expected, "sealedCall"));
  EXPECT_EQ(hex(seal(keys.answer, call, 0, {text(given, "answerText")})), text(expected, "sealedAnswer"));
  const std::uint64_t stream = at(given, "streamCall").u;
  const auto& events = at(given, "eventTexts").items;
  const auto& sealed_events = at(expected, "sealedEvents").items;
  // The loop indexes both lists by the same counter, so unequal lengths must stop the test here.
  ASSERT_EQ(events.size(), sealed_events.size());
  for (std::uint32_t i = 0; i < events.size(); ++i) {
    // All events of a stream share its call number, and the event's position is the part.
    EXPECT_EQ(hex(seal(keys.event, stream, i, {events[i].s})), sealed_events[i].s) << "event " << i;
    EXPECT_EQ(opened(keys.event, stream, i, *bytes_of_hex(sealed_events[i].s, sealed_events[i].s.size() / 2)),
              events[i].s);
  }
  const std::string sealed_call = text(expected, "sealedCall");
  EXPECT_EQ(opened(keys.call, call, 0, *bytes_of_hex(sealed_call, sealed_call.size() / 2)), text(given, "callText"));
}

TEST(ChannelCrypto, ASealedTextOpensOnlyWhole_UnderItsOwnKeyNumberAndPart) {
  const Key key = key_of(std::string(64, '1'));
  const std::string sealed = seal(key, 42, 3, {"/ipc/load_text\n", R"({"path":"/home/ann/a.korvel"})"});
  // The first piece has 15 bytes, the second 29, and the tag adds 16, so sealing makes the text
  // longer by the tag alone: 60 bytes in all.
  ASSERT_EQ(sealed.size(), 15 + 29 + 16u);
  EXPECT_EQ(sealed.find("ann"), std::string::npos);
  EXPECT_EQ(opened(key, 42, 3, sealed), "/ipc/load_text\n{\"path\":\"/home/ann/a.korvel\"}");
  EXPECT_EQ(seal(key, 42, 3, {"/ipc/load_text\n{\"path\":\"/home/ann/a.korvel\"}"}), sealed)
      << "pieces seal as their text does";

  struct Case {
    const char* name;
    Key key;
    std::uint64_t number;
    std::uint32_t part;
    std::string text;
  };
  // Byte 3 lies in the text and the last byte in the tag, so the two copies damage one each.
  std::string flipped_body = sealed, flipped_tag = sealed;
  flipped_body[3] ^= 1;
  flipped_tag.back() ^= 0x80;
  // Apart from the damaged texts, each case changes one of key, number and part. Adding 2 to the
  // power 40 to the number leaves its low 32 bits at 42, so an opener that cut the number to 32
  // bits would wrongly accept that case.
  const Case cases[] = {
      {"another key", key_of(std::string(64, '2')), 42, 3, sealed},
      {"another number", key, 43, 3, sealed},
      {"another part", key, 42, 0, sealed},
      {"a number that differs only past 32 bits", key, 42 + (std::uint64_t(1) << 40), 3, sealed},
      {"a flipped bit of the text", key, 42, 3, flipped_body},
      {"a flipped bit of the tag", key, 42, 3, flipped_tag},
      {"the tag cut off", key, 42, 3, sealed.substr(0, sealed.size() - 16)},
      {"one byte short", key, 42, 3, sealed.substr(0, sealed.size() - 1)},
      {"nothing", key, 42, 3, ""},
      {"the text twice", key, 42, 3, sealed + sealed},
  };
  for (const Case& c : cases) EXPECT_EQ(opened(c.key, c.number, c.part, c.text), "(did not open)") << c.name;
  // an empty text seals to its tag alone, which opens to nothing, and to nothing else
  EXPECT_EQ(opened(key, 1, 0, seal(key, 1, 0, {})), "");
}

TEST(ChannelCrypto, TakesOnlyAWholePointOnTheCurve) {
  const auto mine = ExchangeKey::fresh();
  ASSERT_TRUE(mine.ok()) << mine.error();
  const std::string point = ExchangeKey::fresh().value().public_hex();
  // The prefix 04 marks an uncompressed point, followed by x and y at 64 digits each: 2 + 64 + 64
  // = 130.
  ASSERT_EQ(point.size(), 130u);
  ASSERT_EQ(point.substr(0, 2), "04");
  std::string off_curve = point;
  // Changing the last digit of y keeps length, prefix and alphabet right, so only a check against
  // the curve itself can refuse it.
  off_curve.back() = off_curve.back() == '0' ? '1' : '0';
  std::string capitals = point;
  for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::pair<const char*, std::string> refused[] = {
      {"nothing", ""},
      {"the x coordinate alone, compressed", "02" + point.substr(2, 64)},
      {"a point one digit short", point.substr(0, 129)},
      {"a point with a digit more", point + "0"},
      {"no uncompressed prefix", "05" + point.substr(2)},
      {"all zeros", std::string(130, '0')},
      {"a point off the curve", off_curve},
      {"not hex", "04" + std::string(128, 'g')},
      {"capitals", capitals},
  };
  for (const auto& [name, other] : refused) EXPECT_FALSE(mine->shared_with(other).ok()) << name;
  // The unaltered point is accepted by the same key, so the refusals above come from the
  // alterations.
  EXPECT_TRUE(mine->shared_with(point).ok());
}

// A repeated public key would collapse in the set and leave fewer than eight. The second half
// pairs two fresh keys both ways round, then shows that another partner gives another secret.
TEST(ChannelCrypto, FreshKeysAreNeverTheSameAndAgreeOnTheirSecret) {
  std::set<std::string> publics;
  for (int i = 0; i < 8; ++i) publics.insert(ExchangeKey::fresh().value().public_hex());
  EXPECT_EQ(publics.size(), 8u);
  const auto a = ExchangeKey::fresh(), b = ExchangeKey::fresh();
  EXPECT_EQ(hex(a->shared_with(b->public_hex()).value()), hex(b->shared_with(a->public_hex()).value()));
  EXPECT_NE(hex(a->shared_with(b->public_hex()).value()),
            hex(a->shared_with(ExchangeKey::fresh().value().public_hex()).value()));
}

TEST(ChannelCrypto, EveryKeyOfAChannelIsItsOwnAndDependsOnEachInput) {
  const Key shared = key_of(std::string(64, 'a')), ticket = key_of(std::string(64, 'b'));
  const std::string t = transcript("127.1.2.3:8000", std::string(64, 'c'), std::string(32, 'd'), "04aa", "04bb");
  const Keys keys = derive_keys(shared, ticket, t);
  // A set drops equal values, so a size of five means that no two of the derived keys are the
  // same.
  EXPECT_EQ(
      (std::set<std::string>{hex(keys.call), hex(keys.answer), hex(keys.event), hex(keys.head), hex(keys.confirm)})
          .size(),
      5u);
  // Each entry after the first changes a single input and keeps the rest, so an input that the
  // derivation ignored would repeat the first value and leave fewer than six.
  const std::set<std::string> confirms = {
      hex(keys.confirm),
      hex(derive_keys(key_of(std::string(64, 'e')), ticket, t).confirm),
      hex(derive_keys(shared, key_of(std::string(64, 'e')), t).confirm),
      hex(derive_keys(shared, ticket,
                      transcript("127.1.2.4:8000", std::string(64, 'c'), std::string(32, 'd'), "04aa", "04bb"))
              .confirm),
      hex(derive_keys(shared, ticket,
                      transcript("127.1.2.3:8001", std::string(64, 'c'), std::string(32, 'd'), "04aa", "04bb"))
              .confirm),
      hex(derive_keys(shared, ticket,
                      transcript("127.1.2.3:8000", std::string(64, 'f'), std::string(32, 'd'), "04aa", "04bb"))
              .confirm),
  };
  EXPECT_EQ(confirms.size(), 6u) << "the secret, the ticket, the address, the port and the run each change the keys";
}

TEST(ChannelCrypto, ATagMatchesOnlyItself) {
  const Key key = key_of(std::string(64, '7'));
  const std::string tag = tag_hex(key, "call 9");
  ASSERT_EQ(tag.size(), 64u);
  EXPECT_TRUE(tag_matches(key, "call 9", tag));
  std::string other = tag;
  // Swaps one digit for another valid one, so the wrong tag has the right length and alphabet and
  // differs in value only.
  other[10] = other[10] == 'a' ? 'b' : 'a';
  for (const std::string& wrong : {other, tag.substr(0, 63), tag + "0", std::string(), tag_hex(key, "call 10")})
    EXPECT_FALSE(tag_matches(key, "call 9", wrong)) << wrong;
}

TEST(ChannelCrypto, ReadsHexOfExactlyTheSizeAsked) {
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(bytes_of_hex("00ff10", 3), std::string("\x00\xff\x10", 3));
  // Three bytes need exactly six lower-case digits: too few, too many, capitals, a letter past f
  // and an empty text are each refused.
  for (const char* wrong : {"00ff1", "00ff1000", "00FF10", "00fg10", ""})
    EXPECT_FALSE(bytes_of_hex(wrong, 3).has_value()) << wrong;
}

}  // namespace
}  // namespace korvel::channel
