// The page's channel on the loopback host's server: the exchange's hello, and each sealed call opened, handed to the
// host's own handlers by the path it names, and answered sealed for its channel alone.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page_channels.h"

namespace korvel {

// What one of the host's handlers answers: a status, a content type and the bytes, which `hold` keeps alive.
struct RoutedAnswer {
  int status = 200;
  std::string type;
  std::string_view bytes;
  std::shared_ptr<const void> hold;

  static RoutedAnswer text(int status, std::string text, std::string type = "text/plain; charset=utf-8");
};

// One page's event stream: `next` waits a while for what the host tells the page and appends it (each a JSON
// text), appending nothing when nothing came; `end` is called once the stream is over.
struct EventFeed {
  std::function<void(std::vector<std::string>&)> next;
  std::function<void()> end;
};

// The host's handlers a call goes to, each given the page that asked (as its channel's hello named it).
struct ChannelTargets {
  // A command by name, with its arguments' JSON text; the answer once the command answered.
  std::function<RoutedAnswer(std::string name, std::string args, std::string page)> command;
  // A dialog's answer ({id, value}).
  std::function<RoutedAnswer(std::string body, std::string page)> dialog;
  // The page's event stream.
  std::function<EventFeed(std::string page)> events;
};

// Serves GET /ipc-hello (the exchange) and POST /ipc-call (sealed calls) on `server`. `reached_at` names the address
// and port ("127.A.B.C:PORT") a request's connection reached this host's own socket at. Only requests the head check
// let through get here: a hello with the ticket's tag, a call head with its channel's tag.
void serve_channel(httplib::Server& server, PageChannels& channels,
                   std::function<std::string(const httplib::Request&)> reached_at, ChannelTargets targets);

}  // namespace korvel
