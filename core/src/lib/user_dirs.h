// Per-user folders of the application.
#pragma once

#include <string>

namespace korvel {

// $XDG_CACHE_HOME/<app id> (or ~/.cache/<app id>), created on demand; empty when it cannot be made.
std::string user_cache_dir();

}  // namespace korvel
