// Who may use the loopback host: the page this run served, from its own origin, with the pass this run gave it,
// or a tool with the token of the address this run printed. Judged from the request head alone, before any
// byte of a body is read.
#pragma once

#include <string>
#include <vector>

#include "request_head.h"

namespace korvel {

struct LoopbackGuard {
  int port = 0;
  // The token of the address this run printed (its ticket, fresh for every run), as tools send it.
  std::string token;
  // What a page sends once this run proved itself to it (`HostProof::pass`); none is taken while empty.
  std::string pass;
  // The loopback addresses ("127.A.B.C") this host serves on `port`: the one it printed and those of earlier runs
  // it serves again for their pages. No request naming any other is taken.
  std::vector<std::string> addresses;

  // Refuses a request naming another host or origin (DNS rebinding, another site in the same browser,
  // "localhost", which may name another program's socket on ::1, an address this host does not serve, a page of
  // one served address calling another), naming one of them twice, or reaching
  // the command bridge without the token or the pass; and any method or body the route does not take.
  // Requests that carry the token or the pass are trusted.
  HeadVerdict judge(const RequestHead& head) const;
};

}  // namespace korvel
