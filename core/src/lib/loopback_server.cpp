// The loopback host's connections. One thread watches every connection until its request head is
// complete (so a crowd of slow or idle clients costs descriptors, never threads), a pool thread then
// lets the HTTP library read the body, route and answer, and a connection kept alive comes back here.
#include "loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;

// Set by the response hooks on the thread that answers: the answer said the connection ends.
thread_local bool t_close_after = false;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_token_char(unsigned char c) { return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr; }

// A socket whose first bytes were already read by the poller; reads and writes wait at most `timeout`
// for the socket to move.
class BufferedSocketStream final : public httplib::Stream {
 public:
  BufferedSocketStream(int fd, std::string buffered, std::string ip, int port, int local_port,
                       std::chrono::milliseconds timeout)
      : fd_(fd),
        buf_(std::move(buffered)),
        ip_(std::move(ip)),
        port_(port),
        local_port_(local_port),
        timeout_ms_(static_cast<int>(timeout.count())) {}

  bool is_readable() const override { return pos_ < buf_.size() || wait(POLLIN); }
  bool is_writable() const override { return wait(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ == buf_.size() && size < kChunk) {
      // The library reads a head byte by byte: fill the buffer in chunks instead.
      buf_.resize(kChunk);
      pos_ = 0;
      const ssize_t got = receive(buf_.data(), kChunk);
      buf_.resize(got > 0 ? static_cast<size_t>(got) : 0);
      if (got <= 0) return got;
    }
    if (pos_ < buf_.size()) {
      const size_t n = std::min(size, buf_.size() - pos_);
      std::memcpy(ptr, buf_.data() + pos_, n);
      pos_ += n;
      return static_cast<ssize_t>(n);
    }
    return receive(ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t put = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
      if (put > 0) {
        done += static_cast<size_t>(put);
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait(POLLOUT)) return -1;
      } else {
        return -1;
      }
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = ip_;
    port = port_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = local_port_;
  }
  socket_t socket() const override { return fd_; }

  // What was read past the request just served: the start of the next one.
  std::string take_unread() { return buf_.substr(pos_); }

 private:
  static constexpr size_t kChunk = 16 << 10;

  bool wait(short events) const {
    pollfd p{fd_, events, 0};
    for (;;) {
      const int n = ::poll(&p, 1, timeout_ms_);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 && (p.revents & (events | POLLHUP)) != 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
    }
  }

  ssize_t receive(char* ptr, size_t size) {
    for (;;) {
      const ssize_t got = ::recv(fd_, ptr, size, 0);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (!wait(POLLIN)) return -1;
    }
  }

  int fd_;
  std::string buf_;
  size_t pos_ = 0;
  std::string ip_;
  int port_;
  int local_port_;
  int timeout_ms_;
};

std::string status_answer(int status, const char* reason, std::string_view text) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
                    "\r\nConnection: close\r\n\r\n";
  out += text;
  return out;
}

}  // namespace

std::optional<std::size_t> request_head_end(std::string_view bytes) {
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    if (at + 1 < bytes.size() && bytes[at + 1] == '\n') return at + 2;
    if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') return at + 3;
  }
  return std::nullopt;
}

std::optional<std::string> request_head_fault(std::string_view head, std::size_t max_lines) {
  std::size_t lines = 0;
  std::optional<std::string_view> length;
  bool first = true;
  for (std::size_t at = 0; at < head.size();) {
    std::size_t end = head.find('\n', at);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {  // the request line; the library judges it
      first = false;
      continue;
    }
    if (line.empty()) break;
    if (++lines > max_lines) return "more than " + std::to_string(max_lines) + " header lines";
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::string("a header line without a colon");
    const std::string_view name = line.substr(0, colon);
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); }))
      return std::string("a malformed header name");
    const std::string_view value = trim(line.substr(colon + 1));
    if (same_name(name, "Content-Length")) {
      if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string("a Content-Length that is not a number");
      std::string_view digits = value.substr(std::min(value.find_first_not_of('0'), value.size() - 1));
      if (length && *length != digits) return std::string("two different Content-Length headers");
      length = digits;
    } else if (same_name(name, "Transfer-Encoding")) {
      if (!same_name(value, "chunked")) return std::string("a Transfer-Encoding other than chunked");
    }
  }
  return std::nullopt;
}

// The thread that holds connections between requests and until their heads are in.
struct LoopbackServer::Poller {
  struct Conn {
    int fd = -1;
    std::uint32_t addr = 0;
    std::string ip;
    int port = 0;
    std::string buf;
    Clock::time_point deadline;
    bool started = false;   // a byte of the current head has come
    bool draining = false;  // answered and shut for writing: reading what the client still sends
    std::size_t drained = 0;
  };

  LoopbackServer& server;
  const ConnectionLimits& limits;
  int epoll_fd = -1;
  int wake_fd = -1;
  std::unordered_map<int, Conn> conns;
  httplib::ThreadPool pool;

  std::mutex mutex;  // guards the two below
  std::unordered_map<std::uint32_t, std::size_t> per_client;
  std::vector<Conn> returned;

  Poller(LoopbackServer& s, const ConnectionLimits& l) : server(s), limits(l), pool(l.threads) {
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

  // Called from pool threads: the connection comes back to wait for its next request, or to be drained
  // and closed.
  void give_back(Conn c) {
    {
      std::lock_guard lock(mutex);
      returned.push_back(std::move(c));
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }

  void accept_all(int listen_fd) {
    for (;;) {
      sockaddr_in addr{};
      socklen_t len = sizeof addr;
      const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      const std::uint32_t client = addr.sin_addr.s_addr;
      {
        std::lock_guard lock(mutex);
        std::size_t total = 0;
        for (const auto& [a, count] : per_client) total += count;
        std::size_t& mine = per_client[client];
        if (mine >= limits.per_client || total >= limits.total) {
          if (mine == 0) per_client.erase(client);
          ::close(fd);
          continue;
        }
        ++mine;
      }
      Conn c;
      c.fd = fd;
      c.addr = client;
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
      c.ip = text;
      c.port = ntohs(addr.sin_port);
      c.deadline = Clock::now() + limits.first_byte_wait;
      watch(fd);
      conns.emplace(fd, std::move(c));
    }
  }

  void close_conn(Conn& c) {
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    std::lock_guard lock(mutex);
    auto it = per_client.find(c.addr);
    if (it != per_client.end() && --it->second == 0) per_client.erase(it);
  }

  // Answers with `text` and lets the client read it before the connection goes: what it still sends
  // is read and dropped for a moment, so the close does not reset the answer away.
  void refuse(Conn& c, int status, const char* reason, std::string_view text) {
    const std::string answer = status_answer(status, reason, text);
    (void)::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    start_draining(c);
  }

  void start_draining(Conn& c) {
    ::shutdown(c.fd, SHUT_WR);
    c.draining = true;
    c.buf.clear();
    c.buf.shrink_to_fit();
    c.deadline = Clock::now() + std::chrono::seconds(1);
  }

  // Reads what has come; false when the connection is to be closed.
  bool on_readable(Conn& c) {
    char chunk[16 << 10];
    for (;;) {
      const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, 0);
      if (got == 0) return false;
      if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      if (c.draining) {
        c.drained += static_cast<std::size_t>(got);
        if (c.drained > (std::size_t(4) << 20)) return false;
        continue;
      }
      if (!c.started) {
        c.started = true;
        c.deadline = Clock::now() + limits.head_deadline;
      }
      c.buf.append(chunk, static_cast<std::size_t>(got));
      // Stop at the head: the body is the pool thread's to read.
      if (request_head_end(c.buf) || c.buf.size() > limits.max_head_bytes) return true;
    }
  }

  // Hands the connection on when its head is complete and sound; true when it left this thread.
  bool try_head(Conn& c) {
    if (c.draining) return false;
    // Blank lines before a request line are allowed and ignored.
    const std::size_t lead = c.buf.find_first_not_of("\r\n");
    if (lead == std::string::npos) {
      c.buf.clear();
      return false;
    }
    if (lead > 0) c.buf.erase(0, lead);
    const auto end = request_head_end(c.buf);
    if (!end) {
      if (c.buf.size() > limits.max_head_bytes)
        refuse(c, 431, "Request Header Fields Too Large", "the request head is too large");
      return false;
    }
    if (*end > limits.max_head_bytes) {
      refuse(c, 431, "Request Header Fields Too Large", "the request head is too large");
      return false;
    }
    if (auto fault = request_head_fault(std::string_view(c.buf).substr(0, *end), limits.max_header_lines)) {
      refuse(c, 400, "Bad Request", "bad request: " + *fault);
      return false;
    }
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c.fd, nullptr);
    pool.enqueue([this, c = std::move(c)]() mutable {
      server.serve_connection(c.fd, std::move(c.buf), std::move(c.ip), c.port, server.port_);
    });
    return true;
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
      if (!c.draining) {
        c.started = !c.buf.empty();
        c.deadline = Clock::now() + (c.started ? limits.head_deadline : limits.keep_alive_wait);
      }
      watch(fd);
      auto [it, fresh] = conns.insert_or_assign(fd, std::move(c));
      // A pipelined request may already be complete in what was read.
      if (try_head(it->second)) conns.erase(it);
    }
  }

  void sweep(Clock::time_point now) {
    for (auto it = conns.begin(); it != conns.end();) {
      if (it->second.deadline <= now) {
        close_conn(it->second);
        it = conns.erase(it);
      } else {
        ++it;
      }
    }
  }

  bool run(int listen_fd) {
    watch(listen_fd);
    std::vector<epoll_event> events(256);
    auto last_sweep = Clock::now();
    for (;;) {
      const int n = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), 100);
      if (n < 0 && errno != EINTR) return false;
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == listen_fd) {
          accept_all(listen_fd);
        } else if (fd == wake_fd) {
          take_returned();
        } else if (auto it = conns.find(fd); it != conns.end()) {
          Conn& c = it->second;
          if (!on_readable(c)) {
            close_conn(c);
            conns.erase(it);
          } else if (try_head(c)) {
            conns.erase(it);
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

LoopbackServer::LoopbackServer(ConnectionLimits limits) : limits_(limits) {
  // The library reads the connection header of the request; the answer's own "close" is ours to keep.
  set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.get_header_value("Connection") == "close") t_close_after = true;
  });
}

LoopbackServer::~LoopbackServer() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

int LoopbackServer::bind_loopback(const std::string& host, int port) {
  // Each open connection is a descriptor: make room for the crowd the limits allow.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, limits_.total + 1024);
    (void)::setrlimit(RLIMIT_NOFILE, &files);
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, limits_.backlog) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  listen_fd_ = fd;
  port_ = ntohs(addr.sin_port);
  // The library stops streaming answers once it takes the server for shut down.
  svr_sock_ = fd;
  return port_;
}

bool LoopbackServer::serve_forever() {
  if (listen_fd_ < 0) return false;
  poller_ = std::make_unique<Poller>(*this, limits_);
  return poller_->run(listen_fd_);
}

void LoopbackServer::serve_connection(int fd, std::string buffered, std::string remote_ip, int remote_port,
                                      int local_port) {
  BufferedSocketStream stream(fd, std::move(buffered), remote_ip, remote_port, local_port, limits_.io_timeout);
  t_close_after = false;
  bool closed = false;
  const bool ok = process_request(stream, /*close_connection=*/false, closed, nullptr);
  Poller::Conn c;
  c.fd = fd;
  ::inet_pton(AF_INET, remote_ip.c_str(), &c.addr);
  c.ip = std::move(remote_ip);
  c.port = remote_port;
  if (ok && !closed && !t_close_after) {
    c.buf = stream.take_unread();
  } else {
    ::shutdown(fd, SHUT_WR);
    c.draining = true;
    c.deadline = Clock::now() + std::chrono::seconds(1);
  }
  poller_->give_back(std::move(c));
}

}  // namespace korvel
