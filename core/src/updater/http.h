// The updater's HTTPS GET (inside the updater only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "config.h"

namespace korvel::update {

struct HttpAnswer {
  long status = 0;
  std::string body;
  std::optional<std::uint64_t> total;  // the announced Content-Length
};

// Refuses non-https URLs with the secure-protocol text before any request; network failures give the
// HTTP client's text. `on_chunk` sees every received chunk.
Result<HttpAnswer> http_get(const std::string& url, const Config& config, const ChunkFn* on_chunk);

}  // namespace korvel::update
