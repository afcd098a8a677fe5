// The loopback host's reading of a request body: Content-Length counted off, or chunks unframed strictly.
#include "request_body.h"

#include <algorithm>

#include "http_syntax.h"

namespace korvel {

namespace {

// What may follow a chunk's size: nothing, or extensions after a ";" without control characters.
bool is_chunk_extension(std::string_view rest) {
  return rest.empty() || (rest.front() == ';' && !http::has_control(rest));
}

}  // namespace

BodyReader::State BodyReader::take(std::string_view bytes, std::size_t& used) {
  used = 0;
  while (used < bytes.size() && stage_ != Stage::Done) {
    const std::string_view rest = bytes.substr(used);
    switch (stage_) {
      case Stage::Data: {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, rest.size()));
        keep(rest.substr(0, n));
        used += n;
        remaining_ -= n;
        if (remaining_ == 0) stage_ = chunked_ ? Stage::DataEnd : Stage::Done;
        break;
      }
      case Stage::Size:
      case Stage::DataEnd:
      case Stage::Trailer: {
        const std::size_t eol = rest.find('\n');
        const std::size_t n = eol == std::string_view::npos ? rest.size() : eol + 1;
        line_.append(rest.substr(0, n));
        used += n;
        if (line_.size() > kMaxLine) return State::Malformed;
        if (eol == std::string_view::npos) break;
        if (const State s = end_of_line(); s != State::More) return s;
        break;
      }
      case Stage::Done:
        break;
    }
  }
  if (stage_ == Stage::Done) return State::Done;
  return State::More;
}
BodyReader::State BodyReader::end_of_line() {
  std::string_view line = line_;
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  switch (stage_) {
    case Stage::Size: {
      // The size in hex, then nothing but white space or extensions (";name=value", which are dropped).
      const std::size_t digits_end = std::min(line.find_first_not_of("0123456789abcdefABCDEF"), line.size());
      if (digits_end == 0 || !is_chunk_extension(http::trim(line.substr(digits_end)))) return State::Malformed;
      std::string_view digits = line.substr(0, digits_end);
      digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
      // More digits than 64 bits hold: far past any limit, and refused before they could wrap around.
      if (digits.size() > 16) return State::TooLarge;
      std::uint64_t size = 0;
      for (const char c : digits) size = size * 16 + static_cast<std::uint64_t>(http::hex_digit(c));
      // Refused as soon as a chunk announces more than the limit leaves.
      if (size > max_ - size_) return State::TooLarge;
      chunked_ = true;
      remaining_ = size;
      stage_ = size == 0 ? Stage::Trailer : Stage::Data;
      break;
    }
    case Stage::DataEnd:
      if (!line.empty()) return State::Malformed;
      stage_ = Stage::Size;
      break;
    case Stage::Trailer:
      trailer_bytes_ += line_.size();
      if (trailer_bytes_ > kMaxLine * 8) return State::Malformed;
      // Trailer fields are dropped, but read as strictly as the head's.
      if (line.empty()) {
        stage_ = Stage::Done;
      } else if (!http::is_field_line(line)) {
        return State::Malformed;
      }
      break;
    case Stage::Data:
    case Stage::Done:
      break;
  }
  line_.clear();
  return State::More;
}
void BodyReader::keep(std::string_view bytes) {
  while (!bytes.empty()) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      // A body of known length gets a block of its own size; chunks go into blocks of at least 64 KiB.
      const std::uint64_t want = chunked_ ? std::max<std::uint64_t>(remaining_, 64 << 10) : remaining_;
      blocks_.emplace_back();
      blocks_.back().reserve(static_cast<std::size_t>(std::min<std::uint64_t>(want, kBlock)));
    }
    std::string& block = blocks_.back();
    const std::size_t n = std::min(bytes.size(), block.capacity() - block.size());
    block.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    size_ += n;
  }
}
}  // namespace korvel
