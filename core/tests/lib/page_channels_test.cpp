// The host's channels with its pages, met by a page worked out here with the same cryptography: only a holder of the
// ticket gets a channel, its confirmation holds only for the address the host was reached at, each call is taken
// once, and a crowd of new channels never pushes out one in use.
#include "page_channels.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "json.h"

namespace korvel {
namespace {

// Plays the page against a real PageChannels. An exchange sends a hello and derives the page's
// keys from the answer; Page::call then numbers, tags and seals a call, send passes it through the
// host's two checks, and Page::answer opens the reply. The page keeps its keys and its counter,
// while the host keeps its own record of the numbers taken. Because a sealed call is a plain
// value, a test can hold it back, repeat it, damage it or send it out of order.
const std::string kTicket = std::string(32, 'a') + std::string(32, '5');
const std::string kRun(64, '9');
// Serves both as the address the page believes in and as the one the host was reached at, unless a
// test changes one of them.
const std::string kAddress = "127.8.9.10:41000";
// A page's name is 32 lowercase hex digits; the hello test shows 31 digits, a capital and a "g"
// refused.
const std::string kPage(32, '3');

// Decodes 64 hex digits into the 32 raw bytes of a key. Text that does not decode makes value()
// fail, so it takes only well-formed tickets.
channel::Key key_of(std::string_view hex) {
  const auto raw = channel::bytes_of_hex(hex, 32).value();
  channel::Key key{};
  std::copy(raw.begin(), raw.end(), key.begin());
  return key;
}

// A page's side of one channel, as the page's WebCrypto works it out.
struct Page {
  std::string channel;
  channel::Keys keys{};
  // Stays false both when the host refused the hello and when its confirmation did not match; a
  // test that must tell these apart looks at host.size() too.
  bool confirmed = false;
  std::uint64_t calls = 0;

  // The head is a tag over the number alone, so the host can judge it before it has the body; path
  // and text are protected by the seal of the body.
  struct Call {
    std::string number, head, body;
  };
  // Uses up a number even if the call is never sent, which lets tests leave gaps. The third call
  // has number "3", a head over "call 3" and a body sealed under 3.
  Call call(std::string_view path, std::string_view body) {
    // Raised before use, so numbers start at 1; the host refuses 0.
    const std::uint64_t n = ++calls;
    return {std::to_string(n), channel::tag_hex(keys.head, "call " + std::to_string(n)),
            channel::seal(keys.call, n, 0, {path, "\n", body})};
  }
  // Opens an answer under the number of the call it should belong to, and gives nothing if it was
  // sealed for another call or channel. The text is taken by value because opening overwrites it.
  std::optional<std::string> answer(const Call& c, std::string sealed) const {
    if (!channel::open_in_place(keys.answer, std::stoull(c.number), 0, sealed)) return std::nullopt;
    return sealed;
  }
};

// A page's exchange with `host` holding `ticket`, believing it reached the host at `address`.
Page exchange(PageChannels& host, const std::string& ticket = kTicket, const std::string& address = kAddress,
              const std::string& reached = kAddress, const std::string& page_id = kPage) {
  // A new key pair for each exchange, so two exchanges of one page share no keys.
  const auto mine = channel::ExchangeKey::fresh().value();
  const std::string pub = mine.public_hex();
  // Ties the page's public key to the ticket: the tag can be made only with the ticket and fits no
  // other key.
  const std::string tag = channel::tag_hex(channel::hello_key(key_of(ticket)), "hello " + pub);
  const auto answer = host.hello(pub, tag, reached, page_id);
  Page page;
  if (!answer) return page;
  const Value v = json::parse_value(*answer).value();
  const std::string run = json_member(v, "run")->s, id = json_member(v, "channel")->s;
  const std::string key = json_member(v, "key")->s, confirm = json_member(v, "confirm")->s;
  // Built from the address the page believes in, while the host was given `reached`. If the two
  // differ, so do the texts, and the confirmation below cannot match.
  const std::string text = channel::transcript(address, run, id, pub, key);
  page.channel = id;
  page.keys = channel::derive_keys(mine.shared_with(key).value(), key_of(ticket), text);
  page.confirmed = channel::tag_matches(page.keys.confirm, text, confirm);
  return page;
}

// Keeps the order the host expects, head first and body after. Only open takes the number, so a
// call refused at its head uses up nothing.
std::optional<OpenedCall> send(PageChannels& host, const Page& page, const Page::Call& c) {
  if (!host.head_is_good(page.channel, c.number, c.head)) return std::nullopt;
  return host.open(page.channel, c.number, c.body);
}

TEST(PageChannels, AHolderOfTheTicketGetsAChannelWhoseCallsAndAnswersOnlyItReads) {
  PageChannels host(kTicket, kRun);
  Page page = exchange(host);
  ASSERT_TRUE(page.confirmed);
  const auto c = page.call("/ipc/load_text", R"({"path":"/home/ann/a.korvel"})");
  EXPECT_EQ(c.body.find("ann"), std::string::npos);
  const auto opened = send(host, page, c);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->path, "/ipc/load_text");
  EXPECT_EQ(opened->body, R"({"path":"/home/ann/a.korvel"})");
  EXPECT_EQ(opened->channel, page.channel);
  EXPECT_EQ(opened->page, kPage);
  // The opened answer is one line of status and content type, then the body.
  EXPECT_EQ(page.answer(c, seal_answer(*opened, 500, "text/plain; charset=utf-8", "no such file")),
            "500 text/plain; charset=utf-8\nno such file");
  // an answer sealed for one call is no answer to another
  const auto next = page.call("/ipc/load_text", "{}");
  // Sealed under call 1 and opened as call 2, with the same keys: the number alone makes it fail.
  EXPECT_FALSE(page.answer(next, seal_answer(*opened, 200, "application/json", "null")).has_value());
}

TEST(PageChannels, EveryChannelAPageMakesIsThatPages_SoItsQuestionsFollowItFromOneChannelToTheNext) {
  PageChannels host(kTicket, kRun);
  const std::string other(32, '4');
  Page first = exchange(host), again = exchange(host), stranger = exchange(host, kTicket, kAddress, kAddress, other);
  ASSERT_NE(first.channel, again.channel);
  const auto on_first = send(host, first, first.call("/ipc-events", ""));
  const auto on_again = send(host, again, again.call("/ipc-dialog", R"({"id":1,"value":"yes"})"));
  const auto on_stranger = send(host, stranger, stranger.call("/ipc-dialog", R"({"id":1,"value":"yes"})"));
  ASSERT_TRUE(on_first && on_again && on_stranger);
  EXPECT_EQ(on_first->page, kPage);
  EXPECT_EQ(on_again->page, kPage);
  EXPECT_EQ(on_stranger->page, other);
  // each channel still seals for itself alone: the page's other channel does not open an answer of this one's
  EXPECT_EQ(on_again->number, 1u);
  // Both channels are at call 1, so the number fits and only the keys can cause the refusal.
  EXPECT_FALSE(first.answer(Page::Call{"1", "", ""}, seal_answer(*on_again, 200, "text/plain", "x")));
  EXPECT_TRUE(again.answer(Page::Call{"1", "", ""}, seal_answer(*on_again, 200, "text/plain", "x")));
}

TEST(PageChannels, AConfirmationHoldsOnlyForTheTicketAndTheAddressTheHostWasReachedAt) {
  PageChannels host(kTicket, kRun);
  EXPECT_TRUE(exchange(host).confirmed);
  // a relay holding an earlier address, forwarding the page's hello to this host at its own
  EXPECT_FALSE(exchange(host, kTicket, "127.8.9.11:41000").confirmed);
  // The port alone differs here, so the confirmation covers it as well as the host part.
  EXPECT_FALSE(exchange(host, kTicket, "127.8.9.10:41001").confirmed);
  // another run's host, with the same port and address but its own ticket
  PageChannels later(std::string(64, 'b'), std::string(64, '8'));
  // This hello is refused outright, as its tag was made with kTicket, so the page comes back empty
  // instead of holding a bad confirmation.
  EXPECT_FALSE(exchange(later).confirmed);
  EXPECT_EQ(later.size(), 0u) << "a hello without this run's ticket makes no channel";
}

TEST(PageChannels, RefusesAHelloWithoutTheTagOfItsOwnKey) {
  PageChannels host(kTicket, kRun);
  const std::string pub = channel::ExchangeKey::fresh().value().public_hex();
  const std::string other = channel::ExchangeKey::fresh().value().public_hex();
  const channel::Key hello = channel::hello_key(key_of(kTicket));
  const std::pair<const char*, std::string> tags[] = {
      {"no tag", ""},
      {"the tag of another key", channel::tag_hex(hello, "hello " + other)},
      {"the tag of another ticket", channel::tag_hex(channel::hello_key(key_of(std::string(64, 'c'))), "hello " + pub)},
      {"the ticket itself", kTicket},
  };
  for (const auto& [name, tag] : tags) {
    const auto answer = host.hello(pub, tag, kAddress, kPage);
    ASSERT_FALSE(answer.ok()) << name;
    // The same text for each wrong tag, so the reply does not tell which part was wrong.
    EXPECT_EQ(answer.error(), "missing or wrong token") << name;
  }
  // a key that is no point, even with its tag
  const std::string bad = pub.substr(0, 129) + (pub.back() == '0' ? "1" : "0");
  EXPECT_FALSE(host.hello(bad, channel::tag_hex(hello, "hello " + bad), kAddress, kPage).ok());
  // a hello naming no page, or naming it badly, even with its tag
  for (const std::string& page : {std::string(), std::string(31, '3'), std::string(32, 'C'), std::string(32, 'g')})
    EXPECT_FALSE(host.hello(pub, channel::tag_hex(hello, "hello " + pub), kAddress, page).ok()) << page;
  EXPECT_EQ(host.size(), 0u);
  // The same key is taken with its proper tag, which shows that the refusals above came from what
  // was changed and left nothing behind against the key.
  EXPECT_TRUE(host.hello(pub, channel::tag_hex(hello, "hello " + pub), kAddress, kPage).ok());
}

TEST(PageChannels, TakesEachCallOnce_InAnyOrderWithinItsWindow) {
  // The last limit is the window: the 8 numbers ending at the highest one taken.
  PageChannels host(kTicket, kRun, ChannelLimits{4, 4, 8});
  Page page = exchange(host);
  std::vector<Page::Call> calls;
  // calls[i] carries number i + 1, so calls[11] is call 12.
  for (int i = 0; i < 12; ++i) calls.push_back(page.call("/ipc/app_ready", "{}"));
  // 3 before 1 and 2; each once
  for (const int i : {2, 0, 1}) EXPECT_TRUE(send(host, page, calls[i]).has_value()) << i;
  for (const int i : {0, 1, 2}) EXPECT_FALSE(send(host, page, calls[i]).has_value()) << "again " << i;
  // 12 moves the window to 5..12: 4 is too old, 5 and 11 still come in
  EXPECT_TRUE(send(host, page, calls[11]).has_value());
  // Call 4 was never sent before, so it is refused for its age alone: 12 - 8 = 4 is the last
  // number outside the window.
  EXPECT_FALSE(send(host, page, calls[3]).has_value());
  EXPECT_TRUE(send(host, page, calls[4]).has_value());
  EXPECT_TRUE(send(host, page, calls[10]).has_value());
  EXPECT_FALSE(send(host, page, calls[10]).has_value());
}

TEST(PageChannels, ABodyThatDoesNotOpenTakesNoNumber) {
  PageChannels host(kTicket, kRun);
  Page page = exchange(host);
  const auto c = page.call("/ipc/app_ready", "{}");
  std::string broken = c.body;
  // One flipped bit is enough for the seal to fail, while the head, which does not cover the body,
  // stays good.
  broken[0] ^= 1;
  EXPECT_TRUE(host.head_is_good(page.channel, c.number, c.head));
  EXPECT_FALSE(host.open(page.channel, c.number, broken).has_value());
  EXPECT_FALSE(host.open(page.channel, c.number, "").has_value());
  // The number is taken only after the body has opened. Were it taken earlier, a damaged copy
  // arriving first would shut out the real call.
  EXPECT_TRUE(host.open(page.channel, c.number, c.body).has_value());
  EXPECT_FALSE(host.head_is_good(page.channel, c.number, c.head)) << "taken now";
}

TEST(PageChannels, JudgesAHeadByItsChannelNumberAndTag) {
  PageChannels host(kTicket, kRun);
  Page page = exchange(host);
  const auto c = page.call("/ipc/app_ready", "{}");
  EXPECT_TRUE(host.head_is_good(page.channel, c.number, c.head));
  // Supplies a genuine tag made with the right key but for number 2, to set beside number 1.
  const auto other = page.call("/ipc/app_ready", "{}");
  struct Case {
    const char* name;
    std::string channel, number, tag;
  };
  // Zero and the number past the limit come with correct tags, so only the number can be what
  // refuses them. "01" would be a second spelling of call 1.
  const Case cases[] = {
      {"another channel", std::string(32, '0'), c.number, c.head},
      {"the tag of another number", page.channel, c.number, other.head},
      {"no tag", page.channel, c.number, ""},
      {"a number with a leading zero", page.channel, "0" + c.number, c.head},
      {"number zero", page.channel, "0", channel::tag_hex(page.keys.head, "call 0")},
      {"a sign", page.channel, "+1", c.head},
      {"past what the page counts exactly", page.channel, "9007199254740992",
       channel::tag_hex(page.keys.head, "call 9007199254740992")},
      {"no number", page.channel, "", c.head},
  };
  for (const Case& k : cases) EXPECT_FALSE(host.head_is_good(k.channel, k.number, k.tag)) << k.name;
  // 2^53 - 1, the largest integer up to which a JavaScript number counts without gaps, is still
  // accepted.
  EXPECT_EQ(call_number("9007199254740991"), std::uint64_t(9007199254740991));
}

TEST(PageChannels, NewChannelsNeverPushOutOneInUse) {
  // Two channels in use and two waiting, each kind with its own limit; a channel leaves the
  // waiting ones when its first call opens.
  PageChannels host(kTicket, kRun, ChannelLimits{2, 2, 64});
  Page used = exchange(host);
  ASSERT_TRUE(send(host, used, used.call("/ipc/app_ready", "{}")).has_value());
  Page first_waiting = exchange(host);
  for (int i = 0; i < 5; ++i) exchange(host);
  EXPECT_TRUE(send(host, used, used.call("/ipc/app_ready", "{}")).has_value()) << "the page's channel stays";
  EXPECT_FALSE(send(host, first_waiting, first_waiting.call("/ipc/app_ready", "{}")).has_value())
      << "the oldest waiting channel went";
  // The one in use and the last two of the six that never sent a call.
  EXPECT_EQ(host.size(), 3u);
  // pages in use beyond the limit: the one unused longest goes
  Page second = exchange(host), third = exchange(host);
  ASSERT_TRUE(send(host, second, second.call("/ipc/app_ready", "{}")).has_value());
  // Makes second the one unused longest. Without this call it would be used, and the next step
  // would push out the wrong channel for the checks below.
  ASSERT_TRUE(send(host, used, used.call("/ipc/app_ready", "{}")).has_value());
  ASSERT_TRUE(send(host, third, third.call("/ipc/app_ready", "{}")).has_value());
  EXPECT_FALSE(send(host, second, second.call("/ipc/app_ready", "{}")).has_value());
  EXPECT_TRUE(send(host, used, used.call("/ipc/app_ready", "{}")).has_value());
}

TEST(PageChannels, OneCallSentTwiceAtOnceIsTakenOnce) {
  PageChannels host(kTicket, kRun);
  Page page = exchange(host);
  for (int round = 0; round < 20; ++round) {
    // A new number each round, so a round cannot fail for a number taken in an earlier one. The
    // large body makes opening slower, which gives the threads more time to overlap.
    const auto c = page.call("/ipc/save_text", std::string(1 << 16, 'x'));
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        // Goes straight to open, since that is where the number is taken and where the four
        // threads must be told apart.
        if (host.open(page.channel, c.number, c.body)) ++taken;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken.load(), 1) << "round " << round;
  }
}

TEST(PageChannels, SealsTheRecordsOfAStreamInOrder_TheFirstEmpty) {
  PageChannels host(kTicket, kRun);
  Page page = exchange(host);
  const auto c = page.call("/ipc-events", "");
  const auto opened = send(host, page, c);
  ASSERT_TRUE(opened.has_value());
  EventRecords records(*opened);
  const std::string texts[] = {"", R"({"event":"korvel-dialog","payload":{"id":1}})", R"({"event":"x","payload":2})"};
  for (std::uint32_t part = 0; part < 3; ++part) {
    const std::string record = records.next(texts[part]);
    ASSERT_EQ(record.substr(0, 6), "data: ");
    ASSERT_EQ(record.substr(record.size() - 2), "\n\n");
    // Drops the 6 characters of "data: " and the 2 line ends, 8 in all.
    const std::string b64 = record.substr(6, record.size() - 8);
    std::string sealed(b64.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(sealed.data()),
                                  reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    // EVP_DecodeBlock counts padding as zero bytes. For example, 16 bytes become 24 characters
    // ending in "==", which decode to 18, and taking off the 2 signs gives 16 again.
    sealed.resize(static_cast<std::size_t>(n) - std::count(b64.end() - 2, b64.end(), '='));
    // A copy, because a try at opening may overwrite its input and the real one still follows.
    std::string wrong_part = sealed;
    // The part is bound into the seal, so a record that is moved or skipped in the stream does not
    // open.
    EXPECT_FALSE(channel::open_in_place(page.keys.event, opened->number, part + 1, wrong_part));
    ASSERT_TRUE(channel::open_in_place(page.keys.event, opened->number, part, sealed)) << part;
    EXPECT_EQ(sealed, texts[part]);
  }
}

}  // namespace
}  // namespace korvel
