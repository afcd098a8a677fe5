// The channel's routes on a live server, met by a page worked out here with the host's cryptography: the hello, a
// sealed call handed to the host's handler by the path it names and answered sealed, failures sealed alike, a
// dialog's answer and an event stream taken from the asking channel, and nothing opened or answered for a call that
// does not open.
#include "channel_routes.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "json.h"
#include "loopback_dial.h"

namespace korvel {
namespace {

// Runs the channel routes over real loopback sockets. ChannelHost serves them on a thread of its
// own, exchange turns a hello into a Page with derived keys, and call seals with those keys and
// opens the answer. The tests then compare what came back with what the handlers wrote down in the
// host. Those notes are shared with the server's threads under the host's mu, so a test must not
// hold it while it waits for an answer: the handler needs it too.
const std::string kTicket(64, '7');

// The hex must decode, since value() is taken unchecked; the 64 digits of kTicket give the 32
// bytes asked for.
channel::Key key_of(std::string_view hex) {
  const auto raw = channel::bytes_of_hex(hex, 32).value();
  channel::Key key{};
  std::copy(raw.begin(), raw.end(), key.begin());
  return key;
}

using testing::dial;

// One request on a connection of its own, read until the server closes it.
struct Got {
  // Stays 0 when dialing, sending or reading the head fails, so a broken connection matches no
  // expected status.
  int status = 0;
  std::string head, body;
};
// "Connection: close" is what ends the read loop: the server closes after its answer, and recv
// then returns 0.
Got request(int port, const std::string& method, const std::string& path, const std::string& headers = "",
            const std::string& body = "") {
  Got g;
  const int fd = dial(port);
  if (fd < 0) return g;
  const std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // MSG_NOSIGNAL makes a closed peer an error return here instead of a SIGPIPE that would end the
  // test process. A partial send counts as failure.
  if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) return g;
  std::string all;
  char buf[65536];
  // Appended by length, not as a C string, because a sealed body may hold zero bytes.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) all.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  const std::size_t end = all.find("\r\n\r\n");
  if (all.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return g;
  // "HTTP/1.1 " is nine characters, so the digits start at index 9: "HTTP/1.1 403 ..." gives 403.
  g.status = std::atoi(all.c_str() + 9);
  g.head = all.substr(0, end);
  g.body = all.substr(end + 4);
  return g;
}

// A server with the channel's routes and handlers that say what they were given.
struct ChannelHost {
  httplib::Server server;
  PageChannels channels{kTicket, std::string(64, 'e')};
  int port = 0;
  std::mutex mu;
  std::vector<std::string> seen;  // "name|args|page" of each command, "dialog|body|page" of each answer
  std::vector<std::string> to_tell;
  std::string ended;
  std::thread thread;

  ChannelHost() {
    ChannelTargets targets;
    // The command is written down before the answer is chosen, so a failing one shows in seen as
    // well.
    targets.command = [this](std::string name, std::string args, std::string page) {
      std::lock_guard lock(mu);
      seen.push_back(name + "|" + args + "|" + page);
      if (name == "fail") return RoutedAnswer::text(500, "permission denied (os error 13)");
      return RoutedAnswer::text(200, "\"done " + args + "\"", "application/json");
    };
    targets.dialog = [this](std::string body, std::string page) {
      std::lock_guard lock(mu);
      seen.push_back("dialog|" + body + "|" + page);
      return RoutedAnswer::text(200, "null", "application/json");
    };
    targets.events = [this](std::string page) {
      EventFeed feed;
      // Sleeps before taking the lock, so a test can fill to_tell meanwhile. Clearing it hands
      // each event out once; with nothing to tell, out stays as it was.
      feed.next = [this](std::vector<std::string>& out) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(mu);
        out.insert(out.end(), to_tell.begin(), to_tell.end());
        to_tell.clear();
      };
      // The page is captured by value, because the parameter it comes from is gone by the time the
      // stream ends.
      feed.end = [this, page] {
        std::lock_guard lock(mu);
        ended = page;
      };
      return feed;
    };
    // The host name is put together when a request asks for it: port is still 0 at this point and
    // is set by the bind below. It has to equal the name exchange puts into its transcript, or the
    // confirm tag would not match.
    serve_channel(
        server, channels, [this](const httplib::Request&) { return "127.0.0.1:" + std::to_string(port); },
        std::move(targets));
    // Bound before the thread starts, so the port is known once the constructor returns.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  // stop() makes listen_after_bind return, and the join keeps the server's members alive until its
  // thread is done.
  ~ChannelHost() {
    server.stop();
    thread.join();
  }
};

struct Page {
  std::string channel;
  channel::Keys keys{};
  std::uint64_t calls = 0;
};

const std::string kPage(32, 'f');

// Returns a Page with an empty channel when the hello is refused, so a caller can test for that
// before it makes calls.
Page exchange(ChannelHost& host, const std::string& page_id = kPage) {
  const auto mine = channel::ExchangeKey::fresh().value();
  const std::string pub = mine.public_hex();
  const std::string tag = channel::tag_hex(channel::hello_key(key_of(kTicket)), "hello " + pub);
  const Got got = request(host.port, "GET", "/ipc-hello?key=" + pub + "&tag=" + tag + "&page=" + page_id);
  Page page;
  if (got.status != 200) return page;
  EXPECT_NE(got.head.find("Cache-Control: no-store"), std::string::npos);
  const Value v = json::parse_value(got.body).value();
  const std::string run = json_member(v, "run")->s, key = json_member(v, "key")->s;
  page.channel = json_member(v, "channel")->s;
  // Both sides must build this text from the same parts in the same order: host, run, channel, the
  // page's public key, then the host's. The keys depend on it, and the confirm tag checked below
  // shows that the host reached the same ones.
  const std::string text = channel::transcript("127.0.0.1:" + std::to_string(host.port), run, page.channel, pub, key);
  page.keys = channel::derive_keys(mine.shared_with(key).value(), key_of(kTicket), text);
  EXPECT_TRUE(channel::tag_matches(page.keys.confirm, text, json_member(v, "confirm")->s));
  return page;
}

struct Answer {
  int status = 0;      // as the wire says
  std::string opened;  // the sealed answer opened, or empty
  std::string plain;   // the body as it came
};

// A number of 0 takes the page's next one, starting at 1. A number given outright leaves the
// counter alone, which lets a test use the same one twice.
Answer call(ChannelHost& host, Page& page, std::string_view path, std::string_view body, std::uint64_t number = 0,
            bool spoil = false) {
  const std::uint64_t n = number ? number : ++page.calls;
  // The path travels inside the seal, ahead of the body: "/ipc/fail" with "{}" is sealed as
  // "/ipc/fail\n{}".
  std::string sealed = channel::seal(page.keys.call, n, 0, {path, "\n", body});
  // One flipped bit keeps the length and the headers right, so only the opening can fail.
  if (spoil) sealed[0] ^= 1;
  const Got got =
      request(host.port, "POST", "/ipc-call",
              "X-Korvel-Channel: " + page.channel + "\r\nX-Korvel-Call: " + std::to_string(n) + "\r\n", sealed);
  Answer a;
  a.status = got.status;
  a.plain = got.body;
  // Opened on a copy, because open_in_place changes its argument and plain must keep the body as
  // it came.
  std::string opened = got.body;
  if (channel::open_in_place(page.keys.answer, n, 0, opened)) a.opened = opened;
  return a;
}

TEST(ChannelRoutes, HandACallToItsHandlerByPathAndSealWhatItAnswers_SuccessAndFailureAlike) {
  ChannelHost host;
  Page page = exchange(host);
  ASSERT_FALSE(page.channel.empty());
  const Answer done = call(host, page, "/ipc/load_text", R"({"path":"/home/ann/a.korvel"})");
  EXPECT_EQ(done.status, 200);
  // An opened answer carries the real status and content type on its first line, then the body;
  // the status on the wire is only that of the transport.
  EXPECT_EQ(done.opened, "200 application/json\n\"done {\"path\":\"/home/ann/a.korvel\"}\"");
  EXPECT_EQ(done.plain.find("ann"), std::string::npos);
  const Answer failed = call(host, page, "/ipc/fail", "{}");
  EXPECT_EQ(failed.status, 200) << "a failure travels sealed like a success";
  EXPECT_EQ(failed.opened, "500 text/plain; charset=utf-8\npermission denied (os error 13)");
  const Answer nowhere = call(host, page, "/somewhere", "{}");
  EXPECT_EQ(nowhere.opened, "404 text/plain; charset=utf-8\nnot found");
  const Answer dialog = call(host, page, "/ipc-dialog", R"({"id":3,"value":"yes"})");
  EXPECT_EQ(dialog.opened, "200 application/json\nnull");
  std::lock_guard lock(host.mu);
  // Three entries for four calls: the unknown path reached no handler.
  EXPECT_EQ(host.seen, (std::vector<std::string>{"load_text|{\"path\":\"/home/ann/a.korvel\"}|" + kPage,
                                                 "fail|{}|" + kPage, "dialog|{\"id\":3,\"value\":\"yes\"}|" + kPage}));
}

TEST(ChannelRoutes, HandEveryCallToThePageItsHelloNamed_OnEachChannelThePageMakes) {
  ChannelHost host;
  const std::string another(32, '1');
  Page first = exchange(host), next = exchange(host), other = exchange(host, another);
  ASSERT_NE(first.channel, next.channel);
  EXPECT_EQ(call(host, first, "/ipc/app_ready", "{}").status, 200);
  EXPECT_EQ(call(host, next, "/ipc-dialog", R"({"id":1,"value":"yes"})").status, 200);
  EXPECT_EQ(call(host, other, "/ipc-dialog", R"({"id":1,"value":"no"})").status, 200);
  // a hello that names no page, or names it badly, makes no channel
  const std::string pub = channel::ExchangeKey::fresh().value().public_hex();
  const std::string tag = channel::tag_hex(channel::hello_key(key_of(kTicket)), "hello " + pub);
  // The key and tag are valid in all three cases (no page, 31 digits, capital digits), so the
  // page's name alone causes the refusal.
  for (const std::string& page : {std::string(), "&page=" + std::string(31, 'f'), "&page=" + std::string(32, 'F')}) {
    const Got refused = request(host.port, "GET", "/ipc-hello?key=" + pub + "&tag=" + tag + page);
    EXPECT_EQ(refused.status, 400) << page;
    EXPECT_EQ(refused.body, "bad request: a hello names its page by 32 hex digits") << page;
  }
  // Three accepted hellos made three channels, two of them for the same page; the refused ones
  // added none.
  EXPECT_EQ(host.channels.size(), 3u);
  std::lock_guard lock(host.mu);
  EXPECT_EQ(host.seen,
            (std::vector<std::string>{"app_ready|{}|" + kPage, "dialog|{\"id\":1,\"value\":\"yes\"}|" + kPage,
                                      "dialog|{\"id\":1,\"value\":\"no\"}|" + another}));
}

TEST(ChannelRoutes, RunNothingForACallThatDoesNotOpen_AndAnswerItUnsealed) {
  ChannelHost host;
  Page page = exchange(host);
  const Answer spoiled = call(host, page, "/ipc/load_text", "{}", 1, true);
  EXPECT_EQ(spoiled.status, 403);
  EXPECT_EQ(spoiled.plain, "the call does not open");
  EXPECT_EQ(spoiled.opened, "");
  // its number is still free, and taken once
  EXPECT_EQ(call(host, page, "/ipc/load_text", "{}", 1).status, 200);
  // The same number again is refused although the call is sealed correctly, so a recorded call
  // cannot run twice.
  EXPECT_EQ(call(host, page, "/ipc/load_text", "{}", 1).status, 403);
  Page stranger;
  stranger.channel = std::string(32, '0');
  EXPECT_EQ(call(host, stranger, "/ipc/load_text", "{}").status, 403);
  std::lock_guard lock(host.mu);
  // Of the four calls, only the one that opened under a free number reached the handler.
  EXPECT_EQ(host.seen.size(), 1u);
}

TEST(ChannelRoutes, RefuseAHelloWithoutTheTicketsTag) {
  ChannelHost host;
  const std::string pub = channel::ExchangeKey::fresh().value().public_hex();
  // The tag has the right length and digits, so it is refused for its value and not its form.
  EXPECT_EQ(
      request(host.port, "GET", "/ipc-hello?key=" + pub + "&tag=" + std::string(64, '0') + "&page=" + kPage).status,
      403);
  EXPECT_EQ(host.channels.size(), 0u);
}

// The records of a stream as they come on a socket: each opened in order under the page's event key.
struct RecordReader {
  int fd;
  const Page& page;
  std::uint64_t number;
  std::string got;
  std::uint32_t part = 0;

  // Returns fewer than want after ten seconds or when the connection ends. Bytes beyond the last
  // record taken stay in got for the next call.
  std::vector<std::string> next(std::size_t want) {
    std::vector<std::string> out;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.size() < want && std::chrono::steady_clock::now() < give_up) {
      for (std::size_t at; out.size() < want && (at = got.find("data: ")) != std::string::npos;) {
        const std::size_t end = got.find("\n\n", at);
        // The record is not complete yet; it stays in got until more bytes arrive.
        if (end == std::string::npos) break;
        const std::string b64 = got.substr(at + 6, end - at - 6);
        got.erase(0, end + 2);
        std::string sealed(b64.size(), '\0');
        const int size =
            EVP_DecodeBlock(reinterpret_cast<unsigned char*>(sealed.data()),
                            reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
        // EVP_DecodeBlock counts padding as decoded bytes, so each "=" is taken off: 24 characters
        // ending in "==" decode to 18, of which 16 are real.
        sealed.resize(static_cast<std::size_t>(size) - std::count(b64.end() - 2, b64.end(), '='));
        // A record that fails to open still takes a place in the result, so the comparison shows
        // which one it was.
        out.push_back(channel::open_in_place(page.keys.event, number, part++, sealed) ? sealed : "(did not open)");
      }
      if (out.size() == want) break;
      pollfd p{fd, POLLIN, 0};
      // The short wait brings the loop back to its deadline even when the socket stays silent.
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
};

TEST(ChannelRoutes, StreamTheAskingPagesEventsSealed_TheFirstRecordEmpty) {
  ChannelHost host;
  Page page = exchange(host);
  const std::uint64_t n = ++page.calls;
  const std::string sealed = channel::seal(page.keys.call, n, 0, {"/ipc-events\n"});
  const int fd = dial(host.port);
  ASSERT_GE(fd, 0);
  // Sent by hand, as request() reads until the server closes and this stream stays open.
  const std::string request = "POST /ipc-call HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Korvel-Channel: " + page.channel +
                              "\r\nX-Korvel-Call: " + std::to_string(n) +
                              "\r\nContent-Length: " + std::to_string(sealed.size()) + "\r\n\r\n" + sealed;
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  RecordReader records{fd, page, n, {}};
  // Read before any event is queued, so the stream is known to be running when to_tell is filled.
  EXPECT_EQ(records.next(1), (std::vector<std::string>{""}));
  {
    std::lock_guard lock(host.mu);
    host.to_tell = {R"({"event":"korvel-dialog","payload":{"id":1}})", R"({"event":"x","payload":2})"};
  }
  EXPECT_EQ(records.next(2), (std::vector<std::string>{R"({"event":"korvel-dialog","payload":{"id":1}})",
                                                       R"({"event":"x","payload":2})"}));
  ::close(fd);
  // Waits up to 200 times 20 ms, about four seconds, for the server to notice the closed socket.
  // The lock is released before each sleep, since feed.end needs it to set ended.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(host.mu);
      if (!host.ended.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::lock_guard lock(host.mu);
  EXPECT_EQ(host.ended, kPage) << "the page's stream ends with its connection";
}

}  // namespace
}  // namespace korvel
