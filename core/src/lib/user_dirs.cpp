// The per-user cache folder, shared by both hosts.
#include "user_dirs.h"

#include <cstdlib>
#include <filesystem>

#include "app_config.h"

namespace korvel {

std::string user_cache_dir() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  // A relative value such as "cache" is passed over in favour of HOME, since it would otherwise
  // resolve against the working directory.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else if (home && *home) {
    base = std::filesystem::path(home) / ".cache";
  } else {
    return {};
  }
  std::filesystem::path dir = base / std::string(kAppIdentifier);
  std::error_code ec;
  // A folder that already exists sets no error, so later calls succeed too.
  std::filesystem::create_directories(dir, ec);
  if (ec) return {};
  return dir.string();
}

}  // namespace korvel
