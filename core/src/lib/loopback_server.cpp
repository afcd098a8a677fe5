// The loopback host's server: binding its addresses, the answers' headers as the host sends them, and each request
// served by the HTTP library on a pool thread over the stream it is answered on.
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "connection_poller.h"
#include "http_syntax.h"

namespace korvel {

LoopbackServer::LoopbackServer(ConnectionLimits limits) : limits_(limits) {
  unclocked_.most = limits_.threads / 2;
  // A connection kept alive serves any number of requests, and waits this long for the next one: the
  // library's own header would promise it for at most five.
  const auto wait = std::chrono::duration_cast<std::chrono::seconds>(limits_.keep_alive_wait);
  keep_alive_timeout_sec_ = static_cast<time_t>(wait.count());
  const std::string keep_alive = "timeout=" + std::to_string(wait.count());
  // The library adds its own connection headers beside a handler's, and a header set twice is sent
  // twice: every answer leaves with each header once, and a "close" anywhere closes.
  set_post_routing_handler([this, keep_alive](const httplib::Request& req, httplib::Response& res) {
    bool close = false;
    httplib::Headers once;
    for (const auto& [name, value] : res.headers) {
      if (http::same_name(name, "Connection") && http::same_name(value, "close")) close = true;
      if (once.find(name) == once.end()) once.emplace(name, value);
    }
    if (close) {
      once.erase("Connection");
      once.erase("Keep-Alive");
      once.emplace("Connection", "close");
    } else if (const auto it = once.find("Keep-Alive"); it != once.end()) {
      it->second = keep_alive;
    }
    res.headers = std::move(once);
    if (Exchange* exchange = exchange_of(req)) {
      exchange->answered = true;
      exchange->close_after = close;
    }
  });
}

LoopbackServer::~LoopbackServer() {
  for (const int fd : listen_fds_) ::close(fd);
}

int LoopbackServer::bind_loopback(const std::string& host, int port) {
  // Each open connection is a descriptor: make room for the crowd the limits allow, and no more than
  // the descriptors leave beside the host's own files.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    // Raised only: a larger limit is the user's (and the kernel worker's, which inherits it).
    const rlim_t wanted = limits_.total + 1024;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted && files.rlim_cur < files.rlim_max) {
      rlimit raised = files;
      raised.rlim_cur = std::min<rlim_t>(files.rlim_max, wanted);
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < limits_.total + 256)
      limits_.total = std::max<std::size_t>(16, files.rlim_cur > 256 ? files.rlim_cur - 256 : 0);
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, limits_.backlog) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  listen_fds_.push_back(fd);
  if (listen_fds_.size() == 1) {
    port_ = ntohs(addr.sin_port);
    // The library stops streaming answers once it takes the server for shut down.
    svr_sock_ = fd;
  }
  return ntohs(addr.sin_port);
}

bool LoopbackServer::serve_forever() {
  if (listen_fds_.empty()) return false;
  poller_ = std::make_unique<ConnectionPoller>(limits_, listen_fds_, head_check_,
                                               [this](ReadRequest request) { serve_request(std::move(request)); });
  return poller_->run();
}

void LoopbackServer::answer_from_file(const httplib::Request& req, std::string_view bytes, int fd) {
  if (Exchange* exchange = exchange_of(req)) exchange->stream.send_from(FileBytes{bytes, fd});
}

std::string LoopbackServer::reached_at(const httplib::Request& req) {
  Exchange* exchange = exchange_of(req);
  if (exchange == nullptr) return {};
  std::string ip;
  int port = 0;
  exchange->stream.get_local_ip_and_port(ip, port);
  return ip.empty() ? std::string() : ip + ":" + std::to_string(port);
}

LoopbackServer::Exchange* LoopbackServer::exchange_of(const httplib::Request& req) {
  std::lock_guard lock(exchanges_mutex_);
  const auto it = exchanges_.find(&req);
  return it == exchanges_.end() ? nullptr : it->second;
}

void LoopbackServer::serve_request(ReadRequest request) {
  // The page's answers go out whole however long the page takes to read them (its thread may be busy for seconds
  // after the first megabyte): the answer is held in memory already, and the connection's end ends the wait. Any
  // other client that stops reading is let go after the limit.
  AnswerStream stream(request.fd, std::move(request.parts), request.ip, request.port, request.local_ip,
                      request.local_port, limits_.io_timeout, request.trusted ? &unclocked_ : nullptr);
  Exchange exchange{stream};
  const httplib::Request* routed = nullptr;
  bool closed = false;
  const bool ok = process_request(stream, /*close_connection=*/false, closed, [&](httplib::Request& req) {
    routed = &req;
    std::lock_guard lock(exchanges_mutex_);
    exchanges_.emplace(routed, &exchange);
  });
  if (routed != nullptr) {
    std::lock_guard lock(exchanges_mutex_);
    exchanges_.erase(routed);
  }
  // An answer the library gave before it set the request up (a head it could not read) leaves the connection's
  // state in doubt: it closes.
  const bool close_after = !exchange.answered || exchange.close_after;
  // A request the library left partly unread would put the next one out of step: close instead.
  const bool keep_alive = ok && !closed && !close_after && stream.all_read();
  poller_->give_back(std::move(request), keep_alive);
}

}  // namespace korvel
