// A recording HostApp for the tests: windows as flags, every call logged in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "dispatcher.h"
#include "host.h"

namespace korvel::testing {

// Answers host calls from public fields that a test sets, and turns the calls that act into text
// lines, so effects and their order can be compared as strings. Plain queries such as
// window_exists, window_visible and cache_dir leave no line. Commands may call in from pool
// threads, so mu_ guards the log and the window flags inside the methods, and every append wakes
// log_once(). Tests reach the fields without that lock and should set them before starting a call.
class FakeHost : public HostApp {
 public:
  bool main_exists = true, main_visible = false, splash_exists = true;
  std::string cache = "/tmp/korvel-fake-cache";
  std::optional<std::string> dialog_answer;
  bool ask_answer = false;

  std::vector<std::string> log() {
    std::lock_guard lock(mu_);
    return log_;
  }

  // Waits until `n` calls are logged (another thread making them), or `cap` passes; the log as it then is.
  std::vector<std::string> log_once(std::size_t n, std::chrono::seconds cap = std::chrono::seconds(60)) {
    std::unique_lock lock(mu_);
    // The predicate is checked before sleeping, so lines logged earlier count. On timeout the log
    // comes back shorter than n, and the caller has to check its size.
    logged_.wait_for(lock, cap, [&] { return log_.size() >= n; });
    return log_;
  }

  bool window_exists(std::string_view label) override {
    std::lock_guard lock(mu_);
    return (label == "main" && main_exists) || (label == "splash" && splash_exists);
  }
  std::optional<bool> window_visible(std::string_view label) override {
    std::lock_guard lock(mu_);
    // Visibility is tracked for the main window only; the splash gives nullopt even while it
    // exists.
    if (label != "main" || !main_exists) return std::nullopt;
    return main_visible;
  }
  // Takes the lock itself instead of using record(), so the flag and the log line change together;
  // calling record() while holding mu_ would lock it twice.
  bool window_show(std::string_view label) override {
    std::lock_guard lock(mu_);
    log_.push_back("show " + std::string(label));
    if (label == "main") main_visible = true;
    logged_.notify_all();
    return true;
  }
  bool window_focus(std::string_view label) override { return record("focus " + std::string(label)); }
  bool window_close(std::string_view label) override {
    std::lock_guard lock(mu_);
    log_.push_back("close " + std::string(label));
    // Only the splash disappears on closing; main_exists stays as the test set it.
    if (label == "splash") splash_exists = false;
    logged_.notify_all();
    return true;
  }
  bool eval_script(std::string_view label, std::string_view script) override {
    return record("eval " + std::string(label) + " " + std::string(script));
  }
  void emit(std::string_view event, std::string_view payload) override {
    record("emit " + std::string(event) + " " + std::string(payload));
  }
  void restart() override { record("restart"); }
  void set_close_guard(bool unsaved) override { record(unsaved ? "guard on" : "guard off"); }
  void quit() override { record("quit"); }
  std::string cache_dir() override { return cache; }
  // Each dialog is logged with the page that asked, when the call named one ("main: ask …").
  std::optional<std::string> dialog_open(const Caller& asker, std::string_view title,
                                         const std::vector<DialogFilter>& filters) override {
    std::string line = "open " + std::string(title);
    for (const auto& f : filters) {
      line += " " + f.name + ":";
      for (const auto& e : f.extensions) line += e + ",";
    }
    record(asked_in(asker) + line);
    return dialog_answer;
  }
  std::optional<std::string> dialog_save(const Caller& asker, std::string_view title, std::string_view name,
                                         const std::vector<DialogFilter>&) override {
    record(asked_in(asker) + "save " + std::string(title) + " " + std::string(name));
    return dialog_answer;
  }
  bool dialog_ask(const Caller& asker, const AskRequest& q) override {
    std::string line = "ask " + q.title + " " + q.message;
    // The kind is logged only along with a label, so questions without labels keep the short form.
    if (!q.ok_label.empty() || !q.cancel_label.empty())
      line += " [" + q.kind + "|" + q.ok_label + "|" + q.cancel_label + "]";
    record(asked_in(asker) + line);
    return ask_answer;
  }

 private:
  std::mutex mu_;
  std::condition_variable logged_;
  std::vector<std::string> log_;
  static std::string asked_in(const Caller& asker) { return asker.page.empty() ? "" : asker.page + ": "; }
  // Locks mu_, so it must not be called with that lock held.
  bool record(std::string s) {
    std::lock_guard lock(mu_);
    log_.push_back(std::move(s));
    logged_.notify_all();
    return true;
  }
};

// Calls a command and waits for its one answer; nullopt when the dispatcher did not know the name.
inline std::optional<Reply> call(HostApp& app, std::string_view name, std::string_view args, Caller caller = {}) {
  // Shared with the callback, which may run on another thread. A second answer would make
  // set_value throw, so a command has to answer exactly once.
  auto answered = std::make_shared<std::promise<Reply>>();
  auto future = answered->get_future();
  if (!invoke_handler(
          name, args, app, [answered](Reply r) { answered->set_value(std::move(r)); }, std::move(caller)))
    return std::nullopt;
  return future.get();
}

}  // namespace korvel::testing
