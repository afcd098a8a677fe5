// The loopback host's connections until their requests are in. One thread watches every connection until its
// request is complete, head and body; a pool thread then serves what was read, and a connection kept alive comes
// back here.
#include "connection_poller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/http_reason.h"
#include "http_syntax.h"
#include "request_body.h"

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;

std::string status_answer(int status, std::string_view text) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(http_reason_phrase(status)) +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
                    "\r\nConnection: close\r\n\r\n";
  out += text;
  return out;
}

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

// The poller's thread and what it holds: every connection between requests and until its request is in.
struct ConnectionPoller::State {
  enum class Stage { Head, Body, Draining };
  struct Conn {
    int fd = -1;
    std::string ip;
    int port = 0;
    std::string local_ip;
    int local_port = 0;
    Stage stage = Stage::Head;
    std::string buf;  // the head so far
    // Where the search for the head's end goes on: a head trickling in a byte at a time is searched once,
    // not once a byte.
    std::size_t scanned = 0;
    Clock::time_point deadline;
    bool started = false;  // a byte of the current head has come
    // While it waits for a head (or is answered and closing), the connection may be closed for a newer one: in
    // the line of those not known to be a ticket holder's, or, once it carried the ticket, in the holders' line.
    std::list<int>::iterator in_line;
    bool lined_up = false;
    bool holder = false;
    // The body stage: the head as the library will read it, and the body as it arrives.
    std::string forward;
    bool length_given = false;  // the forwarded head names the body's length (as read, chunks joined)
    std::optional<BodyReader> body;
    bool trusted = false;
    std::size_t drained = 0;
    // When the body, announced or received so far, was due; a second more for each `body_rate` bytes.
    Clock::time_point head_at;
  };

  const ConnectionLimits& limits;
  const HeadCheck& check;
  Serve serve;
  int epoll_fd = -1;
  int wake_fd = -1;
  std::vector<int> listen_fds;
  bool accepting = true;
  std::unordered_map<int, Conn> conns;
  // Connections that may be closed to make room, oldest first: those not known to be a ticket holder's, then the
  // ticket holders' own between their requests.
  std::list<int> line;
  std::list<int> holders;
  std::size_t open = 0;
  // How many of the unknown connections are let in before the oldest of them goes for each new one.
  std::size_t unknown_limit = 0;
  std::vector<char> scratch = std::vector<char>(std::size_t(256) << 10);
  httplib::ThreadPool pool;
  httplib::ThreadPool public_pool;

  std::mutex mutex;  // guards `returned`
  std::vector<Conn> returned;

  State(const ConnectionLimits& l, std::vector<int> fds, const HeadCheck& c, Serve s)
      : limits(l),
        check(c),
        serve(std::move(s)),
        listen_fds(std::move(fds)),
        pool(l.threads),
        public_pool(l.public_threads) {
    unknown_limit = std::max<std::size_t>(1, std::min(l.unknown, l.total - l.total / 8));
    epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    watch(wake_fd);
  }

  void watch(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev);
  }

  std::list<int>& line_of(const Conn& c) { return c.holder ? holders : line; }

  void line_up(Conn& c) {
    leave_line(c);
    // a connection refused and closing is nobody's any more
    if (c.stage == Stage::Draining) c.holder = false;
    c.in_line = line_of(c).insert(line_of(c).end(), c.fd);
    c.lined_up = true;
  }
  void leave_line(Conn& c) {
    if (c.lined_up) line_of(c).erase(c.in_line);
    c.lined_up = false;
  }

  // Called from pool threads: the connection comes back to wait for its next request, or to be drained
  // and closed.
  void give_back(ReadRequest answered, bool keep_alive) {
    Conn c;
    c.fd = answered.fd;
    c.ip = std::move(answered.ip);
    c.port = answered.port;
    c.local_ip = std::move(answered.local_ip);
    c.local_port = answered.local_port;
    // it carried the ticket: it waits for its holder's next request behind every unknown connection
    c.holder = answered.trusted;
    if (keep_alive) {
      c.buf = std::move(answered.rest);
    } else {
      ::shutdown(c.fd, SHUT_WR);
      c.stage = Stage::Draining;
      c.deadline = Clock::now() + std::chrono::seconds(1);
    }
    {
      std::lock_guard lock(mutex);
      returned.push_back(std::move(c));
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }

  // Closes the oldest waiting connection not known to be a ticket holder's or, with `holders_too` and none of
  // those left, the oldest of the ticket holders' own between their requests; false when none waits.
  bool close_oldest_waiting(bool holders_too = true) {
    std::list<int>& from = !line.empty() || !holders_too ? line : holders;
    if (from.empty()) return false;
    const auto it = conns.find(from.front());
    close_conn(it->second);
    conns.erase(it);
    return true;
  }

  void watch_listeners() {
    for (const int fd : listen_fds) watch(fd);
  }

  void accept_all(int listen_fd) {
    for (;;) {
      sockaddr_in addr{};
      socklen_t len = sizeof addr;
      const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno != EMFILE && errno != ENFILE) return;
        if (close_oldest_waiting()) continue;
        // Every descriptor serves a request: wait for one to close rather than spin on the backlog.
        for (const int fd : listen_fds) ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
        accepting = false;
        return;
      }
      // the connections nobody knows yet are limited, and the first to go
      if (line.size() >= unknown_limit) close_oldest_waiting(false);
      if (open >= limits.total && !close_oldest_waiting()) {
        // Nothing waits that could make room: every connection is in the middle of a request.
        ::close(fd);
        continue;
      }
      ++open;
      // The library writes an answer's head and body apart: without this the body would wait for the
      // client's delayed acknowledgement of the head, some 40 ms a call.
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Conn c;
      c.fd = fd;
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
      c.ip = text;
      c.port = ntohs(addr.sin_port);
      // the address of this host's own socket it reached, which the page's exchange names
      sockaddr_in local{};
      socklen_t local_len = sizeof local;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) == 0) {
        char own[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &local.sin_addr, own, sizeof own);
        c.local_ip = own;
        c.local_port = ntohs(local.sin_port);
      }
      c.deadline = Clock::now() + limits.first_byte_wait;
      watch(fd);
      auto [it, fresh] = conns.emplace(fd, std::move(c));
      line_up(it->second);
    }
  }

  // Where the head in `c.buf` ends, if it is complete, looking only at what came since the last search.
  static std::optional<std::size_t> head_end(Conn& c) {
    const auto end = request_head_end(c.buf, c.scanned);
    // An end's first line break may stand in the last two bytes, its rest still to come.
    if (!end) c.scanned = c.buf.size() > 2 ? c.buf.size() - 2 : 0;
    return end;
  }

  void close_conn(Conn& c) {
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    leave_line(c);
    --open;
    if (!accepting) {
      watch_listeners();
      accepting = true;
    }
  }

  // Answers with `text` and lets the client read it before the connection goes: what it still sends
  // is read and dropped for a moment, so the close does not reset the answer away.
  void refuse(Conn& c, int status, std::string_view text) {
    const std::string answer = status_answer(status, text);
    (void)::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    start_draining(c);
  }

  void start_draining(Conn& c) {
    ::shutdown(c.fd, SHUT_WR);
    c.stage = Stage::Draining;
    c.buf = std::string();
    c.body.reset();
    c.forward = std::string();
    c.deadline = Clock::now() + std::chrono::seconds(1);
    line_up(c);
  }

  // Reads what has come; false when the connection is to be closed.
  bool on_readable(Conn& c) {
    // A fast client must not keep the other connections waiting: a few megabytes a turn.
    std::size_t budget = std::size_t(4) << 20;
    while (budget > 0) {
      const ssize_t got = ::recv(c.fd, scratch.data(), std::min(scratch.size(), budget), 0);
      if (got == 0) return false;
      if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      budget -= std::min(budget, static_cast<std::size_t>(got));
      const std::string_view bytes(scratch.data(), static_cast<std::size_t>(got));
      switch (c.stage) {
        case Stage::Draining:
          c.drained += bytes.size();
          if (c.drained > (std::size_t(4) << 20)) return false;
          break;
        case Stage::Head:
          if (!c.started) {
            c.started = true;
            c.deadline = Clock::now() + limits.head_deadline;
          }
          c.buf.append(bytes);
          // Stop at the head: what follows is judged once the head is.
          if (c.buf.size() > limits.max_head_bytes || head_end(c)) return true;
          break;
        case Stage::Body:
          if (!take_body(c, bytes)) return true;
          if (c.body && c.body->chunked()) c.deadline = body_due(c, c.body->size());
          break;
      }
    }
    return true;
  }

  // Feeds body bytes; false once the connection left the body stage (handed on or refused).
  bool take_body(Conn& c, std::string_view bytes) {
    std::size_t used = 0;
    switch (c.body->take(bytes, used)) {
      case BodyReader::State::More:
        return true;
      case BodyReader::State::TooLarge:
        refuse(c, 413, "the request is larger than " + mebibytes(limits.max_body_bytes));
        return false;
      case BodyReader::State::Malformed:
        refuse(c, 400, "bad request: a malformed chunked body");
        return false;
      case BodyReader::State::Done:
        hand_on(c, std::string(bytes.substr(used)));
        return false;
    }
    return false;
  }

  // Judges a complete head; the request is refused, or its body is read next.
  void try_head(Conn& c) {
    if (c.stage != Stage::Head) return;
    // Blank lines before a request line are allowed and ignored.
    const std::size_t lead = c.buf.find_first_not_of("\r\n");
    if (lead == std::string::npos) {
      c.buf.clear();
      c.scanned = 0;
      return;
    }
    if (lead > 0) {
      c.buf.erase(0, lead);
      c.scanned -= std::min(c.scanned, lead);
    }
    const auto end = head_end(c);
    if (!end || *end > limits.max_head_bytes) {
      if (c.buf.size() > limits.max_head_bytes) refuse(c, 431, "the request head is too large");
      return;
    }
    const std::string text = c.buf.substr(0, *end);
    const std::string after = c.buf.substr(*end);
    c.buf = std::string();
    c.scanned = 0;
    auto head = read_request_head(text, limits.max_header_lines);
    if (!head) return refuse(c, 400, "bad request: " + head.error());
    if (head->content_length && *head->content_length > limits.max_body_bytes)
      return refuse(c, 413, "the request is larger than " + mebibytes(limits.max_body_bytes));
    HeadVerdict verdict = check ? check(*head) : HeadVerdict{};
    if (verdict.status != 0) return refuse(c, verdict.status, verdict.text);
    c.trusted = verdict.trusted;
    if (head->has_body() && head->version == "HTTP/1.1") {
      const auto expect = head->field("Expect");
      if (expect && http::same_name(*expect, "100-continue")) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
      }
    }
    c.body.emplace(*head, limits.max_body_bytes);
    c.forward = forwarded_head(*head);
    c.length_given = head->has_body() || head->method == "POST";
    c.stage = Stage::Body;
    c.head_at = Clock::now();
    c.deadline = body_due(c, static_cast<std::size_t>(head->content_length.value_or(0)));
    leave_line(c);
    take_body(c, after);
  }

  // When a body of `bytes` bytes is due: its deadline, and a second more for each `body_rate` bytes.
  Clock::time_point body_due(const Conn& c, std::size_t bytes) const {
    const auto extra = std::chrono::seconds(bytes / std::max<std::size_t>(limits.body_rate, 1));
    return c.head_at + limits.body_deadline + std::chrono::duration_cast<Clock::duration>(extra);
  }

  void hand_on(Conn& c, std::string rest) {
    ReadRequest r;
    r.fd = c.fd;
    r.ip = std::move(c.ip);
    r.port = c.port;
    r.local_ip = std::move(c.local_ip);
    r.local_port = c.local_port;
    std::deque<std::string> blocks = c.body->take_blocks();
    if (c.length_given) c.forward.append("Content-Length: ").append(std::to_string(c.body->size())).append("\r\n");
    r.parts.push_back(std::move(c.forward.append("\r\n")));
    for (std::string& b : blocks) r.parts.push_back(std::move(b));
    r.rest = std::move(rest);
    r.trusted = c.trusted;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c.fd, nullptr);
    leave_line(c);
    (c.trusted ? pool : public_pool).enqueue([this, r = std::move(r)]() mutable { serve(std::move(r)); });
    c.fd = -1;  // no longer this thread's
  }

  void take_returned() {
    std::uint64_t count;
    (void)!::read(wake_fd, &count, sizeof count);
    std::vector<Conn> back;
    {
      std::lock_guard lock(mutex);
      back.swap(returned);
    }
    for (Conn& c : back) {
      const int fd = c.fd;
      if (c.stage != Stage::Draining) {
        c.started = !c.buf.empty();
        c.deadline = Clock::now() + (c.started ? limits.head_deadline : limits.keep_alive_wait);
      }
      watch(fd);
      auto [it, fresh] = conns.insert_or_assign(fd, std::move(c));
      it->second.lined_up = false;
      line_up(it->second);
      // A pipelined request may already be complete in what was read.
      settle(it);
    }
  }

  // After new bytes: goes on with a complete head, and lets go of a connection handed on.
  void settle(std::unordered_map<int, Conn>::iterator it) {
    Conn& c = it->second;
    if (c.stage == Stage::Head) try_head(c);
    if (c.fd < 0) conns.erase(it);
  }

  void sweep(Clock::time_point now) {
    for (auto it = conns.begin(); it != conns.end();) {
      Conn& c = it->second;
      if (c.deadline > now) {
        ++it;
      } else if (c.stage == Stage::Body) {
        const auto allowed = std::chrono::duration_cast<std::chrono::seconds>(c.deadline - c.head_at).count();
        refuse(c, 408, "the request body did not arrive within " + std::to_string(allowed) + " s");
        ++it;
      } else {
        close_conn(c);
        it = conns.erase(it);
      }
    }
  }

  bool run() {
    watch_listeners();
    std::vector<epoll_event> events(256);
    auto last_sweep = Clock::now();
    for (;;) {
      const int n = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), 100);
      if (n < 0 && errno != EINTR) return false;
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (std::find(listen_fds.begin(), listen_fds.end(), fd) != listen_fds.end()) {
          accept_all(fd);
        } else if (fd == wake_fd) {
          take_returned();
        } else if (auto it = conns.find(fd); it != conns.end()) {
          if (!on_readable(it->second)) {
            close_conn(it->second);
            conns.erase(it);
          } else {
            settle(it);
          }
        }
      }
      const auto now = Clock::now();
      if (now - last_sweep >= std::chrono::milliseconds(100)) {
        sweep(now);
        last_sweep = now;
      }
    }
  }
};

ConnectionPoller::ConnectionPoller(const ConnectionLimits& limits, std::vector<int> listen_fds, const HeadCheck& check,
                                   Serve serve)
    : state_(std::make_unique<State>(limits, std::move(listen_fds), check, std::move(serve))) {}

ConnectionPoller::~ConnectionPoller() = default;

bool ConnectionPoller::run() { return state_->run(); }

void ConnectionPoller::give_back(ReadRequest answered, bool keep_alive) {
  state_->give_back(std::move(answered), keep_alive);
}

}  // namespace korvel
