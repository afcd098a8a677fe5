// How the loopback host and its page come to trust each other: the head check, the proof and the answers' seals.
#include "page_trust.h"

#include <sodium.h>

#include <utility>

#include "json.h"
#include "loopback_guard.h"
#include "loopback_server.h"

namespace korvel {

std::string random_token() {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  return hex;
}

// A new session for every run: what a page was given by an earlier run is worth nothing here.
PageTrust::PageTrust(std::string key, int port, std::vector<std::string> addresses)
    : port_(port),
      addresses_(std::move(addresses)),
      ticket_(random_token()),
      proof_(std::move(key), ticket_, port, random_token()) {}

void PageTrust::guard(LoopbackServer& server) const {
  // Another site in the same browser must neither read nor drive the core, and a request that will be
  // refused is answered before a byte of its body is read.
  server.set_head_check([guard = LoopbackGuard{port_, ticket_, proof_.pass(), addresses_}](const RequestHead& head) {
    return guard.judge(head);
  });

  // The page asks this before it trusts the program at its address with anything: it carries no secret,
  // and its answer shows that this host holds the page's key without sending it.
  server.Get("/ipc-proof", [this](const httplib::Request& req, httplib::Response& res) {
    const auto answer = proof_.prove(req.get_param_value("challenge"));
    if (!answer) {
      res.status = 400;
      return res.set_content("expected a challenge of 64 hex digits", "text/plain; charset=utf-8");
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content("{\"session\":" + json_quote(proof_.session()) + ",\"proof\":" + json_quote(answer->proof) +
                        ",\"key\":" + json_quote(answer->key) + "}",
                    "application/json");
  });
}

httplib::Server::Handler PageTrust::sealed(httplib::Server::Handler handler) const {
  return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    seal(req, res);
    handler(req, res);
  };
}

httplib::Server::HandlerWithContentReader PageTrust::sealed(httplib::Server::HandlerWithContentReader handler) const {
  return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& read_content) {
    seal(req, res);
    handler(req, res, read_content);
  };
}

// Seals the answer to a call the page numbered.
void PageTrust::seal(const httplib::Request& req, httplib::Response& res) const {
  if (const auto seal = proof_.seal(req.get_header_value("X-Korvel-Call"))) res.set_header("X-Korvel-Answer", *seal);
}

}  // namespace korvel
