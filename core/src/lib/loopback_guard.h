// Who may use the loopback host: the page this run served, from its own origin, over a channel it made with this
// run's ticket, or a tool with that ticket itself. Judged from the request head alone, before any byte of a body is
// read.
#pragma once

#include <string>
#include <vector>

#include "page_channels.h"
#include "request_head.h"

namespace korvel {

struct LoopbackGuard {
  int port = 0;
  // The ticket of the address this run printed (fresh for every run), as tools send it.
  std::string token;
  // The page's channels, which judge a hello's tag and a call's head; none is taken while there are none.
  const PageChannels* channels = nullptr;
  // The loopback addresses ("127.A.B.C") this host serves on `port`: the one it printed and those of earlier runs
  // it serves again for their pages. No request naming any other is taken.
  std::vector<std::string> addresses;

  // Refuses a request naming another host or origin (DNS rebinding, another site in the same browser,
  // "localhost", which may name another program's socket on ::1, an address this host does not serve, a page of
  // one served address calling another), naming one of them twice; a hello without the tag of this run's ticket
  // for its key; a call whose head names no channel of this run, or a number it took, or carries another tag; a
  // plain command, event stream or dialog answer without the ticket; and any method or body the route does not
  // take. Everything but the page's own files is trusted once it passes.
  HeadVerdict judge(const RequestHead& head) const;
};

}  // namespace korvel
