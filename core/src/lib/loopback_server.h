// The loopback host's connections: accepted and read up to the end of their request head without
// holding a thread, checked strictly, then served by the HTTP library on a pool thread.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct ConnectionLimits {
  int backlog = 1024;
  // Connections one client address may hold open; a further one is closed as soon as it is accepted.
  std::size_t per_client = 512;
  std::size_t total = 4096;
  // A request head must be complete this long after its first byte, however slowly it trickles in.
  std::chrono::milliseconds head_deadline{10'000};
  // How long a new connection, or one between requests, may stay silent.
  std::chrono::milliseconds first_byte_wait{5'000};
  std::chrono::milliseconds keep_alive_wait{2'000};
  // One read or write of a body that makes no progress for this long ends its connection.
  std::chrono::milliseconds io_timeout{5'000};
  std::size_t max_head_bytes = 32 << 10;
  std::size_t max_header_lines = 100;
  // Threads for requests whose head has arrived: bodies, commands and answers.
  std::size_t threads = 64;
};

// Why a complete request head (request line, header lines, the empty line) is refused; nothing when it
// may go on. Refused: more header lines than `max_lines`, a header line without a colon or with a
// malformed name, Content-Length values that are not numbers or differ, and any Transfer-Encoding but
// chunked (a body the server would read otherwise than the client sent it).
std::optional<std::string> request_head_fault(std::string_view head, std::size_t max_lines);

// Where a complete request head ends in `bytes` (the index just past its empty line), if it does.
std::optional<std::size_t> request_head_end(std::string_view bytes);

class LoopbackServer : public httplib::Server {
 public:
  explicit LoopbackServer(ConnectionLimits limits = {});
  ~LoopbackServer() override;

  // Binds to `host`:`port` (0: any free port) and returns the port, or -1.
  int bind_loopback(const std::string& host, int port);
  // Accepts and serves connections; returns only when the listening socket fails.
  bool serve_forever();

 private:
  struct Poller;
  void serve_connection(int fd, std::string buffered, std::string remote_ip, int remote_port, int local_port);

  ConnectionLimits limits_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::unique_ptr<Poller> poller_;
};

}  // namespace korvel
