// The loopback host's connections. One thread watches every connection until its request is complete,
// head and body (so a crowd of slow, idle or trickling clients costs descriptors and memory within the
// limits, never threads); a pool thread then lets the HTTP library route and answer from what was read,
// and a connection kept alive comes back here.
#include "loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>

#include "common/http_reason.h"

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;

// Set by the response hook on the thread that answers: the answer said the connection ends.
thread_local bool t_close_after = false;

// The answer's bytes that lie in a file as well, on the thread that answers (`AnswerFromFile`).
thread_local std::string_view t_file_bytes;
thread_local int t_file_fd = -1;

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

bool is_token(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A control character other than a tab, which field values may hold.
bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c != '\t' && is_control(static_cast<unsigned char>(c)); });
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path as the library will route it: every "%XX" decoded. Nothing for a broken escape or a control
// character, before or after decoding.
std::optional<std::string> decode_path(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      if (i + 2 >= raw.size()) return std::nullopt;
      const int hi = hex_digit(raw[i + 1]), lo = hex_digit(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (is_control(static_cast<unsigned char>(c))) return std::nullopt;
    out += c;
  }
  return out;
}

// A target the library decodes to exactly `path` whatever its own decoder makes of other escapes: only
// letters, digits, "-._~/" stay as they are.
std::string encode_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || std::strchr("-._~/", c) != nullptr) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// The head the library reads, but for the body's length and the empty line: the request line with the
// decoded path encoded plainly, and the fields as sent but those of the body's framing.
std::string forwarded_head(const RequestHead& h) {
  const std::size_t query = h.target.find('?');
  std::string out;
  out.reserve(256);
  out.append(h.method).append(" ").append(encode_path(h.path));
  if (query != std::string_view::npos) out.append(h.target.substr(query));
  out.append(" ").append(h.version).append("\r\n");
  for (const auto& [name, value] : h.fields) {
    if (same_name(name, "Content-Length") || same_name(name, "Transfer-Encoding") || same_name(name, "Expect"))
      continue;
    out.append(name).append(": ").append(value).append("\r\n");
  }
  return out;
}

std::string status_answer(int status, std::string_view text) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(http_reason_phrase(status)) +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
                    "\r\nConnection: close\r\n\r\n";
  out += text;
  return out;
}

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// A header or trailer line's shape: a token name, a colon, a value without control characters but tabs.
bool is_field_line(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return false;
  return !has_control(line.substr(colon + 1));
}

// What may follow a chunk's size: nothing, or extensions after a ";" without control characters.
bool is_chunk_extension(std::string_view rest) { return rest.empty() || (rest.front() == ';' && !has_control(rest)); }

// The writes of a server's answers that wait on their reader with no clock, at most `most` at once: readers that
// stop for good hold no more than these threads (and their answers' memory), and the others keep the clock.
struct UnclockedWaits {
  std::atomic<std::size_t> now{0};
  std::size_t most = 0;
};

// One request's bytes as read by the poller, given to the library in order and freed as it reads them;
// answers go straight to the socket, each write waiting at most `timeout` for the socket to move, or, given
// `unclocked` while it has room, as long as the connection lives.
class ReadStream final : public httplib::Stream {
 public:
  ReadStream(int fd, std::deque<std::string> parts, std::string ip, int port, int local_port,
             std::chrono::milliseconds timeout, UnclockedWaits* unclocked)
      : fd_(fd),
        parts_(std::move(parts)),
        ip_(std::move(ip)),
        port_(port),
        local_port_(local_port),
        timeout_ms_(static_cast<int>(timeout.count())),
        unclocked_(unclocked) {}

  // Only the request read is ever read: past it the stream ends, so the library cannot wait on a client.
  bool is_readable() const override { return !parts_.empty(); }
  bool is_writable() const override { return wait(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    while (!parts_.empty() && pos_ == parts_.front().size()) next_part();
    if (parts_.empty()) return 0;
    const std::string& part = parts_.front();
    const size_t n = std::min(size, part.size() - pos_);
    std::memcpy(ptr, part.data() + pos_, n);
    pos_ += n;
    if (pos_ == part.size()) next_part();
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    const ssize_t from_file = send_from_file(ptr, size);
    if (from_file < 0) return -1;
    const auto skip = static_cast<size_t>(from_file);
    const size_t rest = size - skip;
    const ssize_t put =
        put_all(rest, [&](size_t done) { return ::send(fd_, ptr + skip + done, rest - done, MSG_NOSIGNAL); });
    return put == static_cast<ssize_t>(rest) ? static_cast<ssize_t>(size) : -1;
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

  bool all_read() const { return parts_.empty(); }

 private:
  void next_part() {
    parts_.pop_front();
    pos_ = 0;
  }

  // Sends `ptr`..`size` from the answer's file where it lies there; how much it sent (0 when it does not
  // lie there), or -1 when the socket did not move in time.
  ssize_t send_from_file(const char* ptr, size_t size) const {
    const auto from = reinterpret_cast<std::uintptr_t>(t_file_bytes.data());
    const auto at = reinterpret_cast<std::uintptr_t>(ptr);
    if (t_file_fd < 0 || size == 0 || at < from || at - from > t_file_bytes.size() ||
        size > t_file_bytes.size() - (at - from))
      return 0;
    off_t offset = static_cast<off_t>(at - from);
    // sendfile has no MSG_NOSIGNAL: a client gone away would end the whole host with SIGPIPE. Held back on
    // this thread meanwhile, and taken back before the thread lets it through again.
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    // Where the file cannot be sent from, or the connection broke, the rest goes from memory, which holds
    // the same bytes: the file is sent all the same, and the broken connection fails there.
    const ssize_t done = put_all(size, [&](size_t sent) { return ::sendfile(fd_, t_file_fd, &offset, size - sent); });
    sigset_t pending;
    if (!sigismember(&before, SIGPIPE) && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
      const timespec now{0, 0};
      while (::sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return done;
  }

  // Puts `size` bytes, `put(done)` sending what is left after the first `done`, and waits while the
  // socket is full; how many went before `put` failed (all of them when it did not), or -1 when the socket
  // did not move in time.
  template <class Put>
  ssize_t put_all(size_t size, Put put) const {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = put(done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait(POLLOUT)) return -1;
      } else {
        break;
      }
    }
    return static_cast<ssize_t>(done);
  }

  bool wait(short events) const {
    pollfd p{fd_, events, 0};
    const bool unclocked = unclocked_ != nullptr && unclocked_->now.fetch_add(1) < unclocked_->most;
    int n = 0;
    while ((n = ::poll(&p, 1, unclocked ? -1 : timeout_ms_)) < 0 && errno == EINTR) {
    }
    if (unclocked_ != nullptr) unclocked_->now.fetch_sub(1);
    return n > 0 && (p.revents & (events | POLLHUP)) != 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
  }

  int fd_;
  std::deque<std::string> parts_;
  size_t pos_ = 0;
  std::string ip_;
  int port_;
  int local_port_;
  int timeout_ms_;
  UnclockedWaits* unclocked_;
};

// A request body as it arrives: counted off against Content-Length, or unchunked, into blocks of at most
// a few megabytes (each freed as soon as the library has read it). Never more than `max` bytes are kept.
class BodyReader {
 public:
  enum class State { More, Done, TooLarge, Malformed };

  BodyReader(const RequestHead& head, std::size_t max) : max_(max) {
    if (head.chunked) {
      stage_ = Stage::Size;
    } else {
      remaining_ = head.content_length.value_or(0);
      if (remaining_ == 0) stage_ = Stage::Done;
    }
  }

  // Takes what belongs to the body from the front of `bytes`; `used` says how much.
  State take(std::string_view bytes, std::size_t& used) {
    used = 0;
    while (used < bytes.size() && stage_ != Stage::Done) {
      const std::string_view rest = bytes.substr(used);
      switch (stage_) {
        case Stage::Data: {
          const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, rest.size()));
          keep(rest.substr(0, n));
          used += n;
          remaining_ -= n;
          if (remaining_ == 0) stage_ = chunked_ ? Stage::DataEnd : Stage::Done;
          break;
        }
        case Stage::Size:
        case Stage::DataEnd:
        case Stage::Trailer: {
          const std::size_t eol = rest.find('\n');
          const std::size_t n = eol == std::string_view::npos ? rest.size() : eol + 1;
          line_.append(rest.substr(0, n));
          used += n;
          if (line_.size() > kMaxLine) return State::Malformed;
          if (eol == std::string_view::npos) break;
          if (const State s = end_of_line(); s != State::More) return s;
          break;
        }
        case Stage::Done:
          break;
      }
    }
    if (stage_ == Stage::Done) return State::Done;
    return State::More;
  }

  // The bytes of the body kept so far.
  std::size_t size() const { return size_; }
  std::deque<std::string> take_blocks() { return std::move(blocks_); }

 private:
  enum class Stage { Size, Data, DataEnd, Trailer, Done };
  static constexpr std::size_t kMaxLine = 4096;
  static constexpr std::size_t kBlock = std::size_t(4) << 20;

  State end_of_line() {
    std::string_view line = line_;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    switch (stage_) {
      case Stage::Size: {
        // The size in hex, then nothing but white space or extensions (";name=value", which are dropped).
        const std::size_t digits_end = std::min(line.find_first_not_of("0123456789abcdefABCDEF"), line.size());
        if (digits_end == 0 || !is_chunk_extension(trim(line.substr(digits_end)))) return State::Malformed;
        std::string_view digits = line.substr(0, digits_end);
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
        // More digits than 64 bits hold: far past any limit, and refused before they could wrap around.
        if (digits.size() > 16) return State::TooLarge;
        std::uint64_t size = 0;
        for (const char c : digits) size = size * 16 + static_cast<std::uint64_t>(hex_digit(c));
        // Refused as soon as a chunk announces more than the limit leaves.
        if (size > max_ - size_) return State::TooLarge;
        chunked_ = true;
        remaining_ = size;
        stage_ = size == 0 ? Stage::Trailer : Stage::Data;
        break;
      }
      case Stage::DataEnd:
        if (!line.empty()) return State::Malformed;
        stage_ = Stage::Size;
        break;
      case Stage::Trailer:
        trailer_bytes_ += line_.size();
        if (trailer_bytes_ > kMaxLine * 8) return State::Malformed;
        // Trailer fields are dropped, but read as strictly as the head's.
        if (line.empty()) {
          stage_ = Stage::Done;
        } else if (!is_field_line(line)) {
          return State::Malformed;
        }
        break;
      case Stage::Data:
      case Stage::Done:
        break;
    }
    line_.clear();
    return State::More;
  }

  void keep(std::string_view bytes) {
    while (!bytes.empty()) {
      if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        // A body of known length gets a block of its own size; chunks go into blocks of at least 64 KiB.
        const std::uint64_t want = chunked_ ? std::max<std::uint64_t>(remaining_, 64 << 10) : remaining_;
        blocks_.emplace_back();
        blocks_.back().reserve(static_cast<std::size_t>(std::min<std::uint64_t>(want, kBlock)));
      }
      std::string& block = blocks_.back();
      const std::size_t n = std::min(bytes.size(), block.capacity() - block.size());
      block.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
      size_ += n;
    }
  }

  std::size_t max_;
  Stage stage_ = Stage::Data;
  bool chunked_ = false;
  std::uint64_t remaining_ = 0;
  std::string line_;
  std::size_t trailer_bytes_ = 0;
  std::size_t size_ = 0;
  std::deque<std::string> blocks_;
};

}  // namespace

std::size_t RequestHead::count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [&](const auto& f) { return same_name(f.first, name); }));
}

std::optional<std::string_view> RequestHead::field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (same_name(n, name)) return v;
  return std::nullopt;
}

std::optional<std::size_t> request_head_end(std::string_view bytes, std::size_t from) {
  for (std::size_t at = bytes.find('\n', from); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    if (at + 1 < bytes.size() && bytes[at + 1] == '\n') return at + 2;
    if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') return at + 3;
  }
  return std::nullopt;
}

Result<RequestHead> read_request_head(std::string_view head, std::size_t max_lines) {
  RequestHead h;
  std::size_t lines = 0;
  bool first = true;
  bool lengths_differ = false;
  std::size_t encodings = 0;
  for (std::size_t at = 0; at < head.size();) {
    std::size_t end = head.find('\n', at);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      const std::size_t a = line.find(' ');
      const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
      if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos)
        return fail("a malformed request line");
      h.method = line.substr(0, a);
      h.target = line.substr(a + 1, b - a - 1);
      h.version = line.substr(b + 1);
      if (!is_token(h.method) || (h.version != "HTTP/1.1" && h.version != "HTTP/1.0"))
        return fail("a malformed request line");
      if (h.target.empty() || h.target[0] != '/' || std::any_of(h.target.begin(), h.target.end(), [](char c) {
            return c == ' ' || is_control(static_cast<unsigned char>(c));
          }))
        return fail("a request target that is not a plain path");
      auto path = decode_path(h.target.substr(0, h.target.find('?')));
      if (!path) return fail("a request target that is not a plain path");
      h.path = std::move(*path);
      continue;
    }
    if (line.empty()) break;
    if (++lines > max_lines) return fail("more than " + std::to_string(max_lines) + " header lines");
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fail("a header line without a colon");
    const std::string_view name = line.substr(0, colon);
    if (!is_token(name)) return fail("a malformed header name");
    const std::string_view value = trim(line.substr(colon + 1));
    if (has_control(value)) return fail("a control character in a header value");
    h.fields.emplace_back(name, value);
    if (same_name(name, "Content-Length")) {
      if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail("a Content-Length that is not a number");
      std::uint64_t n = 0;
      for (const char c : value) {
        // Past any size the host takes, the exact figure does not matter.
        n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX : n * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (h.content_length && *h.content_length != n) lengths_differ = true;
      h.content_length = n;
    } else if (same_name(name, "Transfer-Encoding")) {
      if (!same_name(value, "chunked")) return fail("a Transfer-Encoding other than chunked");
      ++encodings;
      h.chunked = true;
    }
  }
  if (first) return fail("a malformed request line");
  if (lengths_differ) return fail("two different Content-Length headers");
  if (encodings > 1) return fail("two Transfer-Encoding headers");
  if (h.chunked && h.content_length) return fail("both Content-Length and Transfer-Encoding");
  return h;
}

// A request read whole, on its way to a pool thread.
struct LoopbackServer::ReadRequest {
  int fd = -1;
  std::string ip;
  int port = 0;
  std::deque<std::string> parts;  // the forwarded head, then the body's blocks
  std::string rest;               // what the client sent after it (a pipelined request)
  bool trusted = false;           // it carries the page's token
};

// The thread that holds connections between requests and until their requests are in.
struct LoopbackServer::Poller {
  enum class Stage { Head, Body, Draining };
  struct Conn {
    int fd = -1;
    std::string ip;
    int port = 0;
    Stage stage = Stage::Head;
    std::string buf;  // the head so far
    // Where the search for the head's end goes on: a head trickling in a byte at a time is searched once,
    // not once a byte.
    std::size_t scanned = 0;
    Clock::time_point deadline;
    bool started = false;  // a byte of the current head has come
    // While it waits for a head (or is answered and closing), the connection may be closed for a newer one.
    std::list<int>::iterator in_line;
    bool lined_up = false;
    // The body stage: the head as the library will read it, and the body as it arrives.
    std::string forward;
    bool length_given = false;  // the forwarded head names the body's length (as read, chunks joined)
    std::optional<BodyReader> body;
    bool trusted = false;
    std::size_t drained = 0;
  };

  LoopbackServer& server;
  const ConnectionLimits& limits;
  int epoll_fd = -1;
  int wake_fd = -1;
  std::vector<int> listen_fds;
  bool accepting = true;
  std::unordered_map<int, Conn> conns;
  std::list<int> line;  // connections that may be closed to make room, oldest first
  std::size_t open = 0;
  std::vector<char> scratch = std::vector<char>(std::size_t(256) << 10);
  httplib::ThreadPool pool;
  httplib::ThreadPool public_pool;

  std::mutex mutex;  // guards `returned`
  std::vector<Conn> returned;
  // The page's answers that wait on it with no clock: at most half its threads, so a page that stops reading on
  // many connections still leaves the others to its calls.
  UnclockedWaits unclocked;

  Poller(LoopbackServer& s, const ConnectionLimits& l)
      : server(s), limits(l), pool(l.threads), public_pool(l.public_threads) {
    unclocked.most = l.threads / 2;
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

  void line_up(Conn& c) {
    if (c.lined_up) line.erase(c.in_line);
    c.in_line = line.insert(line.end(), c.fd);
    c.lined_up = true;
  }
  void leave_line(Conn& c) {
    if (c.lined_up) line.erase(c.in_line);
    c.lined_up = false;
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

  bool close_oldest_waiting() {
    if (line.empty()) return false;
    const auto it = conns.find(line.front());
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
    HeadVerdict verdict = server.head_check_ ? server.head_check_(*head) : HeadVerdict{};
    if (verdict.status != 0) return refuse(c, verdict.status, verdict.text);
    c.trusted = verdict.trusted;
    if (head->has_body() && head->version == "HTTP/1.1") {
      const auto expect = head->field("Expect");
      if (expect && same_name(*expect, "100-continue")) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
      }
    }
    c.body.emplace(*head, limits.max_body_bytes);
    c.forward = forwarded_head(*head);
    c.length_given = head->has_body() || head->method == "POST";
    c.stage = Stage::Body;
    c.deadline = Clock::now() + limits.body_deadline;
    leave_line(c);
    take_body(c, after);
  }

  void hand_on(Conn& c, std::string rest) {
    ReadRequest r;
    r.fd = c.fd;
    r.ip = std::move(c.ip);
    r.port = c.port;
    std::deque<std::string> blocks = c.body->take_blocks();
    if (c.length_given) c.forward.append("Content-Length: ").append(std::to_string(c.body->size())).append("\r\n");
    r.parts.push_back(std::move(c.forward.append("\r\n")));
    for (std::string& b : blocks) r.parts.push_back(std::move(b));
    r.rest = std::move(rest);
    r.trusted = c.trusted;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c.fd, nullptr);
    leave_line(c);
    (c.trusted ? pool : public_pool).enqueue([this, r = std::move(r)]() mutable {
      server.serve_request(std::move(r));
    });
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
        refuse(c, 408,
               "the request body did not arrive within " + std::to_string(limits.body_deadline.count() / 1000) + " s");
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

AnswerFromFile::AnswerFromFile(std::string_view bytes, int fd) : outer_bytes_(t_file_bytes), outer_fd_(t_file_fd) {
  t_file_bytes = bytes;
  t_file_fd = fd;
}

AnswerFromFile::~AnswerFromFile() {
  t_file_bytes = outer_bytes_;
  t_file_fd = outer_fd_;
}

LoopbackServer::LoopbackServer(ConnectionLimits limits) : limits_(limits) {
  // A connection kept alive serves any number of requests, and waits this long for the next one: the
  // library's own header would promise it for at most five.
  const auto wait = std::chrono::duration_cast<std::chrono::seconds>(limits_.keep_alive_wait);
  keep_alive_timeout_sec_ = static_cast<time_t>(wait.count());
  const std::string keep_alive = "timeout=" + std::to_string(wait.count());
  // The library adds its own connection headers beside a handler's, and a header set twice is sent
  // twice: every answer leaves with each header once, and a "close" anywhere closes.
  set_post_routing_handler([keep_alive](const httplib::Request&, httplib::Response& res) {
    bool close = false;
    httplib::Headers once;
    for (const auto& [name, value] : res.headers) {
      if (same_name(name, "Connection") && same_name(value, "close")) close = true;
      if (once.find(name) == once.end()) once.emplace(name, value);
    }
    if (close) {
      once.erase("Connection");
      once.erase("Keep-Alive");
      once.emplace("Connection", "close");
    } else if (const auto it = once.find("Keep-Alive"); it != once.end()) {
      it->second = keep_alive;
    }
    res.headers = std::move(once);
    t_close_after = close;
  });
}

LoopbackServer::~LoopbackServer() {
  for (const int fd : listen_fds_) ::close(fd);
}

int LoopbackServer::bind_loopback(const std::string& host, int port) {
  // Each open connection is a descriptor: make room for the crowd the limits allow, and no more than
  // the descriptors leave beside the host's own files.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    // Raised only: a larger limit is the user's (and the kernel worker's, which inherits it).
    const rlim_t wanted = limits_.total + 1024;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted && files.rlim_cur < files.rlim_max) {
      rlimit raised = files;
      raised.rlim_cur = std::min<rlim_t>(files.rlim_max, wanted);
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < limits_.total + 256)
      limits_.total = std::max<std::size_t>(16, files.rlim_cur > 256 ? files.rlim_cur - 256 : 0);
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
  listen_fds_.push_back(fd);
  if (listen_fds_.size() == 1) {
    port_ = ntohs(addr.sin_port);
    // The library stops streaming answers once it takes the server for shut down.
    svr_sock_ = fd;
  }
  return ntohs(addr.sin_port);
}

bool LoopbackServer::serve_forever() {
  if (listen_fds_.empty()) return false;
  poller_ = std::make_unique<Poller>(*this, limits_);
  poller_->listen_fds = listen_fds_;
  return poller_->run();
}

void LoopbackServer::serve_request(ReadRequest request) {
  // The page's answers go out whole however long the page takes to read them (its thread may be busy for seconds
  // after the first megabyte): the answer is held in memory already, and the connection's end ends the wait. Any
  // other client that stops reading is let go after the limit.
  ReadStream stream(request.fd, std::move(request.parts), request.ip, request.port, port_, limits_.io_timeout,
                    request.trusted ? &poller_->unclocked : nullptr);
  t_close_after = false;
  bool closed = false;
  const bool ok = process_request(stream, /*close_connection=*/false, closed, nullptr);
  Poller::Conn c;
  c.fd = request.fd;
  c.ip = std::move(request.ip);
  c.port = request.port;
  // A request the library left partly unread would put the next one out of step: close instead.
  if (ok && !closed && !t_close_after && stream.all_read()) {
    c.buf = std::move(request.rest);
  } else {
    ::shutdown(c.fd, SHUT_WR);
    c.stage = Poller::Stage::Draining;
    c.deadline = Clock::now() + std::chrono::seconds(1);
  }
  poller_->give_back(std::move(c));
}

}  // namespace korvel
