// The loopback host's connections: accepted and read up to the end of their request (head and body)
// without holding a thread, judged strictly as soon as the head is in, then served by the HTTP library
// on a pool thread from what was read.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace korvel {

struct ConnectionLimits {
  int backlog = 1024;
  // Connections open at once, whoever holds them (every local client comes from the same address). At
  // the limit the oldest connection still waiting for a request head is closed to make room, so a new
  // one (the page's) always gets in.
  std::size_t total = 4096;
  // A request head must be complete this long after its first byte, however slowly it trickles in.
  std::chrono::milliseconds head_deadline{10'000};
  // How long a new connection, or one between requests, may stay silent.
  std::chrono::milliseconds first_byte_wait{5'000};
  std::chrono::milliseconds keep_alive_wait{2'000};
  // A body must be complete this long after its head, however it trickles in.
  std::chrono::milliseconds body_deadline{30'000};
  // One write of an answer that makes no progress for this long ends its connection, unless the request carries
  // the page's token: the page's answers wait for it as long as its connection lives (at most half of `threads`
  // at once; past that, they too wait this long).
  std::chrono::milliseconds io_timeout{5'000};
  std::size_t max_head_bytes = 32 << 10;
  std::size_t max_header_lines = 100;
  // Command arguments carry whole kernel documents with scan meshes, and Base64 pictures.
  std::size_t max_body_bytes = std::size_t(256) << 20;
  // Threads for requests that the head check trusts (the page's calls), and for all others (the page's
  // files), so that clients without the token can never take the threads the page's calls need.
  std::size_t threads = 64;
  std::size_t public_threads = 16;
};

// A complete request head, read strictly. Views point into the text it was read from.
struct RequestHead {
  std::string_view method, target, version;
  std::string path;  // the target's path (before any "?"), percent-decoded
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  std::optional<std::uint64_t> content_length;
  bool chunked = false;

  std::size_t count(std::string_view name) const;
  // The first value of the field `name` (any letter case); nothing when there is none.
  std::optional<std::string_view> field(std::string_view name) const;
  bool has_body() const { return chunked || content_length.value_or(0) > 0; }
};

// Reads a complete request head (request line, header lines, the empty line). Refused with the reason:
// a request line that is not "METHOD /path HTTP/1.x", a path with a bad escape or a control character,
// more header lines than `max_lines`, a header line without a colon, with a malformed name or with a
// control character in its value, Content-Length values that are not numbers or differ, any
// Transfer-Encoding but chunked, and chunked beside Content-Length (a body the server would read
// otherwise than the client sent it).
Result<RequestHead> read_request_head(std::string_view head, std::size_t max_lines);

// Where a complete request head ends in `bytes` (the index just past its empty line), if it does. The
// bytes before `from` are known to hold no end but may hold the first line break of one.
std::optional<std::size_t> request_head_end(std::string_view bytes, std::size_t from = 0);

// What the head check decides: a refusal (status and text) or, with status 0, that the request may go on.
struct HeadVerdict {
  int status = 0;
  std::string text;
  // Carries the page's token: served by the threads kept for the page's calls.
  bool trusted = false;
};
using HeadCheck = std::function<HeadVerdict(const RequestHead&)>;

// While one lives on the thread that answers a request, what the answer writes from within `bytes` goes to
// the socket straight from `fd`, a sealed file holding the same bytes from its start: the kernel sends the
// file's pages, where a copy from a fresh mapping of them first faults each page in.
class AnswerFromFile {
 public:
  AnswerFromFile(std::string_view bytes, int fd);
  ~AnswerFromFile();
  AnswerFromFile(const AnswerFromFile&) = delete;
  AnswerFromFile& operator=(const AnswerFromFile&) = delete;

 private:
  std::string_view outer_bytes_;
  int outer_fd_;
};

class LoopbackServer : public httplib::Server {
 public:
  explicit LoopbackServer(ConnectionLimits limits = {});
  ~LoopbackServer() override;

  // Judges every request as soon as its head is in, before any byte of its body is read.
  void set_head_check(HeadCheck check) { head_check_ = std::move(check); }

  // Binds to `host`:`port` (0: any free port) and returns the port, or -1. Called again, it serves that
  // address too.
  int bind_loopback(const std::string& host, int port);
  // Accepts and serves connections; returns only when the listening socket fails.
  bool serve_forever();

 private:
  struct Poller;
  struct ReadRequest;
  void serve_request(ReadRequest request);

  ConnectionLimits limits_;
  HeadCheck head_check_;
  std::vector<int> listen_fds_;
  int port_ = 0;
  std::unique_ptr<Poller> poller_;
};

}  // namespace korvel
