// The loopback host's side of the application: the browser tab stands in for the main window, dialogs are asked in
// the page that called and answered by it alone, events go down each page's stream, and the synchronous commands
// run one at a time on the host's main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace korvel {

// Work for the host's main thread, where the synchronous commands run one at a time.
class MainQueue {
 public:
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }
  [[noreturn]] void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

// One page's event stream, and the page it belongs to (empty: a stream that named none): its messages waiting to
// go, each the JSON text {"event", "payload"}, framed (or sealed) by the stream that sends them.
struct Subscriber {
  std::string page;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> messages;
};

// What became of an answer to a dialog.
enum class Answered { Taken, NoSuchDialog, OtherPage };

class ServeHost final : public HostApp {
 public:
  // `dialog_answers`, when `dialog_hook` is set: the test hook's answers to the page's dialogs, used in order.
  ServeHost(const std::vector<std::string>& dialog_answers, bool dialog_hook, int argc, char** argv)
      : answers_(dialog_answers.begin(), dialog_answers.end()), hook_(dialog_hook), argc_(argc), argv_(argv) {}

  // The browser tab stands in for "main"; there is no splash window.
  bool window_exists(std::string_view label) override { return label == "main"; }
  std::optional<bool> window_visible(std::string_view label) override {
    if (label != "main") return std::nullopt;
    return true;
  }
  bool window_show(std::string_view label) override { return label == "main"; }
  bool window_focus(std::string_view label) override { return label == "main"; }
  bool window_close(std::string_view) override { return false; }
  bool eval_script(std::string_view, std::string_view) override { return false; }

  void emit(std::string_view event, std::string_view payload_json) override { send(nullptr, event, payload_json); }

  void restart() override;

  std::string cache_dir() override;

  std::optional<std::string> dialog_open(const Caller& asker, std::string_view title,
                                         const std::vector<DialogFilter>& filters) override;
  std::optional<std::string> dialog_save(const Caller& asker, std::string_view title, std::string_view default_name,
                                         const std::vector<DialogFilter>& filters) override;
  bool dialog_ask(const Caller& asker, const AskRequest& q) override;

  // Answers a dialog with the answer of `page`: taken only from the page the dialog was asked in.
  Answered answer_dialog(std::string_view page, long long id, std::optional<std::string> value);

  // A stream the page opens. The questions still waiting for the page's answer are told to it too: the stream that
  // carried one may have broken before the page read it, and the page shows each question once however often it
  // hears it.
  std::shared_ptr<Subscriber> subscribe(std::string page);
  // A page whose last stream ended (reloaded, closed) answers none of the dialogs it was shown: they are
  // cancelled, so their calls end instead of holding a thread of the pool for good.
  void unsubscribe(const std::shared_ptr<Subscriber>& s);

  MainQueue main;

 private:
  // Whether the page has an event stream open; called with `subs_mu_` held.
  bool has_stream(const std::string& page) const;

  // Sends an event to every page's stream, or to the streams of one page only.
  void send(const std::string* page, std::string_view event, std::string_view payload_json);
  // Puts an event's message on one stream.
  static void push(Subscriber& s, const std::string& message);

  // A dialog is the asking page's alone: it goes to that page's streams only, and only that page's answer
  // counts. A call that names no page, or a page with no stream to tell it, finds nobody to ask.
  std::optional<std::string> ask_page(const Caller& asker, std::string_view kind, std::string_view title,
                                      std::string_view message, std::string_view path,
                                      const std::vector<DialogFilter>& filters, const AskRequest* question = nullptr);

  // A dialog waiting for its page's answer, and the event that asks it.
  struct Pending {
    std::string page;
    std::string message;
    std::promise<std::optional<std::string>> answer;
  };

  // Taken after `subs_mu_` where both are held.
  std::mutex dialogs_mu_;
  std::deque<std::string> answers_;
  bool hook_;
  long long next_dialog_ = 0;
  std::map<long long, Pending> dialogs_;
  std::mutex subs_mu_;
  std::list<std::shared_ptr<Subscriber>> subs_;
  int argc_;
  char** argv_;
};

}  // namespace korvel
