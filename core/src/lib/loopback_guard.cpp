// The loopback host's rules for a request head: host, origin, token and route.
#include "loopback_guard.h"

#include <sodium.h>

#include <algorithm>
#include <string_view>

namespace korvel {

namespace {

// The origin ("http://host:port") that a Referer names, or the whole text when it names none.
std::string_view referer_origin(std::string_view referer) {
  const std::size_t scheme = referer.find("://");
  if (scheme == std::string_view::npos) return referer;
  return referer.substr(0, referer.find_first_of("/?#", scheme + 3));
}

// Equal in every byte and in length; the bytes are compared in constant time.
bool same_secret(std::string_view given, const std::string& token) {
  return given.size() == token.size() && sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

HeadVerdict refused(int status, std::string text) { return HeadVerdict{status, std::move(text), false}; }

}  // namespace

HeadVerdict LoopbackGuard::judge(const RequestHead& head) const {
  const std::string port_text = std::to_string(port);
  // Only the addresses the host holds: "localhost" may lead a browser to ::1, where another program can listen
  // on the same port while this host lives, and hear what the page sends.
  auto ours = [&](std::string_view value) {
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const std::string& address) { return value == address + ":" + port_text; });
  };
  // Two of these would leave it to the reader which one counts.
  for (const char* name : {"Host", "Origin", "Referer", "X-Korvel-Token", "X-Korvel-Session"})
    if (head.count(name) > 1) return refused(400, std::string("bad request: two ") + name + " headers");
  const auto host = head.field("Host");
  if (!host || !ours(*host)) return refused(403, "foreign host");
  // Without an Origin, a Referer tells where a request comes from just as well. Each served address is an origin
  // of its own, and the host's pages only ever call their own.
  const auto origin = head.field("Origin");
  const auto referer = head.field("Referer");
  const std::string own = "http://" + std::string(*host);
  if (origin ? *origin != own : referer && referer_origin(*referer) != own) return refused(403, "foreign origin");

  const std::string& path = head.path;
  const bool command = path.rfind("/ipc/", 0) == 0;
  const bool guarded = command || path == "/ipc-events" || path == "/ipc-dialog";
  if (!guarded) {
    // The page's own files: read, never written to.
    if (head.method != "GET" && head.method != "HEAD") return refused(405, "method not allowed");
    if (head.has_body()) return refused(400, "bad request: a body where none belongs");
    return {};
  }
  const auto given = head.field("X-Korvel-Token");
  const auto session = head.field("X-Korvel-Session");
  const bool known = session ? !pass.empty() && same_secret(*session, pass) : given && same_secret(*given, token);
  if (!known) return refused(403, "missing or wrong token");
  const char* method = path == "/ipc-events" ? "GET" : "POST";
  if (head.method != method) return refused(405, "method not allowed");
  if (path == "/ipc-events" && head.has_body()) return refused(400, "bad request: a body where none belongs");
  return HeadVerdict{0, {}, true};
}

}  // namespace korvel
