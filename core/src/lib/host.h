// What a host (the GTK desktop window or the loopback HTTP server) offers the command dispatcher.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace korvel {

// Bytes an answer holds outside a string of its own (the kernel worker's large answers, mapped from the
// memory the worker wrote them to): the hosts send them from where they lie.
class HeldBytes {
 public:
  virtual ~HeldBytes() = default;
  virtual std::string_view bytes() const = 0;
  // A sealed file holding the same bytes from its start, which a host may send from without reading
  // them through memory; -1 when there is none.
  virtual int file() const { return -1; }
};

// One answer to a command call: JSON text, raw bytes, or a rejection text.
struct Reply {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  std::string body;
  std::shared_ptr<const HeldBytes> held;  // raw bytes held elsewhere, in place of `body`

  // What the answer says, wherever its bytes lie.
  std::string_view data() const { return held ? held->bytes() : std::string_view(body); }

  static Reply json(std::string text) { return {Kind::Json, std::move(text), nullptr}; }
  static Reply bytes(std::string data) { return {Kind::Bytes, std::move(data), nullptr}; }
  static Reply bytes(std::shared_ptr<const HeldBytes> data) { return {Kind::Bytes, {}, std::move(data)}; }
  static Reply error(std::string text) { return {Kind::Error, std::move(text), nullptr}; }
};

// The HTTP status of a rejected command in both hosts; the page reads any status but 200 as a
// rejection and shows the body's text.
inline constexpr int kRejectedStatus = 500;

// Called exactly once per call, from any thread; the host carries the reply back to the page.
using Resolver = std::function<void(Reply)>;

// A native file dialog request from the page and its answer (null when cancelled).
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

// The page (window) a call came from, as its host knows it: the desktop host's window label, the loopback host's
// page identity (made up by each page when it loads and sent with every call). A question or file dialog that a
// call asks belongs to that page alone: only that page shows it, and only its answer counts. Empty when the host
// cannot tell.
struct Caller {
  std::string page;
};

// A yes/no question from the page. `kind` is "info", "warning", "error" or empty; the two labels name the
// confirming and the cancelling button, and an empty label keeps the host's own (yes and no).
struct AskRequest {
  std::string title;
  std::string message;
  std::string kind;
  std::string ok_label;
  std::string cancel_label;
};

// Values that live as long as the program and that commands reach through the application handle
// (the updater's pending release): at most one per type, registered before the event loop starts.
class ManagedState {
 public:
  // Builds the one T in place; false, leaving the first one untouched, when a T is already registered.
  template <class T, class... Args>
  bool manage(Args&&... args) {
    std::lock_guard lock(mu_);
    const std::type_index key(typeid(T));
    if (slots_.contains(key)) return false;
    slots_.emplace(key, std::make_shared<T>(std::forward<Args>(args)...));
    return true;
  }
  // The registered T, or nullptr when none was registered. The T itself guards its own fields.
  template <class T>
  T* state() {
    std::lock_guard lock(mu_);
    auto it = slots_.find(std::type_index(typeid(T)));
    return it == slots_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::mutex mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

// The application handle: windows by label ("main", "splash"), events, restart, folders.
// Window operations are routed to the host's main thread by the host itself, so any thread may call them;
// a missing window makes the call return false and do nothing.
class HostApp {
 public:
  virtual ~HostApp() = default;

  virtual bool window_exists(std::string_view label) = 0;
  // nullopt when the question fails (no such window).
  virtual std::optional<bool> window_visible(std::string_view label) = 0;
  virtual bool window_show(std::string_view label) = 0;
  virtual bool window_focus(std::string_view label) = 0;
  virtual bool window_close(std::string_view label) = 0;
  virtual bool eval_script(std::string_view label, std::string_view script) = 0;

  // Sends an event to every page; payload is JSON text.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;

  // Restarts the program (does not return on success).
  virtual void restart() = 0;

  // The per-user cache folder of the application (XDG_CACHE_HOME/<app id>), created on demand; empty when unknown.
  virtual std::string cache_dir() = 0;

  // Native dialogs, shown to the page that asked; nullopt when the user cancels (or no page of that identity can
  // be asked). May block the calling thread until answered.
  virtual std::optional<std::string> dialog_open(const Caller& asker, std::string_view title,
                                                 const std::vector<DialogFilter>& filters) = 0;
  virtual std::optional<std::string> dialog_save(const Caller& asker, std::string_view title,
                                                 std::string_view default_name,
                                                 const std::vector<DialogFilter>& filters) = 0;
  // True when the user confirms.
  virtual bool dialog_ask(const Caller& asker, const AskRequest& question) = 0;

  // Closing the main window while the page holds unsaved documents: with the guard on, the desktop host keeps
  // the window open and sends the page "close-requested"; the page asks the user and ends the program with
  // quit(). Hosts without a window of their own ignore both.
  virtual void set_close_guard(bool unsaved) { (void)unsaved; }
  virtual void quit() {}

  // The managed state shared by every call that this host carries.
  ManagedState& managed() { return managed_; }

 private:
  ManagedState managed_;
};

}  // namespace korvel
