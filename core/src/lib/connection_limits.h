// The limits the loopback host holds its connections to: how many, how long they may stay silent or trickle, how
// large a request may be, and the threads that answer.
#pragma once

#include <chrono>
#include <cstddef>

namespace korvel {

struct ConnectionLimits {
  int backlog = 1024;
  // Connections open at once, whoever holds them (every local client comes from the same address). At
  // the limit a connection waiting for a request head is closed to make room, so a new one (the page's) always
  // gets in: the oldest of those not known to be a ticket holder's first, then the ticket holders' own between
  // their requests. A request that carries the ticket is never closed to make room.
  std::size_t total = 4096;
  // Of them, connections not known to be a ticket holder's (waiting for their first head, or refused and
  // closing): past this many (and past seven eighths of `total`) the oldest of them is closed for each new one.
  std::size_t unknown = 3584;
  // A request head must be complete this long after its first byte, however slowly it trickles in.
  std::chrono::milliseconds head_deadline{10'000};
  // How long a new connection may stay silent while there is room (the limits close the oldest silent ones first
  // when there is not): a ticket holder busy building a large request may connect some seconds before it sends.
  std::chrono::milliseconds first_byte_wait{60'000};
  std::chrono::milliseconds keep_alive_wait{2'000};
  // A body must be complete this long after its head, however it trickles in, and a second more for each
  // `body_rate` bytes it announces (or has sent, chunked): a ticket holder's large save on a busy machine is not
  // cut for taking longer than a small one.
  std::chrono::milliseconds body_deadline{30'000};
  std::size_t body_rate = std::size_t(1) << 20;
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
