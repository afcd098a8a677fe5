// The page's channel on the loopback host's server: the hello, and sealed calls opened, routed and answered sealed.
#include "channel_routes.h"

#include <algorithm>

namespace korvel {

namespace {

constexpr const char* kOctets = "application/octet-stream";

void refuse(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content(text, "text/plain; charset=utf-8");
}

// `answer` sealed for `call`, sent as it is: on the loopback, compressing costs more than it saves (and a content
// provider, unlike a body, is never compressed by the server).
void send_sealed(httplib::Response& res, const OpenedCall& call, RoutedAnswer answer) {
  auto sealed = std::make_shared<const std::string>(seal_answer(call, answer.status, answer.type, answer.bytes));
  // the plain answer goes as soon as it is sealed: only the sealed bytes wait for the page
  answer.hold.reset();
  res.set_content_provider(sealed->size(), kOctets, [sealed](size_t offset, size_t length, httplib::DataSink& sink) {
    return sink.write(sealed->data() + offset, std::min(length, sealed->size() - offset));
  });
}

// The stream of sealed records that answers a call for the page's events: one record showing the stream is the
// host's, then one a message, and a comment while nothing comes so the connection's end is noticed.
void send_events(httplib::Response& res, const OpenedCall& call, EventFeed feed) {
  struct Stream {
    EventRecords records;
    EventFeed feed;
    bool opened = false;
  };
  auto stream = std::make_shared<Stream>(Stream{EventRecords(call), std::move(feed)});
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [stream](size_t, httplib::DataSink& sink) {
        std::string out;
        if (!stream->opened) {
          stream->opened = true;
          out = stream->records.next("");
        } else {
          std::vector<std::string> messages;
          stream->feed.next(messages);
          for (const std::string& m : messages) out += stream->records.next(m);
          if (messages.empty()) out = ": keep-alive\n\n";
        }
        return sink.write(out.data(), out.size());
      },
      [stream](bool) {
        if (stream->feed.end) stream->feed.end();
      });
}

}  // namespace

RoutedAnswer RoutedAnswer::text(int status, std::string text, std::string type) {
  auto kept = std::make_shared<const std::string>(std::move(text));
  return RoutedAnswer{status, std::move(type), *kept, kept};
}

void serve_channel(httplib::Server& server, PageChannels& channels,
                   std::function<std::string(const httplib::Request&)> reached_at, ChannelTargets targets) {
  // Asked only by a holder of the ticket (the head check took its tag): its answer carries nothing secret, and no
  // browser keeps it.
  server.Get("/ipc-hello", [&channels, reached_at](const httplib::Request& req, httplib::Response& res) {
    const std::string at = reached_at(req);
    const std::string page = req.get_param_value("page");
    if (!is_page_identity(page)) return refuse(res, 400, kBadHelloPage);
    auto answer = at.empty() ? Result<std::string>(fail("the address this host was reached at is unknown"))
                             : channels.hello(req.get_param_value("key"), req.get_param_value("tag"), at, page);
    if (!answer) return refuse(res, 403, "missing or wrong token");
    res.set_header("Cache-Control", "no-store");
    res.set_content(*answer, "application/json");
  });

  server.Post("/ipc-call",
              [&channels, targets = std::move(targets)](const httplib::Request& req, httplib::Response& res,
                                                        const httplib::ContentReader& read_content) {
                // The host read the whole body before routing it (a chunked one joined), and gives its exact length.
                std::string sealed;
                const std::string length = req.get_header_value("Content-Length");
                sealed.reserve(static_cast<size_t>(length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10)));
                if (!read_content([&](const char* data, size_t size) {
                      sealed.append(data, size);
                      return true;
                    }))
                  return refuse(res, 400, "the request body could not be read");
                auto call = channels.open(req.get_header_value("X-Korvel-Channel"),
                                          req.get_header_value("X-Korvel-Call"), std::move(sealed));
                // Nothing that did not open runs, and nothing about it is answered sealed: its number is still free.
                if (!call) return refuse(res, 403, "the call does not open");
                static constexpr std::string_view kCommand = "/ipc/";
                if (call->path.rfind(kCommand, 0) == 0) {
                  std::string name = call->path.substr(kCommand.size());
                  return send_sealed(res, *call, targets.command(std::move(name), std::move(call->body), call->page));
                }
                if (call->path == "/ipc-dialog")
                  return send_sealed(res, *call, targets.dialog(std::move(call->body), call->page));
                if (call->path == "/ipc-events") return send_events(res, *call, targets.events(call->page));
                send_sealed(res, *call, RoutedAnswer::text(404, "not found"));
              });
}

}  // namespace korvel
