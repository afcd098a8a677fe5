// Who may use the loopback host: the page this run served, from its own origin, with its token. Judged
// from the request head alone, before any byte of a body is read.
#pragma once

#include <string>

#include "loopback_server.h"

namespace korvel {

struct LoopbackGuard {
  int port = 0;
  std::string token;

  // Refuses a request naming another host or origin (DNS rebinding, another site in the same browser),
  // naming one of them twice, or reaching the command bridge without the token; and any method or body
  // the route does not take. Requests that carry the token are trusted.
  HeadVerdict judge(const RequestHead& head) const;
};

}  // namespace korvel
