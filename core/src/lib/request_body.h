// A request body as the loopback host reads it off the socket: counted off against its Content-Length, or
// unchunked strictly, and kept in blocks within the body limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "request_head.h"

namespace korvel {

// A request body as it arrives: counted off against Content-Length, or unchunked, into blocks of at most
// a few megabytes (each freed as soon as the library has read it). Never more than `max` bytes are kept.
class BodyReader {
 public:
  enum class State { More, Done, TooLarge, Malformed };

  BodyReader(const RequestHead& head, std::size_t max) : max_(max) {
    if (head.chunked) {
      stage_ = Stage::Size;
    } else {
      remaining_ = head.content_length.value_or(0);
      if (remaining_ == 0) stage_ = Stage::Done;
    }
  }

  // Takes what belongs to the body from the front of `bytes`; `used` says how much.
  State take(std::string_view bytes, std::size_t& used);

  // The bytes of the body kept so far.
  std::size_t size() const { return size_; }
  // Whether the body came chunked (known once its first chunk's size came).
  bool chunked() const { return chunked_; }
  std::deque<std::string> take_blocks() { return std::move(blocks_); }

 private:
  enum class Stage { Size, Data, DataEnd, Trailer, Done };
  static constexpr std::size_t kMaxLine = 4096;
  static constexpr std::size_t kBlock = std::size_t(4) << 20;

  State end_of_line();
  void keep(std::string_view bytes);

  std::size_t max_;
  Stage stage_ = Stage::Data;
  bool chunked_ = false;
  std::uint64_t remaining_ = 0;
  std::string line_;
  std::size_t trailer_bytes_ = 0;
  std::size_t size_ = 0;
  std::deque<std::string> blocks_;
};

}  // namespace korvel
