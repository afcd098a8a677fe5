// The limits the loopback host holds its connections to: how many, how long they may stay silent or trickle, how
// large a request may be, and the threads that answer.
#pragma once

#include <chrono>
#include <cstddef>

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

}  // namespace korvel
