// The loopback host's rules for a request head: host, origin, ticket, channel and route.
#include "loopback_guard.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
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

// The value of the query parameter `name` in `target`, when it is there exactly once.
std::optional<std::string_view> query_value(std::string_view target, std::string_view name) {
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  std::optional<std::string_view> found;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) != name) continue;
    if (found) return std::nullopt;
    found = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
  }
  return found;
}

constexpr const char* kWrongToken = "missing or wrong token";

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
  for (const char* name :
       {"Host", "Origin", "Referer", "X-Korvel-Token", "X-Korvel-Channel", "X-Korvel-Call", "X-Korvel-Head"})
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
  // The page's exchange: a fresh public key and the tag that shows the ticket is held, and nothing else.
  if (path == "/ipc-hello") {
    if (head.method != "GET") return refused(405, "method not allowed");
    if (head.has_body()) return refused(400, "bad request: a body where none belongs");
    const auto key = query_value(head.target, "key");
    const auto tag = query_value(head.target, "tag");
    if (!channels || !key || !tag || !channels->hello_is_ticketed(*key, *tag)) return refused(403, kWrongToken);
    const auto page = query_value(head.target, "page");
    if (!page || !is_page_identity(*page)) return refused(400, kBadHelloPage);
    return HeadVerdict{0, {}, true};
  }
  // The page's sealed calls: the head names its channel and number and carries their tag.
  if (path == "/ipc-call") {
    if (head.method != "POST") return refused(405, "method not allowed");
    const auto channel = head.field("X-Korvel-Channel");
    const auto number = head.field("X-Korvel-Call");
    const auto tag = head.field("X-Korvel-Head");
    if (!channels || !channel || !number || !tag || !channels->head_is_good(*channel, *number, *tag))
      return refused(403, kWrongToken);
    return HeadVerdict{0, {}, true};
  }
  const bool command = path.rfind("/ipc/", 0) == 0;
  const bool guarded = command || path == "/ipc-events" || path == "/ipc-dialog";
  if (!guarded) {
    // The page's own files: read, never written to.
    if (head.method != "GET" && head.method != "HEAD") return refused(405, "method not allowed");
    if (head.has_body()) return refused(400, "bad request: a body where none belongs");
    return {};
  }
  // Tools with the ticket itself, in the clear: the page never sends it.
  const auto given = head.field("X-Korvel-Token");
  if (!given || !same_secret(*given, token)) return refused(403, kWrongToken);
  const char* method = path == "/ipc-events" ? "GET" : "POST";
  if (head.method != method) return refused(405, "method not allowed");
  if (path == "/ipc-events" && head.has_body()) return refused(400, "bad request: a body where none belongs");
  return HeadVerdict{0, {}, true};
}

}  // namespace korvel
