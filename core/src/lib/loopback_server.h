// The loopback host's server: the HTTP library's routing and answers over connections that the host accepts and
// reads itself (see connection_poller.h), each request answered on a pool thread from what was read.
#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "answer_stream.h"
#include "connection_limits.h"
#include "request_head.h"

namespace korvel {

class ConnectionPoller;
struct ReadRequest;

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

  // Called by a handler of `req`: what the answer writes from within `bytes` goes to the socket straight from
  // `fd`, a sealed file holding the same bytes from its start, where the kernel sends the file's pages (a copy
  // from a fresh mapping of them first faults each page in). Both stay valid until the answer is sent: the
  // answer's content provider holds them.
  void answer_from_file(const httplib::Request& req, std::string_view bytes, int fd);

  // The address and port of this host's own socket that `req`'s connection reached ("127.A.B.C:PORT"), whatever
  // its Host header says; empty outside a handler of `req`.
  std::string reached_at(const httplib::Request& req);

 private:
  // One request in the library's hands, from its routing to its answer's last byte: the stream it is answered
  // on, and whether the answer ends its connection.
  struct Exchange {
    AnswerStream& stream;
    bool answered = false;  // the answer's headers were settled for this request
    bool close_after = false;
  };
  Exchange* exchange_of(const httplib::Request& req);
  void serve_request(ReadRequest request);

  ConnectionLimits limits_;
  HeadCheck head_check_;
  std::vector<int> listen_fds_;
  int port_ = 0;
  // The page's answers that wait on it with no clock: at most half its threads, so a page that stops reading on
  // many connections still leaves the others to its calls.
  UnclockedWaits unclocked_;
  std::mutex exchanges_mutex_;
  std::unordered_map<const httplib::Request*, Exchange*> exchanges_;
  std::unique_ptr<ConnectionPoller> poller_;
};

}  // namespace korvel
