// The loopback host: serves the embedded pages and /ipc/ on a loopback address of its own, guarded by a per-run ticket
// and the proofs of its key.
#include "serve.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "assets.h"
#include "dispatcher.h"
#include "host_memory.h"
#include "json.h"
#include "loopback_server.h"
#include "page_trust.h"
#include "serve_host.h"
#include "session_token.h"
#include "tasks.h"

namespace korvel {

namespace {

// A loopback address of its own for a run, "127.A.B.C" from the random source: never 127.0.0.1, which every
// program knows, nor a last part of 0 or 255.
std::string random_loopback_address() {
  for (;;) {
    unsigned char part[3];
    randombytes_buf(part, sizeof part);
    if (part[2] == 0 || part[2] == 255 || (part[0] == 0 && part[1] == 0 && part[2] == 1)) continue;
    return "127." + std::to_string(part[0]) + "." + std::to_string(part[1]) + "." + std::to_string(part[2]);
  }
}

// A browser sends "localhost" to ::1 first, so another user listening on [::1]:PORT (or on [::]:PORT, IPv6
// only) while this host lives would be handed the page's address, ticket and all, by a user who typed
// "localhost". Bound without listening and without address reuse, the address is this host's for its life:
// nobody can listen there, and a browser's connection there is refused, on which it goes on to 127.0.0.1,
// where this host does not listen. False when another program holds it already.
bool hold_ipv6_loopback(int port) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // no IPv6 here: nobody can listen there either
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_port = htons(static_cast<std::uint16_t>(port));
  addr.sin6_addr = in6addr_loopback;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;  // held until the process ends
  const bool taken = errno == EADDRINUSE;
  ::close(fd);
  return !taken;
}

// The bytes of one command's answer. Once they are sent and freed, the host's trimmer hears of it.
struct AnswerBytes {
  Reply reply;
  AnswerBytes() { note_request_started(); }
  AnswerBytes(const AnswerBytes&) = delete;
  AnswerBytes& operator=(const AnswerBytes&) = delete;
  ~AnswerBytes() {
    const size_t sent = reply.data().size();
    reply = Reply();
    note_request_ended(sent);
  }
};

// Command answers go out as they are, whatever the client accepts: on the loopback, compressing costs
// far more time than sending the bytes (a content provider, unlike a body, is never compressed by the
// server).
void send_answer(LoopbackServer& server, const httplib::Request& req, httplib::Response& res,
                 std::shared_ptr<AnswerBytes> bytes, const char* type) {
  const size_t size = bytes->reply.data().size();
  if (size == 0) return res.set_content("", type);
  server.answer_from_file(req, bytes->reply.data(), bytes->reply.held ? bytes->reply.held->file() : -1);
  res.set_content_provider(size, type, [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
    const std::string_view all = bytes->reply.data();
    return sink.write(all.data() + offset, std::min(length, all.size() - offset));
  });
}

void refuse(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

// Each page makes up an identity of its own when it loads and sends it with its calls, its event stream and its
// dialog answers, so the host can put a dialog in the page that asked and take the answer from that page alone.
// It is no key: the session pass alone admits a request, and the identity only tells its pages apart.
constexpr const char* kPageHeader = "X-Korvel-Page";
constexpr const char* kBadPageText = "bad request: X-Korvel-Page must be one page identity of 32 hex digits";

// The page identity a request names; empty when it names none, nullopt when it names one badly or twice.
std::optional<std::string> page_of(const httplib::Request& req) {
  const size_t count = req.get_header_value_count(kPageHeader);
  if (count == 0) return std::string();
  if (count > 1) return std::nullopt;
  std::string page = req.get_header_value(kPageHeader);
  const bool hex =
      std::all_of(page.begin(), page.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (page.size() != 32 || !hex) return std::nullopt;
  return page;
}

// Test hook: KORVEL_TEST_BODY_SECONDS=<n> gives a request body n seconds in place of the usual deadline, so that a
// test sending hundreds of megabytes on a busy machine meets the size limit it is about, not the deadline.
std::optional<ConnectionLimits> serve_limits() {
  ConnectionLimits limits;
  const char* text = std::getenv("KORVEL_TEST_BODY_SECONDS");
  if (text == nullptr) return limits;
  char* end = nullptr;
  errno = 0;
  const long seconds = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || seconds < 1 || seconds > 3600) {
    std::fprintf(stderr,
                 "korvel: KORVEL_TEST_BODY_SECONDS must be a whole number of seconds from 1 to 3600, not \"%s\"\n",
                 text);
    return std::nullopt;
  }
  limits.body_deadline = std::chrono::seconds(seconds);
  return limits;
}

}  // namespace

int run_serve(const ServeOptions& options, int argc, char** argv) {
  const auto chosen = serve_limits();
  if (!chosen) return 1;
  const ConnectionLimits limits = *chosen;
  if (sodium_init() < 0) {
    std::fprintf(stderr, "korvel: cannot initialise the random source\n");
    return 1;
  }
  tune_host_allocator();
  // Leaked on purpose: command tasks may still hold the host when the process exits.
  auto* host = new ServeHost(options.dialog_answers, options.dialog_hook, argc, argv);
  // The updater's slot for the last found release, empty until a check fills it.
  register_updater(*host);
  auto* server = new LoopbackServer(limits);

  server->set_payload_max_length(limits.max_body_bytes);
  // A refused request ends its connection, and tells its client so. A command's own rejection (500) is
  // an answer like any other, and the connection stays.
  server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status < 500) res.set_header("Connection", "close");
  });

  // A new origin for every run: whatever another program left at an earlier run's address while it held the
  // port (a page cached for long, a service worker) never sees a ticket printed for this one.
  std::string address;
  int port = -1;
  for (int tries = 0; port < 0 && tries < 16; ++tries) {
    address = random_loopback_address();
    port = server->bind_loopback(address, options.port);
  }
  if (port < 0) {
    if (options.port == 0)
      std::fprintf(stderr, "korvel: cannot bind a loopback address\n");
    else
      std::fprintf(stderr, "korvel: cannot bind a loopback address on port %d\n", options.port);
    return 1;
  }
  if (!hold_ipv6_loopback(port))
    std::fprintf(stderr,
                 "korvel: another program listens on [::1]:%d, where a browser sends \"localhost:%d\": open only the "
                 "address below\n",
                 port, port);
  // The key the hosts on this port keep for the session, so that a page left open goes on with the next;
  // the address printed carries this run's ticket instead, so that an address opened again once this run
  // ended gives whoever holds the port then nothing a later host takes.
  const std::string key = loopback_token(options.port, port, random_token);
  // The pages of the last runs on this port go on at their own addresses, which they prove this host at as
  // before; no ticket is printed for them again. One another program holds now is left to it.
  std::vector<std::string> addresses{address};
  for (const std::string& earlier : loopback_addresses(options.port, port, address))
    if (server->bind_loopback(earlier, port) == port) addresses.push_back(earlier);
  // Leaked like the server whose handlers use it.
  const auto* trust = new PageTrust(key, port, addresses);
  trust->guard(*server);

  // Every name reaches the dispatcher, so a page that calls an unknown one reads the not-found text.
  server->Post(R"(/ipc/(.*))", trust->sealed([host, server](const httplib::Request& req, httplib::Response& res,
                                                            const httplib::ContentReader& read_content) {
    std::string name = req.matches[1];
    auto page = page_of(req);
    if (!page) {
      res.set_header("Connection", "close");
      return refuse(res, 400, kBadPageText);
    }
    auto answer_bytes = std::make_shared<AnswerBytes>();
    // The body is read once into its own string, which travels on to the command without a copy.
    auto args = std::make_shared<std::string>();
    // The host read the whole body before routing it (a chunked one joined), and gives its exact length.
    const std::string length = req.get_header_value("Content-Length");
    args->reserve(static_cast<size_t>(length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10)));
    if (!read_content([&](const char* data, size_t size) {
          args->append(data, size);
          return true;
        })) {
      res.set_header("Connection", "close");
      return refuse(res, 400, "the request body could not be read");
    }
    auto reply = std::make_shared<std::promise<Reply>>();
    auto answer = reply->get_future();
    host->main.post([host, name, args, reply, caller = Caller{std::move(*page)}]() mutable {
      auto once = std::make_shared<std::once_flag>();
      Resolver resolve = [reply, once](Reply r) { std::call_once(*once, [&] { reply->set_value(std::move(r)); }); };
      if (!invoke_handler_owned(name, std::move(*args), *host, resolve, std::move(caller)))
        resolve(Reply::error(command_not_found_text(name)));
    });
    Reply r = answer.get();
    const char* type = "application/json";
    switch (r.kind) {
      case Reply::Kind::Json:
        break;
      case Reply::Kind::Bytes:
        type = "application/octet-stream";
        break;
      case Reply::Kind::Error:
        res.status = kRejectedStatus;
        type = "text/plain; charset=utf-8";
        break;
    }
    answer_bytes->reply = std::move(r);
    send_answer(*server, req, res, std::move(answer_bytes), type);
  }));

  server->Post("/ipc-dialog", trust->sealed([host](const httplib::Request& req, httplib::Response& res) {
    const auto page = page_of(req);
    if (!page) return refuse(res, 400, kBadPageText);
    auto v = json::parse_value(req.body);
    const Value* id = v ? json_member(*v, "id") : nullptr;
    const Value* value = v ? json_member(*v, "value") : nullptr;
    if (!id || id->type != Value::Type::UInt || !value ||
        (value->type != Value::Type::String && value->type != Value::Type::Null))
      return refuse(res, 400, "expected {id, value}");
    std::optional<std::string> answer;
    if (value->type == Value::Type::String) answer = value->s;
    switch (host->answer_dialog(*page, static_cast<long long>(id->u), std::move(answer))) {
      case Answered::Taken:
        break;
      case Answered::NoSuchDialog:
        return refuse(res, 404, "no such dialog");
      case Answered::OtherPage:
        // another window's answer to a question it never asked
        return refuse(res, 403, "the dialog was asked in another page");
    }
    res.set_content("null", "application/json");
  }));

  // Events travel as a server-sent-event stream that the page reads with fetch (so the pass can go in a header).
  server->Get("/ipc-events", trust->sealed([host](const httplib::Request& req, httplib::Response& res) {
    const auto page = page_of(req);
    if (!page) return refuse(res, 400, kBadPageText);
    auto sub = host->subscribe(*page);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [sub](size_t, httplib::DataSink& sink) {
          std::deque<std::string> out;
          {
            std::unique_lock lock(sub->mu);
            sub->cv.wait_for(lock, std::chrono::seconds(15), [&] { return !sub->messages.empty(); });
            out.swap(sub->messages);
          }
          if (out.empty()) out.push_back(": keep-alive\n\n");
          for (const auto& m : out)
            if (!sink.write(m.data(), m.size())) return false;
          return true;
        },
        [host, sub](bool) { host->unsubscribe(sub); });
  }));

  // Last: routes are tried in order and this one takes every other GET.
  // Each file goes out in the form compressed at build time that the browser takes, as stored: a
  // content provider, unlike a body, is never compressed again by the server.
  server->Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = find_asset(req.path);
    if (!asset) return refuse(res, 404, "not found");
    res.set_header("Content-Security-Policy", std::string(content_security_policy()));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-cache");
    res.set_header("Vary", "Accept-Encoding");
    const ContentCoding coding = choose_coding(req.get_header_value("Accept-Encoding"), *asset);
    if (coding != ContentCoding::Identity) res.set_header("Content-Encoding", std::string(coding_name(coding)));
    const std::string_view bytes = coded_bytes(*asset, coding);
    if (bytes.empty()) return res.set_content("", std::string(asset->mime).c_str());
    res.set_content_provider(bytes.size(), std::string(asset->mime).c_str(),
                             [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(bytes.data() + offset, std::min(length, bytes.size() - offset));
                             });
  });

  std::printf("Korvel at http://%s:%d/#token=%s\n", address.c_str(), port, trust->ticket().c_str());
  std::fflush(stdout);

  std::thread([server] {
    server->serve_forever();
    std::fprintf(stderr, "error while running Korvel\n");
    std::_Exit(1);
  }).detach();
  host->main.run();
}

}  // namespace korvel
