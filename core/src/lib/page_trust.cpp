// How the loopback host and its page come to trust each other: a fresh ticket and run, and the head check.
#include "page_trust.h"

#include <utility>

#include "loopback_guard.h"
#include "loopback_server.h"
#include "random_hex.h"

namespace korvel {

// A new ticket and a new run for every run: nothing a page or a tool was given by an earlier run is worth anything
// here.
PageTrust::PageTrust(int port, std::vector<std::string> addresses)
    : port_(port), addresses_(std::move(addresses)), ticket_(random_hex(32)), channels_(ticket_, random_hex(32)) {}

void PageTrust::guard(LoopbackServer& server) const {
  // Another site in the same browser must neither read nor drive the core, and a request that will be
  // refused is answered before a byte of its body is read.
  server.set_head_check([guard = LoopbackGuard{port_, ticket_, &channels_, addresses_}](const RequestHead& head) {
    return guard.judge(head);
  });
}

}  // namespace korvel
