// How the updater is set up, and how it hears of a download's progress: shared by its requests and its steps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel::update {

// How the updater is set up; the program's own values come from default_config().
struct Config {
  std::vector<std::string> endpoints;  // https URLs, may hold the {{...}} placeholders
  std::string pubkey;                  // a minisign public-key file as Base64 text
  std::string current_version;         // the running program's semantic version
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string bundle_type = "tar";
  // A PEM file of extra trusted authorities for the update requests only; empty = the system's alone.
  std::string ca_file;
};

// Called per received chunk with its length and the announced total (nullopt when none).
using ChunkFn = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

}  // namespace korvel::update
