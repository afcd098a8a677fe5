// The loopback host's connections until their requests are in: accepted within the limits, read up to the end of
// their request (head and body) without holding a thread, judged strictly as soon as the head is in, then handed
// to a pool thread; a connection kept alive comes back here for its next request.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection_limits.h"
#include "request_head.h"

namespace korvel {

// A request read whole, on its way to a pool thread.
struct ReadRequest {
  int fd = -1;
  std::string ip;
  int port = 0;
  std::deque<std::string> parts;  // the forwarded head, then the body's blocks
  std::string rest;               // what the client sent after it (a pipelined request)
  bool trusted = false;           // it carries the ticket, or the head tag of one of its channels
  // The address and port the connection reached this host's socket at ("127.A.B.C", PORT).
  std::string local_ip;
  int local_port = 0;
};

// One thread watches every connection until its request is complete, so a crowd of slow, idle or trickling
// clients costs descriptors and memory within the limits, never threads.
class ConnectionPoller {
 public:
  // Serves a request read whole; called on a pool thread (the trusted pool for trusted requests).
  using Serve = std::function<void(ReadRequest)>;

  // `limits` and `check` are read as long as the poller lives; `check` judges every head.
  ConnectionPoller(const ConnectionLimits& limits, std::vector<int> listen_fds, const HeadCheck& check, Serve serve);
  ~ConnectionPoller();
  ConnectionPoller(const ConnectionPoller&) = delete;
  ConnectionPoller& operator=(const ConnectionPoller&) = delete;

  // Accepts and reads connections; returns only when waiting on them fails.
  bool run();

  // Called from pool threads once a request is answered: its connection waits for its next request (what the
  // client sent after this one first), or, unless `keep_alive`, is shut for writing, drained and closed.
  void give_back(ReadRequest answered, bool keep_alive);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvel
