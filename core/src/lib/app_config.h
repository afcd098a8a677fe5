// The application configuration fixed at build time: identifier and the two windows.
#pragma once

#include <array>
#include <string_view>

namespace korvel {

// Names the per-user cache folder ($XDG_CACHE_HOME/<id>).
inline constexpr std::string_view kAppIdentifier = "com.tavisk.korvel";

// Browser arguments of both web views. Kept as configuration data: WebKitGTK takes no
// Chromium switches, so the desktop host does not pass them on.
inline constexpr std::string_view kBrowserArgs =
    "--use-angle=gl --ignore-gpu-blocklist --enable-gpu-rasterization "
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

enum class WindowTheme { Dark, System };

struct WindowConfig {
  std::string_view label;
  std::string_view page;
  std::string_view title;
  int width, height;
  int min_width, min_height;  // 0 = no minimum
  bool visible, decorations, resizable, centred, always_on_top;
  WindowTheme theme;
  std::string_view browser_args;
};

inline constexpr std::array<WindowConfig, 2> kWindows{{
    {"main", "index.html", "Korvel", 1500, 940, 1000, 640, false, true, true, false, false, WindowTheme::Dark,
     kBrowserArgs},
    {"splash", "splash.html", "Korvel", 800, 452, 0, 0, true, false, false, true, true, WindowTheme::System,
     kBrowserArgs},
}};

}  // namespace korvel
