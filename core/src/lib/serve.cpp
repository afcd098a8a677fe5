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
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "assets.h"
#include "dispatcher.h"
#include "host_memory.h"
#include "host_proof.h"
#include "json.h"
#include "loopback_guard.h"
#include "loopback_server.h"
#include "restart.h"
#include "session_token.h"
#include "startup.h"
#include "tasks.h"
#include "user_dirs.h"

namespace korvel {

namespace {

// Work for the host's main thread, where the synchronous commands run one at a time.
class MainQueue {
 public:
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }
  [[noreturn]] void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

// One page's event stream, and the page it belongs to (empty: a stream that named none).
struct Subscriber {
  std::string page;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> messages;
};

// What became of an answer to a dialog.
enum class Answered { Taken, NoSuchDialog, OtherPage };

class ServeHost final : public HostApp {
 public:
  ServeHost(const ServeOptions& options, int argc, char** argv)
      : answers_(options.dialog_answers.begin(), options.dialog_answers.end()),
        hook_(options.dialog_hook),
        argc_(argc),
        argv_(argv) {}

  // The browser tab stands in for "main"; there is no splash window.
  bool window_exists(std::string_view label) override { return label == "main"; }
  std::optional<bool> window_visible(std::string_view label) override {
    if (label != "main") return std::nullopt;
    return true;
  }
  bool window_show(std::string_view label) override { return label == "main"; }
  bool window_focus(std::string_view label) override { return label == "main"; }
  bool window_close(std::string_view) override { return false; }
  bool eval_script(std::string_view, std::string_view) override { return false; }

  void emit(std::string_view event, std::string_view payload_json) override { send(nullptr, event, payload_json); }

  void restart() override { exec_self(std::vector<std::string>(argv_, argv_ + argc_)); }

  std::string cache_dir() override { return user_cache_dir(); }

  std::optional<std::string> dialog_open(const Caller& asker, std::string_view title,
                                         const std::vector<DialogFilter>& filters) override {
    auto a = ask_page(asker, "open", title, "", "", filters);
    if (!a || *a == "cancel" || a->empty()) return std::nullopt;
    return a;
  }
  std::optional<std::string> dialog_save(const Caller& asker, std::string_view title, std::string_view default_name,
                                         const std::vector<DialogFilter>& filters) override {
    auto a = ask_page(asker, "save", title, "", default_name, filters);
    if (!a || *a == "cancel" || a->empty()) return std::nullopt;
    return a;
  }
  bool dialog_ask(const Caller& asker, const AskRequest& q) override {
    auto a = ask_page(asker, "ask", q.title, q.message, "", {}, &q);
    return a && (*a == "yes" || *a == "true");
  }

  // Answers a dialog with the answer of `page`: taken only from the page the dialog was asked in.
  Answered answer_dialog(std::string_view page, long long id, std::optional<std::string> value) {
    std::lock_guard lock(dialogs_mu_);
    auto it = dialogs_.find(id);
    if (it == dialogs_.end()) return Answered::NoSuchDialog;
    if (page.empty() || it->second.page != page) return Answered::OtherPage;
    it->second.answer.set_value(std::move(value));
    dialogs_.erase(it);
    return Answered::Taken;
  }

  std::shared_ptr<Subscriber> subscribe(std::string page) {
    auto s = std::make_shared<Subscriber>();
    s->page = std::move(page);
    std::lock_guard lock(subs_mu_);
    subs_.push_back(s);
    return s;
  }
  // A page whose last stream ended (reloaded, closed) answers none of the dialogs it was shown: they are
  // cancelled, so their calls end instead of holding a thread of the pool for good.
  void unsubscribe(const std::shared_ptr<Subscriber>& s) {
    std::lock_guard lock(subs_mu_);
    subs_.remove(s);
    if (s->page.empty() || has_stream(s->page)) return;
    std::lock_guard dialogs(dialogs_mu_);
    for (auto it = dialogs_.begin(); it != dialogs_.end();) {
      if (it->second.page != s->page) {
        ++it;
        continue;
      }
      it->second.answer.set_value(std::nullopt);
      it = dialogs_.erase(it);
    }
  }

  MainQueue main;

 private:
  // Whether the page has an event stream open; called with `subs_mu_` held.
  bool has_stream(const std::string& page) const {
    return std::any_of(subs_.begin(), subs_.end(), [&](const auto& s) { return s->page == page; });
  }

  // Sends an event to every page's stream, or to the streams of one page only.
  void send(const std::string* page, std::string_view event, std::string_view payload_json) {
    std::string message =
        "data: {\"event\":" + json_quote(event) + ",\"payload\":" + std::string(payload_json) + "}\n\n";
    std::lock_guard lock(subs_mu_);
    for (auto& s : subs_) {
      if (page && s->page != *page) continue;
      {
        std::lock_guard sl(s->mu);
        s->messages.push_back(message);
      }
      s->cv.notify_one();
    }
  }

  // A dialog is the asking page's alone: it goes to that page's streams only, and only that page's answer
  // counts. A call that names no page, or a page with no stream to tell it, finds nobody to ask.
  std::optional<std::string> ask_page(const Caller& asker, std::string_view kind, std::string_view title,
                                      std::string_view message, std::string_view path,
                                      const std::vector<DialogFilter>& filters, const AskRequest* question = nullptr) {
    {
      std::lock_guard lock(dialogs_mu_);
      if (hook_) {
        if (answers_.empty()) return std::nullopt;
        std::string a = answers_.front();
        answers_.pop_front();
        return a;
      }
    }
    if (asker.page.empty()) return std::nullopt;
    std::future<std::optional<std::string>> answer;
    long long id;
    {
      // registered while the page's stream is known to be there: a stream that ends after this cancels it
      std::lock_guard lock(subs_mu_);
      if (!has_stream(asker.page)) return std::nullopt;  // the page could not be told
      std::lock_guard dialogs(dialogs_mu_);
      id = ++next_dialog_;
      Pending& pending = dialogs_[id];
      pending.page = asker.page;
      answer = pending.answer.get_future();
    }
    std::string filter_json = "[";
    for (const auto& f : filters) {
      if (filter_json.size() > 1) filter_json += ",";
      filter_json += "{\"name\":" + json_quote(f.name) + ",\"extensions\":[";
      for (size_t i = 0; i < f.extensions.size(); ++i) filter_json += (i ? "," : "") + json_quote(f.extensions[i]);
      filter_json += "]}";
    }
    filter_json += "]";
    send(&asker.page, "korvel-dialog",
         "{\"id\":" + std::to_string(id) + ",\"kind\":" + json_quote(kind) + ",\"title\":" + json_quote(title) +
             ",\"message\":" + json_quote(message) + ",\"path\":" + json_quote(path) + ",\"filters\":" + filter_json +
             (question ? ",\"level\":" + json_quote(question->kind) + ",\"okLabel\":" + json_quote(question->ok_label) +
                             ",\"cancelLabel\":" + json_quote(question->cancel_label)
                       : std::string()) +
             "}");
    return answer.get();
  }

  // A dialog waiting for its page's answer.
  struct Pending {
    std::string page;
    std::promise<std::optional<std::string>> answer;
  };

  // Taken after `subs_mu_` where both are held.
  std::mutex dialogs_mu_;
  std::deque<std::string> answers_;
  bool hook_;
  long long next_dialog_ = 0;
  std::map<long long, Pending> dialogs_;
  std::mutex subs_mu_;
  std::list<std::shared_ptr<Subscriber>> subs_;
  int argc_;
  char** argv_;
};

std::string random_token() {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  return hex;
}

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
void send_answer(httplib::Response& res, std::shared_ptr<AnswerBytes> bytes, const char* type) {
  const size_t size = bytes->reply.data().size();
  if (size == 0) return res.set_content("", type);
  res.set_content_provider(size, type, [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
    const std::string_view all = bytes->reply.data();
    const AnswerFromFile from_file(all, bytes->reply.held ? bytes->reply.held->file() : -1);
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

// Seals the answer to a call the page numbered, so that the page can tell it came from this host.
void seal_answer(const HostProof& proof, const httplib::Request& req, httplib::Response& res) {
  if (const auto seal = proof.seal(req.get_header_value("X-Korvel-Call"))) res.set_header("X-Korvel-Answer", *seal);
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
  auto* host = new ServeHost(options, argc, argv);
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
  const std::string ticket = random_token();
  // A new session for every run: what a page was given by an earlier run is worth nothing here. Leaked like
  // the server whose handlers use it.
  const auto* proof = new HostProof(key, ticket, port, random_token());
  // Another site in the same browser must neither read nor drive the core, and a request that will be
  // refused is answered before a byte of its body is read.
  server->set_head_check([guard = LoopbackGuard{port, ticket, proof->pass(), addresses}](const RequestHead& head) {
    return guard.judge(head);
  });

  // The page asks this before it trusts the program at its address with anything: it carries no secret,
  // and its answer shows that this host holds the page's key without sending it.
  server->Get("/ipc-proof", [proof](const httplib::Request& req, httplib::Response& res) {
    const auto answer = proof->prove(req.get_param_value("challenge"));
    if (!answer) return refuse(res, 400, "expected a challenge of 64 hex digits");
    res.set_header("Cache-Control", "no-store");
    res.set_content("{\"session\":" + json_quote(proof->session()) + ",\"proof\":" + json_quote(answer->proof) +
                        ",\"key\":" + json_quote(answer->key) + "}",
                    "application/json");
  });

  // Every name reaches the dispatcher, so a page that calls an unknown one reads the not-found text.
  server->Post(R"(/ipc/(.*))", [host, proof](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& read_content) {
    std::string name = req.matches[1];
    seal_answer(*proof, req, res);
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
    send_answer(res, std::move(answer_bytes), type);
  });

  server->Post("/ipc-dialog", [host, proof](const httplib::Request& req, httplib::Response& res) {
    seal_answer(*proof, req, res);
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
  });

  // Events travel as a server-sent-event stream that the page reads with fetch (so the pass can go in a header).
  server->Get("/ipc-events", [host, proof](const httplib::Request& req, httplib::Response& res) {
    seal_answer(*proof, req, res);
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

  std::printf("Korvel at http://%s:%d/#token=%s\n", address.c_str(), port, ticket.c_str());
  std::fflush(stdout);

  std::thread([server] {
    server->serve_forever();
    std::fprintf(stderr, "error while running Korvel\n");
    std::_Exit(1);
  }).detach();
  host->main.run();
}

}  // namespace korvel
