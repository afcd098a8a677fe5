// Part files sent to the host in pieces ahead of their save: each piece added as it arrives, the whole handed to
// the save that names it, so a page never holds a large file's text whole and the host never parses it whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/result.h"

namespace korvel {

class SaveUploads {
 public:
  using Clock = std::chrono::steady_clock;

  // An upload nobody touched for this long is dropped: its page went away in the middle of a save.
  static constexpr std::chrono::minutes kIdleLimit{10};
  // At most this many at once, for all pages together.
  static constexpr std::size_t kMostAtOnce = 16;
  // A file larger than this could not be opened again (a document's limit).
  static constexpr std::size_t kMostBytes = std::size_t(512) << 20;  // kLoadTextLimit

  // `most_bytes` lower only in tests.
  explicit SaveUploads(std::size_t most_bytes = kMostBytes) : most_bytes_(most_bytes) {}

  // A new, empty upload's name (32 hex digits); fails when too many are open.
  Result<std::string> begin(Clock::time_point now = Clock::now());
  // Adds the piece numbered `index` (counted from 0 within the upload) to its end. Fails for an unknown upload, a
  // piece out of its order, or one that would pass the document's limit (the upload is then dropped).
  Result<void> add(std::string_view id, std::size_t index, std::string_view piece,
                   Clock::time_point now = Clock::now());
  // The bytes an upload holds, kept until `end` (a save that asks the user first may send them again); null for
  // an unknown upload.
  std::shared_ptr<const std::string> bytes(std::string_view id, Clock::time_point now = Clock::now());
  // Drops an upload; nothing for an unknown one.
  void end(std::string_view id);
  std::size_t open() const;

 private:
  struct Upload {
    std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
    std::size_t pieces = 0;
    Clock::time_point touched;
  };
  void drop_idle(Clock::time_point now);

  const std::size_t most_bytes_;
  mutable std::mutex mu_;
  std::map<std::string, Upload, std::less<>> uploads_;
};

}  // namespace korvel
