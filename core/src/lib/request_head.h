// A request head as the loopback host reads it: strictly, in full, before any byte of its body; the verdict of the
// host's check on it; and the head as it is handed on to the HTTP library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace korvel {

// A complete request head, read strictly. Views point into the text it was read from.
struct RequestHead {
  std::string_view method, target, version;
  std::string path;  // the target's path (before any "?"), percent-decoded
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  std::optional<std::uint64_t> content_length;
  bool chunked = false;

  std::size_t count(std::string_view name) const;
  // The first value of the field `name` (any letter case); nothing when there is none.
  std::optional<std::string_view> field(std::string_view name) const;
  bool has_body() const { return chunked || content_length.value_or(0) > 0; }
};

// Reads a complete request head (request line, header lines, the empty line). Refused with the reason:
// a request line that is not "METHOD /path HTTP/1.x", a path with a bad escape or a control character,
// more header lines than `max_lines`, a header line without a colon, with a malformed name or with a
// control character in its value, Content-Length values that are not numbers or differ, any
// Transfer-Encoding but chunked, and chunked beside Content-Length (a body the server would read
// otherwise than the client sent it).
Result<RequestHead> read_request_head(std::string_view head, std::size_t max_lines);

// Where a complete request head ends in `bytes` (the index just past its empty line), if it does. The
// bytes before `from` are known to hold no end but may hold the first line break of one.
std::optional<std::size_t> request_head_end(std::string_view bytes, std::size_t from = 0);

// The head the library reads, but for the body's length and the empty line: the request line with the
// decoded path encoded plainly, and the fields as sent but those of the body's framing.
std::string forwarded_head(const RequestHead& h);

// What the head check decides: a refusal (status and text) or, with status 0, that the request may go on.
struct HeadVerdict {
  int status = 0;
  std::string text;
  // Carries the page's token: served by the threads kept for the page's calls.
  bool trusted = false;
};
using HeadCheck = std::function<HeadVerdict(const RequestHead&)>;

}  // namespace korvel
