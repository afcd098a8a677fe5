// Reading absolute URLs given from outside (the endpoint override), with the URL reader's usual texts.
#include <algorithm>
#include <cctype>

#include "url.h"

namespace korvel::update {
namespace {

// Expects the scheme in lower case, as parse_absolute_url passes it.
bool special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Control characters, blanks and URL delimiters cannot stand in a host name. '%' is among them, so
// a percent-encoded host is refused rather than decoded.
bool forbidden_host_char(unsigned char c) {
  return c <= 0x20 || c == 0x7F ||
         std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The lambda takes an unsigned char because tolower is undefined for negative values, which a
  // plain char can hold for bytes from 0x80 up.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Characters a URL writes percent-encoded in its path, query and fragment.
std::string encode_rest(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // '%' is not in this list, so escapes already present are not encoded twice: "%20" stays as it
    // is, while a blank becomes "%20". The two hex digits are the high and low four bits, so byte
    // 0xC3 becomes "%C3".
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

Result<std::string> parse_absolute_url(std::string_view text) {
  // Leading and trailing C0 controls and blanks are not part of a URL.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  if (text.size() > 0xFFFFFFFFull) return fail("URLs more than 4 GB are not supported");

  std::size_t colon = text.find(':');
  // A scheme needs a letter first, then letters, digits, '+', '-' or '.' up to the colon.
  // "/latest.json" has no colon and ":x" has nothing before it, so both count as relative.
  bool has_scheme = colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0]));
  for (std::size_t k = 1; has_scheme && k < colon; ++k) {
    const char c = text[k];
    has_scheme = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  }
  if (!has_scheme) return fail("relative URL without a base");
  const std::string scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  if (!special_scheme(scheme)) {
    // Other schemes keep their text; the updater refuses them for not being https anyway.
    return scheme + ":" + encode_rest(rest);
  }
  // Special schemes take any number of slashes (and backslashes) before the authority.
  while (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.remove_prefix(1);
  // The authority runs up to the first slash, backslash, '?' or '#'. Without one, `end` is npos,
  // which is fine as a length but would make substr throw as a start, hence the test for `tail`.
  std::size_t end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  std::string_view userinfo;
  // User info is cut off before the port is looked for, because "user:pass@host" has a colon of
  // its own. The last '@' is the separator, and it stays with `userinfo` so that the two can be
  // written back together.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = authority.substr(0, at + 1);
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority, port;
  // An IPv6 address is full of colons, so its end is found by the bracket, and only a colon right
  // after that starts a port: "[::1]:8443" gives the host "[::1]" and the port "8443".
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("invalid IPv6 address");
    host = authority.substr(0, close + 1);
    std::string_view inner = host.substr(1, host.size() - 2);
    if (inner.empty() || inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos ||
        inner.find(':') == std::string_view::npos)
      return fail("invalid IPv6 address");
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return fail("invalid IPv6 address");
      port = after.substr(1);
    }
  } else if (auto c = authority.find(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty() && scheme != "file") return fail("empty host");
  // Bracketed hosts were checked above and are skipped, since their brackets and colons would be
  // refused here.
  if (!host.empty() && host[0] != '[') {
    for (unsigned char c : host) {
      if (forbidden_host_char(c)) return fail("invalid domain character");
      if (c >= 0x80) return fail("invalid international domain name");
    }
  }
  if (!port.empty()) {
    if (port.find_first_not_of("0123456789") != std::string_view::npos) return fail("invalid port number");
    std::uint64_t value = 0;
    for (char c : port) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Testing after each digit keeps `value` small, so a very long run of digits cannot overflow
      // it. "65536" reaches 6553 and then fails on its last digit.
      if (value > 65535) return fail("invalid port number");
    }
  }
  // Only the scheme and host are lowered, since case can matter in user info and in the path.
  std::string out = scheme + "://" + std::string(userinfo) + lower(host);
  if (!port.empty()) out += ":" + std::string(port);
  std::string path(tail);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  out += encode_rest(path);
  return out;
}

std::string url_scheme(std::string_view url) {
  auto colon = url.find(':');
  return colon == std::string_view::npos ? std::string() : lower(url.substr(0, colon));
}

}  // namespace korvel::update
