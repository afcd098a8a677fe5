// The loopback host's connections against hostile local clients: heads read strictly and judged before
// any body byte, bodies read without a thread and within their deadline and size, a crowd that cannot
// lock the page out, and answers that carry each header once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <latch>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "json.h"
#include "loopback_dial.h"
#include "loopback_guard.h"
#include "loopback_server.h"
#include "shared_answer.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

// Generous bounds that only a hang passes: the machine may be loaded.
constexpr auto kHang = 10s;
const std::string kToken(64, 'a');

// A page's channel with a run of the host: its id and keys, made by the exchange as the page makes it.
struct PageSide {
  std::string id;
  channel::Keys keys{};
  std::string head(std::uint64_t n) const {
    return "X-Korvel-Channel: " + id + "\r\nX-Korvel-Call: " + std::to_string(n) +
           "\r\nX-Korvel-Head: " + channel::tag_hex(keys.head, "call " + std::to_string(n)) + "\r\n";
  }
};

channel::Key key_of(const std::string& hex) {
  const auto raw = channel::bytes_of_hex(hex, 32).value();
  channel::Key key{};
  std::copy(raw.begin(), raw.end(), key.begin());
  return key;
}

// The query of a hello to a host holding `ticket`, with a fresh key and its tag, naming its page as `page` does.
std::string hello_query(const std::string& ticket, const std::string& page = "&page=" + std::string(32, 'c')) {
  const std::string pub = channel::ExchangeKey::fresh().value().public_hex();
  return "key=" + pub + "&tag=" + channel::tag_hex(channel::hello_key(key_of(ticket)), "hello " + pub) + page;
}

PageSide page_exchange(PageChannels& host, const std::string& ticket) {
  const auto mine = channel::ExchangeKey::fresh().value();
  const std::string pub = mine.public_hex();
  const auto answer = host.hello(pub, channel::tag_hex(channel::hello_key(key_of(ticket)), "hello " + pub),
                                 "127.0.0.1:8000", std::string(32, 'c'));
  const Value v = json::parse_value(answer.value()).value();
  PageSide page;
  page.id = json_member(v, "channel")->s;
  const std::string key = json_member(v, "key")->s;
  const std::string text = channel::transcript("127.0.0.1:8000", json_member(v, "run")->s, page.id, pub, key);
  page.keys = channel::derive_keys(mine.shared_with(key).value(), key_of(ticket), text);
  return page;
}

// This run's channels, one page's channel with it, and one made with an earlier run (another ticket).
PageChannels& channels() {
  static PageChannels* c = new PageChannels(kToken, std::string(64, '9'));
  return *c;
}
const PageSide& page() {
  static const PageSide p = page_exchange(channels(), kToken);
  return p;
}
const PageSide& earlier_page() {
  static PageChannels* earlier = new PageChannels(std::string(64, 'b'), std::string(64, '8'));
  static const PageSide p = page_exchange(*earlier, std::string(64, 'b'));
  return p;
}

using testing::dial;

void put(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

struct Reply {
  std::string bytes;
  bool closed = false;  // the server closed the connection
};

// The length of the first answer in `bytes`, head and body, once its head is in.
std::optional<std::size_t> answer_length(std::string_view bytes) {
  const std::size_t end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view head = bytes.substr(0, end);
  const std::size_t length_at = head.find("Content-Length: ");
  const std::size_t length =
      length_at == std::string_view::npos ? 0 : std::stoul(std::string(head.substr(length_at + 16)));
  return end + 4 + length;
}

// Reads until the server closes, `until` appears (with the whole answer it is in), or `wait` passes.
// No byte is scanned or copied again after each read: a reader doing so falls behind a large answer on a
// busy machine, and the host gives up on a client that does not read.
Reply collect(int fd, std::chrono::milliseconds wait = kHang, std::string_view until = {}) {
  Reply r;
  char buf[65536];
  const auto give_up = std::chrono::steady_clock::now() + wait;
  std::size_t unsearched = 0;             // where `until` may still begin
  std::size_t start = std::string::npos;  // where the answer holding `until` begins
  std::optional<std::size_t> end;         // where that answer ends, once its head is in
  for (;;) {
    if (!until.empty()) {
      if (start == std::string::npos) {
        const std::size_t at = r.bytes.find(until, unsearched);
        if (at != std::string::npos) start = r.bytes.rfind("HTTP/1.1 ", at);
        unsearched = r.bytes.size() < until.size() ? 0 : r.bytes.size() - until.size() + 1;
      }
      if (start != std::string::npos && !end) {
        if (const auto length = answer_length(std::string_view(r.bytes).substr(start))) end = start + *length;
      }
      if (end && r.bytes.size() >= *end) return r;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left <= 0ms) return r;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return r;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      r.closed = true;
      return r;
    }
    r.bytes.append(buf, static_cast<std::size_t>(n));
  }
}

// One complete answer to a request sent on a fresh connection, or what came before the close.
std::string ask(int port, const std::string& request) {
  const int fd = dial(port);
  if (fd < 0) return "could not connect";
  put(fd, request);
  Reply r = collect(fd, kHang, "HTTP/1.1 ");
  ::close(fd);
  return r.bytes;
}

int status_of(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string body_of(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// A host on a free port with the given limits and the page's rules: POST /ipc/echo answers the body's
// length and how many times it ran, POST /ipc/fail answers a command's rejection, GET / a small page.
// Servers live as long as the test program: serving never returns.
struct TestHost {
  LoopbackServer* server;
  int port;
  std::atomic<int>* echoed;

  explicit TestHost(ConnectionLimits limits) : server(new LoopbackServer(limits)), echoed(new std::atomic<int>(0)) {
    port = server->bind_loopback("127.0.0.1", 0);
    server->set_head_check(
        [guard = LoopbackGuard{port, kToken, nullptr, {"127.0.0.1"}}](const RequestHead& h) { return guard.judge(h); });
    server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.status < 500) res.set_header("Connection", "close");
    });
    auto* count = echoed;
    server->Post(
        "/ipc/echo", [count](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
          std::string body;
          read([&](const char* data, std::size_t size) {
            body.append(data, size);
            return true;
          });
          res.set_content(std::to_string(body.size()) + " " + body.substr(0, 16) + " " + std::to_string(++*count),
                          "text/plain");
        });
    server->Post("/ipc/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("no such file", "text/plain");
    });
    server->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("page", "text/html"); });
    std::thread([s = server] { s->serve_forever(); }).detach();
  }

  std::string head(std::string_view method, std::string_view path, std::string_view extra = {}) const {
    return std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nX-Korvel-Token: " + kToken + "\r\n" + std::string(extra);
  }
  std::string echo(std::string_view body, std::string_view extra = {}) const {
    return head("POST", "/ipc/echo", extra) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
  }
};

ConnectionLimits small_limits() {
  ConnectionLimits l;
  l.threads = 2;
  l.public_threads = 1;
  return l;
}

// Before, binding raised the descriptor limit to what the connections need and lowered it there when it
// was larger, for the whole process and the kernel worker it starts.
TEST(LoopbackServer, BindingNeverLowersTheDescriptorLimit) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  ConnectionLimits limits;
  limits.total = 64;  // needs 64 + 1024 descriptors
  rlimit large = before;
  large.rlim_cur = 4000;
  if (before.rlim_max < large.rlim_cur) GTEST_SKIP() << "the hard limit is below 4000";
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &large), 0);
  LoopbackServer server(limits);
  EXPECT_GT(server.bind_loopback("127.0.0.1", 0), 0);
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, 4000u);
  // A smaller one is raised to what the connections need.
  large.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &large), 0);
  LoopbackServer raising(limits);
  EXPECT_GT(raising.bind_loopback("127.0.0.1", 0), 0);
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, std::min<rlim_t>(before.rlim_max, 64 + 1024));
  ::setrlimit(RLIMIT_NOFILE, &before);
}

// ---- Heads, judged from their bytes alone ----

struct HeadCase {
  const char* name;
  std::string head;
  int status;  // 0: goes on; else the refusal's status
};

class Heads : public ::testing::TestWithParam<HeadCase> {};

TEST_P(Heads, AreJudgedBeforeAnyBody) {
  const HeadCase& c = GetParam();
  const std::string text = c.head + "\r\n";
  auto head = read_request_head(text, 100);
  int status = 0;
  if (!head) {
    status = 400;
  } else {
    status = LoopbackGuard{8000, kToken, &channels(), {"127.0.0.1", "127.9.8.7"}}.judge(*head).status;
  }
  EXPECT_EQ(status, c.status) << c.name << ": " << (head ? "" : head.error());
}

const std::string kHost = "Host: 127.0.0.1:8000\r\n";
const std::string kGood = kHost + "X-Korvel-Token: " + kToken + "\r\n";
const std::string kCall = "POST /ipc-call HTTP/1.1\r\n" + kHost;

INSTANTIATE_TEST_SUITE_P(
    LoopbackServer, Heads,
    ::testing::Values(
        HeadCase{"a command with the token", "POST /ipc/load_text HTTP/1.1\r\n" + kGood, 0},
        HeadCase{"the page's events", "GET /ipc-events HTTP/1.1\r\n" + kGood, 0},
        HeadCase{"a file of the page", "GET /index.html HTTP/1.1\r\n" + kHost, 0},
        HeadCase{"a call on this run's channel", kCall + page().head(1), 0},
        HeadCase{"a ticketed hello", "GET /ipc-hello?" + hello_query(kToken) + " HTTP/1.1\r\n" + kHost, 0},
        HeadCase{"a hello without its tag", "GET /ipc-hello?key=04" + std::string(128, '1') + " HTTP/1.1\r\n" + kHost,
                 403},
        HeadCase{"a hello tagged with an earlier run's ticket",
                 "GET /ipc-hello?" + hello_query(std::string(64, 'b')) + " HTTP/1.1\r\n" + kHost, 403},
        HeadCase{"a hello with its key twice",
                 "GET /ipc-hello?" + hello_query(kToken) + "&key=04" + std::string(128, '1') + " HTTP/1.1\r\n" + kHost,
                 403},
        HeadCase{"a hello naming no page", "GET /ipc-hello?" + hello_query(kToken, "") + " HTTP/1.1\r\n" + kHost, 400},
        HeadCase{"a hello naming two pages",
                 "GET /ipc-hello?" + hello_query(kToken) + "&page=" + std::string(32, 'd') + " HTTP/1.1\r\n" + kHost,
                 400},
        HeadCase{"a hello naming its page in capitals",
                 "GET /ipc-hello?" + hello_query(kToken, "&page=" + std::string(32, 'C')) + " HTTP/1.1\r\n" + kHost,
                 400},
        HeadCase{"a hello by POST", "POST /ipc-hello?" + hello_query(kToken) + " HTTP/1.1\r\n" + kHost, 405},
        HeadCase{"a hello with a body",
                 "GET /ipc-hello?" + hello_query(kToken) + " HTTP/1.1\r\n" + kHost + "Content-Length: 5\r\n", 400},
        HeadCase{"a call on an earlier run's channel", kCall + earlier_page().head(1), 403},
        HeadCase{"a call with the head tag of another number",
                 kCall + "X-Korvel-Channel: " + page().id +
                     "\r\nX-Korvel-Call: 2\r\nX-Korvel-Head: " + channel::tag_hex(page().keys.head, "call 3") + "\r\n",
                 403},
        HeadCase{"a call without its head tag", kCall + "X-Korvel-Channel: " + page().id + "\r\nX-Korvel-Call: 1\r\n",
                 403},
        HeadCase{"a call with the ticket as its head tag",
                 kCall + "X-Korvel-Channel: " + page().id + "\r\nX-Korvel-Call: 1\r\nX-Korvel-Head: " + kToken + "\r\n",
                 403},
        HeadCase{"a call with the ticket alone", kCall + "X-Korvel-Token: " + kToken + "\r\n", 403},
        HeadCase{"a call by GET", "GET /ipc-call HTTP/1.1\r\n" + kHost + page().head(1), 405},
        HeadCase{"a call naming its channel twice",
                 kCall + page().head(1) + "X-Korvel-Channel: " + earlier_page().id + "\r\n", 400},
        HeadCase{"a call naming two numbers", kCall + page().head(1) + "X-Korvel-Call: 2\r\n", 400},
        HeadCase{"the old proof, now no route", "GET /ipc-proof?challenge=ab HTTP/1.1\r\n" + kHost, 0},
        HeadCase{"an earlier run's ticket as the token",
                 "POST /ipc/load_text HTTP/1.1\r\n" + kHost + "X-Korvel-Token: " + std::string(64, 'b') + "\r\n", 403},
        HeadCase{"a channel's head on the plain bridge", "POST /ipc/load_text HTTP/1.1\r\n" + kHost + page().head(1),
                 403},
        HeadCase{"a command through localhost, which may be another program on ::1",
                 "POST /ipc/load_text HTTP/1.1\r\nHost: localhost:8000\r\nX-Korvel-Token: " + kToken + "\r\n", 403},
        HeadCase{"a file of the page through localhost", "GET /index.html HTTP/1.1\r\nHost: localhost:8000\r\n", 403},
        HeadCase{"a localhost Origin", "POST /ipc/load_text HTTP/1.1\r\n" + kGood + "Origin: http://localhost:8000\r\n",
                 403},
        HeadCase{
            "a call at an earlier run's address the host serves",
            "POST /ipc-call HTTP/1.1\r\nHost: 127.9.8.7:8000\r\nOrigin: http://127.9.8.7:8000\r\n" + page().head(1), 0},
        HeadCase{"a file of the page at an earlier run's address", "GET / HTTP/1.1\r\nHost: 127.9.8.7:8000\r\n", 0},
        HeadCase{"a loopback address the host does not serve", "GET / HTTP/1.1\r\nHost: 127.9.8.6:8000\r\n", 403},
        HeadCase{"a served address on another port", "GET / HTTP/1.1\r\nHost: 127.9.8.7:8001\r\n", 403},
        HeadCase{"a served address without its port", "GET / HTTP/1.1\r\nHost: 127.9.8.7\r\n", 403},
        HeadCase{"a page of one served address calling another",
                 "POST /ipc/load_text HTTP/1.1\r\n" + kGood + "Origin: http://127.9.8.7:8000\r\n", 403},
        HeadCase{"a Referer from another served address",
                 "GET / HTTP/1.1\r\n" + kHost + "Referer: http://127.9.8.7:8000/index.html\r\n", 403},
        HeadCase{"the token followed by a NUL and junk",
                 "POST /ipc/load_text HTTP/1.1\r\n" + kHost + "X-Korvel-Token: " + kToken + std::string(1, '\0') +
                     "junk\r\n",
                 400},
        HeadCase{"the token followed by junk",
                 "POST /ipc/load_text HTTP/1.1\r\n" + kHost + "X-Korvel-Token: " + kToken + "junk\r\n", 403},
        HeadCase{"the token cut short",
                 "POST /ipc/load_text HTTP/1.1\r\n" + kHost + "X-Korvel-Token: " + kToken.substr(1) + "\r\n", 403},
        HeadCase{"no token", "POST /ipc/load_text HTTP/1.1\r\n" + kHost, 403},
        HeadCase{"the token twice", "POST /ipc/load_text HTTP/1.1\r\n" + kGood + "X-Korvel-Token: x\r\n", 400},
        HeadCase{"a command spelled with an escape and no token", "POST /%69pc/load_text HTTP/1.1\r\n" + kHost, 403},
        HeadCase{"two Origin headers, ours first",
                 "POST /ipc/load_text HTTP/1.1\r\n" + kGood +
                     "Origin: http://127.0.0.1:8000\r\nOrigin: http://evil.example\r\n",
                 400},
        HeadCase{"two Host headers, ours first",
                 "POST /ipc/load_text HTTP/1.1\r\n" + kGood + "Host: evil.example:8000\r\n", 400},
        HeadCase{"a foreign Origin", "POST /ipc/load_text HTTP/1.1\r\n" + kGood + "Origin: http://evil.example\r\n",
                 403},
        HeadCase{"a foreign Referer", "GET / HTTP/1.1\r\n" + kHost + "Referer: http://evil.example/x\r\n", 403},
        HeadCase{"a foreign Host", "GET / HTTP/1.1\r\nHost: evil.example:8000\r\n", 403},
        HeadCase{"a body to a path outside the command bridge",
                 "POST /index.html HTTP/1.1\r\n" + kHost + "Content-Length: 100\r\n", 405},
        HeadCase{"a GET with a body outside the command bridge",
                 "GET / HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n", 400},
        HeadCase{"a command by GET", "GET /ipc/load_text HTTP/1.1\r\n" + kGood, 405},
        HeadCase{"chunked beside a Content-Length",
                 "POST /ipc/load_text HTTP/1.1\r\n" + kGood + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
                 400},
        HeadCase{
            "chunked twice",
            "POST /ipc/load_text HTTP/1.1\r\n" + kGood + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
            400},
        HeadCase{"a target that is not a path", "GET http://evil.example/ HTTP/1.1\r\n" + kHost, 400},
        HeadCase{"a broken escape", "GET /a%2 HTTP/1.1\r\n" + kHost, 400},
        HeadCase{"an escaped control character", "GET /a%0d%0aX:y HTTP/1.1\r\n" + kHost, 400}),
    [](const auto& info) {
      std::string n;
      for (const char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// A host that made no channels takes no call and no hello, not even one its ticket tagged.
TEST(LoopbackServer, AHostWithoutChannelsTakesNoCallOrHello) {
  for (const std::string& text :
       {kCall + page().head(1) + "\r\n", "GET /ipc-hello?" + hello_query(kToken) + " HTTP/1.1\r\n" + kHost + "\r\n"}) {
    auto head = read_request_head(text, 100);
    ASSERT_TRUE(head) << head.error();
    const LoopbackGuard without_channels{8000, kToken, nullptr, {"127.0.0.1"}};
    EXPECT_EQ(without_channels.judge(*head).status, 403) << text;
  }
}

// ---- A live host ----

// Before, the limit counted connections per client address, and every local client (the page included)
// comes from 127.0.0.1: a crowd of idle connections left the page's call no room at all.
TEST(LoopbackServer, AConnectionAtTheLimitClosesTheOldestWaitingOneAndIsServed) {
  ConnectionLimits limits = small_limits();
  limits.total = 8;
  // Only the limit closes an idle connection here, however long a busy machine takes over the test.
  limits.first_byte_wait = std::chrono::minutes(10);
  TestHost host(limits);
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(dial(host.port));
    ASSERT_GE(idle.back(), 0);
    std::this_thread::sleep_for(5ms);  // an order of arrival
  }
  const std::string answer = ask(host.port, host.echo("hello"));
  EXPECT_EQ(status_of(answer), 200) << answer;
  EXPECT_EQ(body_of(answer).substr(0, 7), "5 hello");
  EXPECT_TRUE(collect(idle[0], kHang).closed) << "the oldest idle connection was kept";
  // The others stay open until their own wait is over.
  for (std::size_t i = 2; i < idle.size(); ++i) EXPECT_FALSE(collect(idle[i], 50ms).closed) << i;
  for (int fd : idle) ::close(fd);
}

// Before, connections of clients without the ticket were limited only by the total, which a crowd filled.
TEST(LoopbackServer, ConnectionsNobodyKnowsAreLimitedAndTheOldestOfThemGoFirst) {
  ConnectionLimits limits = small_limits();
  limits.total = 64;
  limits.unknown = 4;
  limits.first_byte_wait = std::chrono::minutes(10);
  TestHost host(limits);
  std::vector<int> idle;
  for (int i = 0; i < 6; ++i) {
    idle.push_back(dial(host.port));
    ASSERT_GE(idle.back(), 0);
    std::this_thread::sleep_for(20ms);  // an order of arrival
  }
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(collect(idle[i], kHang).closed) << i;
  for (std::size_t i = 2; i < idle.size(); ++i) EXPECT_FALSE(collect(idle[i], 50ms).closed) << i;
  // a silent connection with room to spare stays: it may be a ticket holder building a large request
  EXPECT_FALSE(collect(idle[5], 1500ms).closed);
  for (int fd : idle) ::close(fd);
}

// Before, the same crowd closed a ticket holder's connections as soon as they waited for their next request, and
// 3 of 7 ticketed saves beside 500 idle and 64 trickling connections were cut.
TEST(LoopbackServer, ATicketHoldersRequestIsNeverClosedToMakeRoom_AndItsConnectionGoesLast) {
  ConnectionLimits limits = small_limits();
  limits.total = 8;
  // only the limits close a connection here, however long a busy machine takes over the test
  limits.first_byte_wait = std::chrono::minutes(10);
  limits.keep_alive_wait = std::chrono::minutes(10);
  TestHost host(limits);
  // a ticket holder's connection between its requests
  const int holder = dial(host.port);
  put(holder, host.echo("first"));
  ASSERT_EQ(status_of(collect(holder, kHang, "HTTP/1.1 ").bytes), 200);
  // and another in the middle of its body
  const int saving = dial(host.port);
  const std::string body(4096, 's');
  put(saving, host.head("POST", "/ipc/echo") + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                  body.substr(0, 100));
  std::this_thread::sleep_for(100ms);
  // a crowd of connections nobody knows, twice what the host holds
  std::vector<int> crowd;
  for (int i = 0; i < 16; ++i) {
    crowd.push_back(dial(host.port));
    std::this_thread::sleep_for(10ms);
  }
  put(saving, body.substr(100));
  const Reply saved = collect(saving, kHang, "HTTP/1.1 ");
  EXPECT_EQ(status_of(saved.bytes), 200) << saved.bytes;
  EXPECT_EQ(body_of(saved.bytes).substr(0, 5), "4096 ");
  // the holder's waiting connection outlived every one of the crowd that came before the last few
  put(holder, host.echo("again"));
  const Reply again = collect(holder, kHang, "HTTP/1.1 ");
  EXPECT_EQ(status_of(again.bytes), 200) << again.bytes;
  EXPECT_TRUE(collect(crowd[0], kHang).closed);
  for (int fd : crowd) ::close(fd);
  ::close(holder);
  ::close(saving);
}

// Before, every body had 30 s whatever its size: a ticket holder's large save on a busy machine was cut.
TEST(LoopbackServer, ABodysDeadlineGrowsWithItsSize) {
  ConnectionLimits limits = small_limits();
  limits.body_deadline = 2s;
  limits.body_rate = 1 << 20;  // a second more for each megabyte
  TestHost host(limits);
  const std::string large(std::size_t(8) << 20, 'L');
  const int fd = dial(host.port);
  put(fd, host.head("POST", "/ipc/echo") + "Content-Length: " + std::to_string(large.size()) + "\r\n\r\n" +
              large.substr(0, 1 << 20));
  // past the deadline of a small body, within that of this one
  std::this_thread::sleep_for(3s);
  put(fd, large.substr(1 << 20));
  const Reply r = collect(fd, kHang, "HTTP/1.1 ");
  EXPECT_EQ(status_of(r.bytes), 200) << r.bytes.substr(0, 200);
  ::close(fd);
  // a small one stalled as long is cut
  const int small = dial(host.port);
  put(small, host.head("POST", "/ipc/echo") + "Content-Length: 100\r\n\r\nab");
  const Reply cut = collect(small, kHang);
  EXPECT_EQ(status_of(cut.bytes), 408) << cut.bytes;
  EXPECT_NE(cut.bytes.find("the request body did not arrive within 2 s"), std::string::npos) << cut.bytes;
  ::close(small);
}

// Before, a body was read on a pool thread with a wait per read and no deadline: a few clients sending a
// byte now and then held every thread, and the page's calls waited behind them.
TEST(LoopbackServer, TricklingBodiesHoldNoThreadAndEndAtTheirDeadline) {
  ConnectionLimits limits = small_limits();
  limits.body_deadline = 3s;
  TestHost host(limits);
  std::vector<int> slow;
  for (int i = 0; i < 12; ++i) {
    slow.push_back(dial(host.port));
    put(slow.back(), host.head("POST", "/ipc/echo") + "Content-Length: 100\r\n\r\nab");
  }
  const auto started = std::chrono::steady_clock::now();
  const std::string answer = ask(host.port, host.echo("page"));
  EXPECT_EQ(status_of(answer), 200) << answer;
  std::printf("a call beside 12 trickling bodies on 2 threads: %.3f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  for (int fd : slow) {
    put(fd, "c");
    const Reply r = collect(fd, kHang);
    EXPECT_EQ(status_of(r.bytes), 408) << r.bytes;
    EXPECT_NE(r.bytes.find("the request body did not arrive within 3 s"), std::string::npos) << r.bytes;
    EXPECT_TRUE(r.closed);
    ::close(fd);
  }
  EXPECT_EQ(host.echoed->load(), 1) << "a body cut off by its deadline reached the command";
}

// Before, a request the host would refuse was refused only after its body had been read.
TEST(LoopbackServer, ARefusedRequestIsAnsweredBeforeItsBodyComes) {
  TestHost host(small_limits());
  const std::string announced = "Content-Length: 1000000\r\n\r\n";
  const std::string cases[][2] = {
      {"POST /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port) + "\r\n" + announced, "405"},
      {"POST /ipc/echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port) + "\r\n" + announced, "403"},
      {host.head("POST", "/ipc/echo") + "Content-Length: 268435457\r\n\r\n", "413"},
  };
  for (const auto& [request, status] : cases) {
    const int fd = dial(host.port);
    put(fd, request);  // and never a byte of the body
    const Reply r = collect(fd, kHang, "\r\n\r\n");
    EXPECT_EQ(r.bytes.substr(0, 12), "HTTP/1.1 " + status) << request;
    EXPECT_TRUE(collect(fd, kHang).closed) << request;
    ::close(fd);
  }
  EXPECT_EQ(host.echoed->load(), 0);
}

std::string chunk(std::string_view data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

// Before, the size limit was checked only on Content-Length: a chunked body of any size was taken whole.
TEST(LoopbackServer, AChunkedBodyIsJoinedWithinTheLimitAndRefusedAsSoonAsItPassesIt) {
  ConnectionLimits limits = small_limits();
  limits.max_body_bytes = 1024;
  TestHost host(limits);
  const std::string chunked = host.head("POST", "/ipc/echo", "Transfer-Encoding: chunked\r\n") + "\r\n";

  const std::string joined = ask(host.port, chunked + chunk("hello ") + chunk(std::string(1018, 'w')) + "0\r\n\r\n");
  EXPECT_EQ(status_of(joined), 200) << joined;
  EXPECT_EQ(body_of(joined), "1024 hello wwwwwwwwww 1");

  for (const std::string& past : {chunk(std::string(600, 'x')) + chunk(std::string(600, 'y')),  // a second chunk
                                  std::string("fffffff\r\nzzzz")}) {  // one chunk claiming far more
    const int fd = dial(host.port);
    put(fd, chunked + past);  // the rest never comes
    const Reply r = collect(fd, kHang, "\r\n\r\n");
    EXPECT_EQ(status_of(r.bytes), 413) << r.bytes;
    EXPECT_TRUE(collect(fd, kHang).closed);
    ::close(fd);
  }
  const std::string broken = ask(host.port, chunked + "zz\r\nab\r\n0\r\n\r\n");
  EXPECT_EQ(status_of(broken), 400) << broken;
  EXPECT_EQ(host.echoed->load(), 1) << "a refused body reached the command";
}

// Before, a chunk size followed by junk and a trailer line of any shape were taken, and a size with
// leading zeros past sixteen digits was refused as malformed.
TEST(LoopbackServer, ChunkedBodiesAreReadStrictly) {
  TestHost host(small_limits());
  const std::string chunked = host.head("POST", "/ipc/echo", "Transfer-Encoding: chunked\r\n") + "\r\n";
  const std::pair<const char*, int> cases[] = {
      {"3\r\nabc\r\n0\r\n\r\n", 200},
      {"3;name=value\r\nabc\r\n0\r\n\r\n", 200},
      {"3 ; name\r\nabc\r\n0 \r\n\r\n", 200},
      {"00000000000000000003\r\nabc\r\n0\r\n\r\n", 200},
      {"3\r\nabc\r\n0\r\nX-Checksum: 1\r\n\r\n", 200},
      {"3 junk\r\nabc\r\n0\r\n\r\n", 400},
      {"3;a\x01\r\nabc\r\n0\r\n\r\n", 400},
      {"0x3\r\nabc\r\n0\r\n\r\n", 400},
      {"-3\r\nabc\r\n0\r\n\r\n", 400},
      {"\r\n3\r\nabc\r\n0\r\n\r\n", 400},
      {"3\r\nabc0\r\n\r\n", 400},  // no line break after the data
      {"3\r\nabc\r\n0\r\nno colon\r\n\r\n", 400},
      {"3\r\nabc\r\n0\r\nX: a\x01b\r\n\r\n", 400},
      {"10000000000000003\r\nabc", 413},  // 2^64 + 3: no wrapping around to 3
  };
  int served = 0;
  for (const auto& [body, status] : cases) {
    const std::string answer = ask(host.port, chunked + body);
    EXPECT_EQ(status_of(answer), status) << body << "\n" << answer;
    if (status == 200) {
      EXPECT_EQ(body_of(answer), "3 abc " + std::to_string(++served)) << body;
    }
  }
  EXPECT_EQ(host.echoed->load(), served) << "a refused body reached the command";
}

std::multimap<std::string, std::string> header_names(const std::string& answer) {
  std::multimap<std::string, std::string> names;
  const std::size_t end = answer.find("\r\n\r\n");
  for (std::size_t at = answer.find("\r\n"); at != std::string::npos && at < end;) {
    const std::size_t next = answer.find("\r\n", at + 2);
    const std::string line = answer.substr(at + 2, next - at - 2);
    std::string name = line.substr(0, line.find(':'));
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    names.emplace(name, line);
    at = next;
  }
  return names;
}

// Before, an answer the handler marked "Connection: close" to a request that asked for the same carried
// the header twice.
TEST(LoopbackServer, EveryAnswerCarriesEachHeaderOnce) {
  ConnectionLimits limits = small_limits();
  limits.max_body_bytes = 64;
  TestHost host(limits);
  const std::string close = "Connection: close\r\n";
  const std::string requests[] = {
      host.echo("x", close),
      host.head("POST", "/ipc/fail", close) + "Content-Length: 0\r\n\r\n",
      host.head("GET", "/nothing", close) + "\r\n",
      host.head("GET", "/") + "\r\n",
      host.head("POST", "/ipc/echo", close) + "Content-Length: 65\r\n\r\n",
      host.head("POST", "/ipc/echo", close + "Transfer-Encoding: chunked\r\n") + "\r\n" + chunk(std::string(65, 'x')),
      "GET / HTTP/1.1\r\nHost: evil.example\r\n" + close + "\r\n",
  };
  for (const std::string& request : requests) {
    const std::string answer = ask(host.port, request);
    ASSERT_NE(status_of(answer), 0) << request;
    const auto names = header_names(answer);
    for (auto it = names.begin(); it != names.end(); it = names.upper_bound(it->first))
      EXPECT_EQ(names.count(it->first), 1u) << it->first << " in\n" << answer;
    if (request.find(close) != std::string::npos) {
      EXPECT_EQ(names.count("keep-alive"), 0u) << answer;
    }
  }
}

// Before, every answer said "Keep-Alive: timeout=2, max=5" while the host served any number of requests
// on a connection: the header says how long the host waits for the next one, and promises no count.
TEST(LoopbackServer, TheKeepAliveHeaderPromisesOnlyWhatTheHostKeeps) {
  ConnectionLimits limits = small_limits();
  limits.keep_alive_wait = 3s;
  TestHost host(limits);
  const int fd = dial(host.port);
  for (int i = 1; i <= 8; ++i) {
    put(fd, host.echo("call"));
    const Reply r = collect(fd, kHang, "4 call " + std::to_string(i));
    ASSERT_EQ(status_of(r.bytes), 200) << "call " << i << ": " << r.bytes;
    const auto names = header_names(r.bytes);
    ASSERT_EQ(names.count("keep-alive"), 1u) << r.bytes;
    EXPECT_EQ(names.find("keep-alive")->second, "Keep-Alive: timeout=3") << "call " << i;
    EXPECT_EQ(names.count("connection"), 0u) << r.bytes;
  }
  ::close(fd);
}

// The search for a head's end goes on from where the last one stopped: an end whose line breaks come in
// separate reads is found wherever it falls, also behind blank lines before the request line.
TEST(LoopbackServer, AHeadTricklingInAByteAtATimeIsFound) {
  TestHost host(small_limits());
  for (const std::string& request : {host.echo("one"), "\r\n\r\n" + host.echo("two"),
                                     host.head("POST", "/ipc/echo") + "Content-Length: 5\n\nthree"}) {
    const int fd = dial(host.port);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (const char byte : request) {
      put(fd, std::string_view(&byte, 1));
      std::this_thread::sleep_for(1ms);
    }
    const Reply r = collect(fd, kHang, "HTTP/1.1 ");
    EXPECT_EQ(status_of(r.bytes), 200) << request << r.bytes;
    ::close(fd);
  }
  EXPECT_EQ(host.echoed->load(), 3);
}

// A connection kept alive serves its next request, also one that came pipelined behind the first.
TEST(LoopbackServer, PipelinedRequestsAreServedInTurn) {
  TestHost host(small_limits());
  const int fd = dial(host.port);
  put(fd, host.echo("one") + host.head("POST", "/ipc/echo", "Transfer-Encoding: chunked\r\n") + "\r\n" + chunk("two") +
              "0\r\n\r\n" + host.echo("three"));
  const Reply r = collect(fd, kHang, "5 three");
  EXPECT_NE(r.bytes.find("3 one"), std::string::npos) << r.bytes;
  EXPECT_NE(r.bytes.find("3 two"), std::string::npos) << r.bytes;
  EXPECT_NE(r.bytes.find("5 three"), std::string::npos) << r.bytes;
  EXPECT_FALSE(r.closed);
  ::close(fd);
}

// ---- Answers held in a file ----

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
  return s;
}

// A host whose GET /<name> answers `memory` in uneven pieces, each from the file `fd` where the route's
// file covers those bytes: the file's bytes differ from the memory's on purpose, so what arrives tells
// which was sent.
struct FileRoute {
  const char* name;
  std::string_view covered;  // the bytes the file is said to hold
  int fd;
};

int serve_held(const std::string& memory, const std::vector<FileRoute>& routes) {
  auto* server = new LoopbackServer(small_limits());
  const int port = server->bind_loopback("127.0.0.1", 0);
  for (const FileRoute& route : routes) {
    server->Get(
        std::string("/") + route.name, [&memory, route, server](const httplib::Request& req, httplib::Response& res) {
          server->answer_from_file(req, route.covered, route.fd);
          res.set_content_provider(memory.size(), "application/octet-stream",
                                   [&memory](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     return sink.write(memory.data() + offset, std::min<std::size_t>(length, 1234567));
                                   });
        });
  }
  server->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("page", "text/html"); });
  std::thread([server] { server->serve_forever(); }).detach();
  return port;
}

std::string get(int port, std::string_view path) {
  return ask(port, "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

TEST(LoopbackServer, AnAnswerHeldInAFileIsSentFromTheFileWhereItCan) {
  static const std::string memory(3 * 1024 * 1024 + 321, 'm');
  static const std::string in_file = pattern(memory.size());
  static const PassedFd file = share_answer(in_file);
  ASSERT_GE(file.get(), 0);
  int unsendable[2];
  ASSERT_EQ(::pipe(unsendable), 0);
  static const std::string elsewhere(memory.size(), 'e');
  const int port = serve_held(memory, {{"file", memory, file.get()},
                                       {"other_bytes", elsewhere, file.get()},
                                       {"a_pipe", memory, unsendable[0]},
                                       {"no_file", memory, -1}});
  struct Case {
    const char* path;
    const std::string& arrives;
  };
  for (const Case& c :
       {Case{"/file", in_file}, Case{"/other_bytes", memory}, Case{"/a_pipe", memory}, Case{"/no_file", memory}}) {
    const std::string answer = get(port, c.path);
    EXPECT_EQ(status_of(answer), 200) << c.path;
    EXPECT_TRUE(body_of(answer) == c.arrives) << c.path << ": " << body_of(answer).size() << " bytes";
  }
  ::close(unsendable[0]);
  ::close(unsendable[1]);
}

// Sending from a file cannot ask the system to spare the process the broken-pipe signal, which by default
// ends it: a page that goes away in the middle of such an answer must not end the host.
TEST(LoopbackServer, AClientGoneInTheMiddleOfAnAnswerFromAFileLeavesTheHostServing) {
  // as the host runs: it does not ignore the signal (this test's parent may)
  const auto outer = std::signal(SIGPIPE, SIG_DFL);
  static const std::string memory(64 * 1024 * 1024, 'm');
  static const PassedFd file = share_answer(memory);
  ASSERT_GE(file.get(), 0);
  const int port = serve_held(memory, {{"file", memory, file.get()}});
  for (int round = 0; round < 3; ++round) {
    const int fd = dial(port);
    put(fd, "GET /file HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    char first[4096];
    ASSERT_GT(::recv(fd, first, sizeof first, 0), 0);
    // gone at once, the rest unread: the host's next send meets a reset connection
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd);
  }
  EXPECT_EQ(body_of(get(port, "/")), "page");
  std::signal(SIGPIPE, outer);
}

// A host whose GET /large answers `bytes` from the sealed memory file that holds them, as a rebuild's answer goes
// out, trusting a request that carries "X-Page" as the head check trusts the page's: the sending goes by what the
// head check decided, not by how it decided.
int serve_large(const std::string& bytes, ConnectionLimits limits) {
  auto* file = new PassedFd(share_answer(bytes));  // as long as the server
  auto* server = new LoopbackServer(limits);
  const int port = server->bind_loopback("127.0.0.1", 0);
  server->set_head_check([](const RequestHead& h) {
    HeadVerdict v;
    v.trusted = h.field("X-Page").has_value();
    return v;
  });
  server->Get("/large", [&bytes, file, server](const httplib::Request& req, httplib::Response& res) {
    server->answer_from_file(req, bytes, file->get());
    res.set_content_provider(bytes.size(), "application/octet-stream",
                             [&bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               return sink.write(bytes.data() + offset, std::min(length, bytes.size() - offset));
                             });
  });
  std::thread([server] { server->serve_forever(); }).detach();
  return port;
}

// The body of GET /large as a client reads it that takes `before` bytes of it, then reads nothing for `pause` (its
// own receive buffer small, so the host's sending stalls meanwhile), then reads on until the whole body is in or
// the host closes. Readers that share `together` start their pauses once each has come to its own, or ended.
std::string read_with_a_pause(int port, std::string_view fields, std::size_t before, std::chrono::seconds pause,
                              std::latch* together = nullptr) {
  const int fd = dial(port, 64 << 10);
  if (fd < 0) return "could not connect";
  put(fd, "GET /large HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + std::string(fields) + "\r\n");
  std::string got;
  std::optional<std::size_t> body_at, length;
  std::vector<char> buf(1 << 16);
  bool paused = false;
  for (;;) {
    if (const std::size_t end = body_at ? std::string::npos : got.find("\r\n\r\n"); end != std::string::npos) {
      body_at = end + 4;
      if (const std::size_t at = got.find("Content-Length: "); at < end) length = std::stoul(got.substr(at + 16));
    }
    const std::size_t body = body_at ? got.size() - *body_at : 0;
    if (length && body >= *length) break;
    if (!paused && body >= before) {
      if (together) together->arrive_and_wait();
      std::this_thread::sleep_for(pause);
      paused = true;
    }
    // Only a hang waits this long for the next bytes: the machine may be loaded.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60'000) <= 0) break;
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    got.append(buf.data(), static_cast<std::size_t>(n));
  }
  if (together && !paused) together->count_down();
  ::close(fd);
  return body_at ? got.substr(*body_at) : std::string();
}

// The page may not read for seconds in the middle of a large answer (its thread busy with the first megabytes):
// the answer goes out whole once it reads again, for as long as its connection lives. Before, a rebuild's answer
// was cut after some 5 s without progress, and the page saw "network error" part way through.
TEST(LoopbackServer, ThePagesAnswerArrivesWholeThoughThePageStopsReadingForFifteenSeconds) {
  static const std::string bytes = pattern(20 << 20);
  const int port = serve_large(bytes, small_limits());
  const std::string body = read_with_a_pause(port, "X-Page: 1\r\n", 1 << 20, std::chrono::seconds(15));
  EXPECT_EQ(body.size(), bytes.size());
  EXPECT_TRUE(body == bytes);
}

// A page that stops reading on more connections than half the threads kept for its calls holds only that half:
// past it, its answers wait no longer than any other client's, so whatever a page does with its connections, its
// calls still find threads. Here two threads: of two connections that stop together, one waits and one is let go.
TEST(LoopbackServer, APageThatStopsReadingHoldsAtMostHalfTheThreadsKeptForItsCalls) {
  static const std::string bytes = pattern(20 << 20);
  ConnectionLimits limits = small_limits();
  limits.io_timeout = 100ms;
  const int port = serve_large(bytes, limits);
  std::latch together(2);
  std::string bodies[2];
  std::thread readers[2];
  for (int i = 0; i < 2; ++i)
    readers[i] = std::thread([&, i] { bodies[i] = read_with_a_pause(port, "X-Page: 1\r\n", 1 << 20, 5s, &together); });
  for (std::thread& t : readers) t.join();
  EXPECT_EQ((bodies[0] == bytes) + (bodies[1] == bytes), 1) << bodies[0].size() << " and " << bodies[1].size();
  for (const std::string& body : bodies) EXPECT_TRUE(bytes.compare(0, body.size(), body) == 0);
}

// Clients the head check does not trust are still let go when they stop reading, so they cannot hold the threads
// and the answers' memory.
TEST(LoopbackServer, AClientWithoutTheTokenThatStopsReadingIsLetGo) {
  static const std::string bytes = pattern(20 << 20);
  ConnectionLimits limits = small_limits();
  limits.io_timeout = 100ms;
  const int port = serve_large(bytes, limits);
  const std::string body = read_with_a_pause(port, "", 1 << 20, std::chrono::seconds(5));
  EXPECT_GE(body.size(), std::size_t{1} << 20);
  EXPECT_LT(body.size(), bytes.size());
  EXPECT_TRUE(bytes.compare(0, body.size(), body) == 0) << "what came is the answer's start";
}

}  // namespace
}  // namespace korvel
