// The loopback host's strict reading of a request head, and the head it hands on to the HTTP library.
#include "request_head.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "http_syntax.h"

namespace korvel {

namespace {

using http::has_control;
using http::hex_digit;
using http::is_control;
using http::is_token;
using http::same_name;
using http::trim;

// The path as the library will route it: every "%XX" decoded. Nothing for a broken escape or a control
// character, before or after decoding.
std::optional<std::string> decode_path(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      // Both digits must lie inside the text: in "/a%4" the "%" is at 2 and the size is 4, so 2 +
      // 2 >= 4 refuses it before raw[i + 2] is read.
      if (i + 2 >= raw.size()) return std::nullopt;
      const int hi = hex_digit(raw[i + 1]), lo = hex_digit(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (is_control(static_cast<unsigned char>(c))) return std::nullopt;
    out += c;
  }
  return out;
}

// A target the library decodes to exactly `path` whatever its own decoder makes of other escapes: only
// letters, digits, "-._~/" stay as they are.
std::string encode_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    // strchr also matches the string's closing zero, so a NUL would pass unencoded here;
    // decode_path has refused control characters before a path gets this far.
    if (std::isalnum(u) || std::strchr("-._~/", c) != nullptr) {
      out += c;
    } else {
      out += '%';
      // High half first: a space is 32, so 32 >> 4 is 2 and 32 & 15 is 0, which gives "%20".
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

}  // namespace

std::string forwarded_head(const RequestHead& h) {
  // The query is looked up in the raw target and passed on undecoded. A "%3F" in the path was
  // decoded to "?" in h.path, and encode_path turns it back into "%3F", so it cannot start a query
  // of its own.
  const std::size_t query = h.target.find('?');
  std::string out;
  out.reserve(256);
  out.append(h.method).append(" ").append(encode_path(h.path));
  if (query != std::string_view::npos) out.append(h.target.substr(query));
  out.append(" ").append(h.version).append("\r\n");
  for (const auto& [name, value] : h.fields) {
    if (same_name(name, "Content-Length") || same_name(name, "Transfer-Encoding") || same_name(name, "Expect"))
      continue;
    out.append(name).append(": ").append(value).append("\r\n");
  }
  return out;
}

std::size_t RequestHead::count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [&](const auto& f) { return same_name(f.first, name); }));
}

// A repeated field shows only its first value here; a caller that must refuse repeats has to ask
// count as well.
std::optional<std::string_view> RequestHead::field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (same_name(n, name)) return v;
  return std::nullopt;
}

std::optional<std::size_t> request_head_end(std::string_view bytes, std::size_t from) {
  // Lines may end in "\r\n" or a bare "\n". In "GET / HTTP/1.1\r\n\r\n" the first "\n" is at 15
  // and "\r\n" follows, so the result is 18, the full length. When the bytes stop right after a
  // line break, nothing is returned, and the next search must start no later than that break.
  for (std::size_t at = bytes.find('\n', from); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    if (at + 1 < bytes.size() && bytes[at + 1] == '\n') return at + 2;
    if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') return at + 3;
  }
  return std::nullopt;
}

// Walks the head once. Conflicts between framing fields are only noted in the loop and judged
// after it, because the fields may come in any order.
Result<RequestHead> read_request_head(std::string_view head, std::size_t max_lines) {
  RequestHead h;
  std::size_t lines = 0;
  bool first = true;
  bool lengths_differ = false;
  std::size_t encodings = 0;
  for (std::size_t at = 0; at < head.size();) {
    std::size_t end = head.find('\n', at);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      const std::size_t a = line.find(' ');
      const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
      // Exactly two spaces are allowed, so a doubled space is refused. The search for the second
      // is skipped when the first is missing, since a + 1 would wrap to 0.
      if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos)
        return fail("a malformed request line");
      h.method = line.substr(0, a);
      h.target = line.substr(a + 1, b - a - 1);
      h.version = line.substr(b + 1);
      if (!is_token(h.method) || (h.version != "HTTP/1.1" && h.version != "HTTP/1.0"))
        return fail("a malformed request line");
      if (h.target.empty() || h.target[0] != '/' || std::any_of(h.target.begin(), h.target.end(), [](char c) {
            return c == ' ' || is_control(static_cast<unsigned char>(c));
          }))
        return fail("a request target that is not a plain path");
      auto path = decode_path(h.target.substr(0, h.target.find('?')));
      if (!path) return fail("a request target that is not a plain path");
      h.path = std::move(*path);
      continue;
    }
    if (line.empty()) break;
    // Counted before the comparison, so exactly max_lines header lines still pass; the request
    // line is not counted.
    if (++lines > max_lines) return fail("more than " + std::to_string(max_lines) + " header lines");
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fail("a header line without a colon");
    const std::string_view name = line.substr(0, colon);
    if (!is_token(name)) return fail("a malformed header name");
    const std::string_view value = trim(line.substr(colon + 1));
    if (has_control(value)) return fail("a control character in a header value");
    h.fields.emplace_back(name, value);
    if (same_name(name, "Content-Length")) {
      if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail("a Content-Length that is not a number");
      // The bound leaves room for one more digit: at (UINT64_MAX - 9) / 10, n * 10 + 9 still fits.
      // Once n reaches UINT64_MAX it stays there for the remaining digits.
      std::uint64_t n = 0;
      for (const char c : value) {
        // Past any size the host takes, the exact figure does not matter.
        n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX : n * 10 + static_cast<std::uint64_t>(c - '0');
      }
      // Values are compared as numbers, so "5" beside "005" is accepted. The flag is never
      // cleared, so a later matching value cannot hide an earlier difference.
      if (h.content_length && *h.content_length != n) lengths_differ = true;
      h.content_length = n;
    } else if (same_name(name, "Transfer-Encoding")) {
      // The whole value is compared, so a list such as "gzip, chunked" is refused too.
      if (!same_name(value, "chunked")) return fail("a Transfer-Encoding other than chunked");
      ++encodings;
      h.chunked = true;
    }
  }
  if (first) return fail("a malformed request line");
  if (lengths_differ) return fail("two different Content-Length headers");
  if (encodings > 1) return fail("two Transfer-Encoding headers");
  if (h.chunked && h.content_length) return fail("both Content-Length and Transfer-Encoding");
  return h;
}

}  // namespace korvel
