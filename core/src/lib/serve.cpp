// The loopback host: serves the embedded pages, the page's channel and the plain bridge for tools on a loopback
// address of its own, guarded by a ticket fresh for every run.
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
#include "channel_routes.h"
#include "dispatcher.h"
#include "host_memory.h"
#include "json.h"
#include "kept_addresses.h"
#include "loopback_server.h"
#include "page_trust.h"
#include "serve_host.h"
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

// A tool speaking the plain bridge may name a page of its own (X-Korvel-Page) with its calls, its event stream and
// its dialog answers, so the host can put a dialog in the page that asked and take the answer from that page alone.
// It is no key: the ticket alone admits a request, and the identity only tells its pages apart. (The page names
// itself in each hello, so all its channels with this run are one page.)
constexpr const char* kPageHeader = "X-Korvel-Page";
constexpr const char* kBadPageText = "bad request: X-Korvel-Page must be one page identity of 32 hex digits";

// The page identity a request names; empty when it names none, nullopt when it names one badly or twice.
std::optional<std::string> page_of(const httplib::Request& req) {
  const size_t count = req.get_header_value_count(kPageHeader);
  if (count == 0) return std::string();
  if (count > 1) return std::nullopt;
  std::string page = req.get_header_value(kPageHeader);
  if (!is_page_identity(page)) return std::nullopt;
  return page;
}

// Runs a command as the dispatcher takes it, on the host's main thread for those that run there, and waits for its
// answer. Every name reaches the dispatcher, so a page that calls an unknown one reads the not-found text.
Reply run_command(ServeHost& host, std::string name, std::string args, Caller caller) {
  auto reply = std::make_shared<std::promise<Reply>>();
  auto answer = reply->get_future();
  // the arguments travel on to the command without a copy
  auto owned = std::make_shared<std::string>(std::move(args));
  host.main.post([&host, name = std::move(name), owned, reply, caller = std::move(caller)]() mutable {
    auto once = std::make_shared<std::once_flag>();
    Resolver resolve = [reply, once](Reply r) { std::call_once(*once, [&] { reply->set_value(std::move(r)); }); };
    if (!invoke_handler_owned(name, std::move(*owned), host, resolve, std::move(caller)))
      resolve(Reply::error(command_not_found_text(name)));
  });
  return answer.get();
}

// The status and content type a command's answer goes out with.
std::pair<int, const char*> status_and_type(const Reply& r) {
  switch (r.kind) {
    case Reply::Kind::Json:
      break;
    case Reply::Kind::Bytes:
      return {200, "application/octet-stream"};
    case Reply::Kind::Error:
      return {kRejectedStatus, "text/plain; charset=utf-8"};
  }
  return {200, "application/json"};
}

// Takes `page`'s answer ({id, value}) to a dialog it was asked in.
RoutedAnswer dialog_answer(ServeHost& host, std::string_view page, std::string_view body) {
  auto v = json::parse_value(body);
  const Value* id = v ? json_member(*v, "id") : nullptr;
  const Value* value = v ? json_member(*v, "value") : nullptr;
  if (!id || id->type != Value::Type::UInt || !value ||
      (value->type != Value::Type::String && value->type != Value::Type::Null))
    return RoutedAnswer::text(400, "expected {id, value}");
  std::optional<std::string> answer;
  if (value->type == Value::Type::String) answer = value->s;
  switch (host.answer_dialog(page, static_cast<long long>(id->u), std::move(answer))) {
    case Answered::Taken:
      break;
    case Answered::NoSuchDialog:
      return RoutedAnswer::text(404, "no such dialog");
    case Answered::OtherPage:
      // another window's answer to a question it never asked
      return RoutedAnswer::text(403, "the dialog was asked in another page");
  }
  return RoutedAnswer::text(200, "null", "application/json");
}

// `page`'s event stream: what the host told it since the last look, waiting up to 15 s for something.
EventFeed event_feed(ServeHost& host, std::string page) {
  auto sub = host.subscribe(std::move(page));
  return EventFeed{[sub](std::vector<std::string>& out) {
                     std::deque<std::string> got;
                     {
                       std::unique_lock lock(sub->mu);
                       sub->cv.wait_for(lock, std::chrono::seconds(15), [&] { return !sub->messages.empty(); });
                       got.swap(sub->messages);
                     }
                     for (std::string& m : got) out.push_back(std::move(m));
                   },
                   [&host, sub] { host.unsubscribe(sub); }};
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
  // The pages of the last runs on this port go on at their own addresses once the user pastes the address this run
  // prints into them: only the addresses are kept, and nothing of an earlier run's ticket, its channels or anything
  // made from them is kept or taken. An address another program holds now is left to it.
  std::vector<std::string> addresses{address};
  for (const std::string& earlier : loopback_addresses(options.port, port, address))
    if (server->bind_loopback(earlier, port) == port) addresses.push_back(earlier);
  // Leaked like the server whose handlers use it.
  auto* trust = new PageTrust(port, addresses);
  trust->guard(*server);

  // The page's channel: its exchange, and every call, answer, event and dialog answer sealed for it.
  ChannelTargets targets;
  targets.command = [host](std::string name, std::string args, std::string page) {
    auto bytes = std::make_shared<AnswerBytes>();
    bytes->reply = run_command(*host, std::move(name), std::move(args), Caller{std::move(page)});
    const auto [status, type] = status_and_type(bytes->reply);
    const std::string_view data = bytes->reply.data();
    return RoutedAnswer{status, type, data, std::move(bytes)};
  };
  targets.dialog = [host](std::string body, std::string page) { return dialog_answer(*host, page, body); };
  targets.events = [host](std::string page) { return event_feed(*host, std::move(page)); };
  serve_channel(
      *server, trust->channels(), [server](const httplib::Request& req) { return server->reached_at(req); },
      std::move(targets));

  // Tools with the ticket itself (tests, benchmarks): the same commands, dialog answers and events, in the clear.
  server->Post(R"(/ipc/(.*))", [host, server](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& read_content) {
    std::string name = req.matches[1];
    auto page = page_of(req);
    if (!page) {
      res.set_header("Connection", "close");
      return refuse(res, 400, kBadPageText);
    }
    auto answer_bytes = std::make_shared<AnswerBytes>();
    std::string args;
    // The host read the whole body before routing it (a chunked one joined), and gives its exact length.
    const std::string length = req.get_header_value("Content-Length");
    args.reserve(static_cast<size_t>(length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10)));
    if (!read_content([&](const char* data, size_t size) {
          args.append(data, size);
          return true;
        })) {
      res.set_header("Connection", "close");
      return refuse(res, 400, "the request body could not be read");
    }
    answer_bytes->reply = run_command(*host, std::move(name), std::move(args), Caller{std::move(*page)});
    const auto [status, type] = status_and_type(answer_bytes->reply);
    res.status = status;
    send_answer(*server, req, res, std::move(answer_bytes), type);
  });

  server->Post("/ipc-dialog", [host](const httplib::Request& req, httplib::Response& res) {
    const auto page = page_of(req);
    if (!page) return refuse(res, 400, kBadPageText);
    const RoutedAnswer answer = dialog_answer(*host, *page, req.body);
    res.status = answer.status;
    res.set_content(std::string(answer.bytes), answer.type.c_str());
  });

  // Events travel as a server-sent-event stream, one "data:" line a message.
  server->Get("/ipc-events", [host](const httplib::Request& req, httplib::Response& res) {
    const auto page = page_of(req);
    if (!page) return refuse(res, 400, kBadPageText);
    auto feed = std::make_shared<EventFeed>(event_feed(*host, *page));
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [feed](size_t, httplib::DataSink& sink) {
          std::vector<std::string> messages;
          feed->next(messages);
          std::string out;
          for (const std::string& m : messages) out += "data: " + m + "\n\n";
          if (out.empty()) out = ": keep-alive\n\n";
          return sink.write(out.data(), out.size());
        },
        [feed](bool) { feed->end(); });
  });

  // Last: routes are tried in order and this one takes every other GET.
  // Each file goes out in the form compressed at build time that the browser takes, as stored: a
  // content provider, unlike a body, is never compressed again by the server. A file named after its content
  // is kept by the browser for good; the others carry an entity tag, and a browser holding the same bytes gets
  // "not modified", so a later page of the same host downloads nothing again.
  server->Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = find_asset(req.path);
    if (!asset) return refuse(res, 404, "not found");
    res.set_header("Content-Security-Policy", std::string(content_security_policy()));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", std::string(cache_control(*asset)));
    res.set_header("Vary", "Accept-Encoding");
    const ContentCoding coding = choose_coding(req.get_header_value("Accept-Encoding"), *asset);
    const std::string etag = entity_tag(*asset, coding);
    res.set_header("ETag", etag);
    // the browser holds these very bytes: nothing is sent again
    if (none_match_names(req.get_header_value("If-None-Match"), etag)) {
      res.status = 304;
      return;
    }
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
