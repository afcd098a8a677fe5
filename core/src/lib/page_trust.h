// How the loopback host and its page come to trust each other: the ticket the printed address carries, the page's
// channels made with it, and the head check that admits only this run's page and tools. The one place that knows
// how a request is admitted.
#pragma once

#include <string>
#include <vector>

#include "page_channels.h"

namespace korvel {

class LoopbackServer;

class PageTrust {
 public:
  // `addresses`: the loopback addresses this host serves on `port`, the one it prints first. A fresh ticket and run
  // identity are made for this run, and nothing of them is kept anywhere but in this process's memory.
  PageTrust(int port, std::vector<std::string> addresses);

  // The ticket the printed address carries, fresh for every run.
  const std::string& ticket() const { return ticket_; }
  // The page's channels with this run, made with its ticket.
  PageChannels& channels() { return channels_; }

  // Judges every request on `server` by its head, before a byte of its body is read.
  void guard(LoopbackServer& server) const;

 private:
  int port_;
  std::vector<std::string> addresses_;
  std::string ticket_;
  PageChannels channels_;
};

}  // namespace korvel
