// Start-up: the start instant and its log lines, the splash progress, the switch to the main window.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "host.h"

namespace korvel {

// Fixed on first use; the process entry calls it first thing so it marks the start of the process.
std::chrono::steady_clock::time_point startup_instant();

// "[startup 2.50s] step\n".
std::string format_startup_line(double seconds, std::string_view step);

// Writes the start-up line of `step` on standard output, measured from startup_instant().
void write_startup_line(std::string_view step);

// "window.setStatus && window.setStatus(<text as a JSON literal>, <pct>)".
std::string splash_script(std::string_view text, double pct);

// The bodies of the commands `splash_status` and `app_ready`; window errors are swallowed.
void splash_status(HostApp& app, std::string_view text, double pct);
void app_ready(HostApp& app);

// The kernel's warm-up after start-up runs once per host: true for the first page that asks (it runs the
// warm-up), false for every later one (a reload, a second page), and for two pages asking at once for one of them.
bool claim_warm_up(HostApp& app);

// Shows "main" without focus if it is still hidden and closes "splash" if it is still there.
void reveal_main_fallback(HostApp& app);

inline constexpr std::chrono::milliseconds kFallbackDelay = std::chrono::seconds(90);

// The setup hook, called once the windows exist: starts the detached fallback thread, which waits
// `fallback_delay` before reveal_main_fallback, and writes "windows created". `app` must outlive it.
void setup_app(HostApp& app, std::chrono::milliseconds fallback_delay = kFallbackDelay);

}  // namespace korvel
