// How the loopback host and its page come to trust each other: the ticket the printed address carries, the head
// check that admits only this run's page and tools, the proof the page asks for before it trusts the host, and the
// seal on every answer to its calls. The one place that knows how a request is admitted and an answer vouched for.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "host_proof.h"

namespace korvel {

class LoopbackServer;

// 64 random lower-case hex digits: a key, a ticket or a session.
std::string random_token();

class PageTrust {
 public:
  // `key`: what the hosts on `port` keep for the session (see host_proof.h); `addresses`: the loopback addresses
  // this host serves on `port`, the one it prints first. A fresh ticket and session are made for this run.
  PageTrust(std::string key, int port, std::vector<std::string> addresses);

  // The ticket the printed address carries, fresh for every run.
  const std::string& ticket() const { return ticket_; }

  // Judges every request on `server` by its head, before a byte of its body is read, and answers the page's
  // challenge (GET /ipc-proof). Called before any route that takes every other GET.
  void guard(LoopbackServer& server) const;

  // `handler`, its answers sealed for the call they answer, so that the page can tell they came from this host.
  httplib::Server::Handler sealed(httplib::Server::Handler handler) const;
  httplib::Server::HandlerWithContentReader sealed(httplib::Server::HandlerWithContentReader handler) const;

 private:
  void seal(const httplib::Request& req, httplib::Response& res) const;

  int port_;
  std::vector<std::string> addresses_;
  std::string ticket_;
  HostProof proof_;
};

}  // namespace korvel
