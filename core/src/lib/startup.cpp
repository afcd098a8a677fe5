// Start-up lines, splash progress, app_ready, the one warm-up of a host and the fallback that reveals the main
// window.
#include "startup.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "json.h"

namespace korvel {

// The function-local static is initialised once, even when several threads arrive together, so
// each later call returns the same instant.
std::chrono::steady_clock::time_point startup_instant() {
  static const auto instant = std::chrono::steady_clock::now();
  return instant;
}

// The buffer holds only the short prefix; `step` is appended to the string, so a long step is not
// cut.
std::string format_startup_line(double seconds, std::string_view step) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[startup %.2fs] ", seconds);
  std::string line = buf;
  line += step;
  line += '\n';
  return line;
}

void write_startup_line(std::string_view step) {
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - startup_instant();
  std::string line = format_startup_line(elapsed.count(), step);
  static std::mutex out;
  // Held over both write and flush, so lines from different threads cannot mix.
  std::lock_guard lock(out);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The `&&` guard makes the script do nothing on a page that has not defined `setStatus`.
std::string splash_script(std::string_view text, double pct) {
  return "window.setStatus && window.setStatus(" + json_quote(text) + ", " + shortest_number(pct) + ")";
}

void splash_status(HostApp& app, std::string_view text, double pct) {
  write_startup_line(text);
  if (!app.window_exists("splash")) return;
  app.eval_script("splash", splash_script(text, pct));
}

void app_ready(HostApp& app) {
  write_startup_line("app ready");
  // Main is shown before the splash closes, so the switch leaves no gap without a window.
  if (app.window_exists("main")) {
    app.window_show("main");
    app.window_focus("main");
  }
  if (app.window_exists("splash")) app.window_close("splash");
}

namespace {

// Whether a page of this host was given the warm-up.
struct WarmUpClaim {
  std::atomic<bool> taken{false};
};

}  // namespace

bool claim_warm_up(HostApp& app) {
  app.managed().manage<WarmUpClaim>();
  // `exchange` sets the flag and returns its old value in one atomic step: the first caller reads
  // false and gets true, later ones get false.
  return !app.managed().state<WarmUpClaim>()->taken.exchange(true);
}

void reveal_main_fallback(HostApp& app) {
  if (app.window_exists("main")) {
    std::optional<bool> visible = app.window_visible("main");
    // After app_ready has shown main this does nothing, so a late fallback does not disturb it.
    if (visible && !*visible) app.window_show("main");
  }
  if (app.window_exists("splash")) app.window_close("splash");
}

void setup_app(HostApp& app, std::chrono::milliseconds fallback_delay) {
  try {
    // The delay is captured by value because setup_app returns while the thread still sleeps.
    std::thread([&app, fallback_delay] {
      std::this_thread::sleep_for(fallback_delay);
      reveal_main_fallback(app);
    }).detach();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed to start the fallback thread: %s\n", e.what());
    std::exit(1);
  }
  write_startup_line("windows created");
}

}  // namespace korvel
