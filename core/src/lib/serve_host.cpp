// The loopback host's side of the application: dialogs through the asking page, events down the pages' streams.
#include "serve_host.h"

#include <algorithm>
#include <utility>

#include "json.h"
#include "restart.h"
#include "user_dirs.h"

namespace korvel {

// Passes on the arguments the host was started with; the range stops at `argc_`, so the null
// pointer that ends `argv` never becomes a string.
void ServeHost::restart() { exec_self(std::vector<std::string>(argv_, argv_ + argc_)); }

std::string ServeHost::cache_dir() { return user_cache_dir(); }

std::optional<std::string> ServeHost::dialog_open(const Caller& asker, std::string_view title,
                                                  const std::vector<DialogFilter>& filters) {
  auto a = ask_page(asker, "open", title, "", "", filters);
  // No answer, the literal "cancel" and an empty path all count as cancelled, so a caller that
  // gets a value has a non-empty path.
  if (!a || *a == "cancel" || a->empty()) return std::nullopt;
  return a;
}

std::optional<std::string> ServeHost::dialog_save(const Caller& asker, std::string_view title,
                                                  std::string_view default_name,
                                                  const std::vector<DialogFilter>& filters) {
  auto a = ask_page(asker, "save", title, "", default_name, filters);
  if (!a || *a == "cancel" || a->empty()) return std::nullopt;
  return a;
}

bool ServeHost::dialog_ask(const Caller& asker, const AskRequest& q) {
  auto a = ask_page(asker, "ask", q.title, q.message, "", {}, &q);
  // Anything but "yes" or "true" is a no, including a cancelled dialog or a page that could not be
  // asked.
  return a && (*a == "yes" || *a == "true");
}

Answered ServeHost::answer_dialog(std::string_view page, long long id, std::optional<std::string> value) {
  std::lock_guard lock(dialogs_mu_);
  auto it = dialogs_.find(id);
  if (it == dialogs_.end()) return Answered::NoSuchDialog;
  // A mismatch leaves the dialog registered, so the page that was asked can still answer it.
  if (page.empty() || it->second.page != page) return Answered::OtherPage;
  // Wakes the call blocked in `ask_page`; an empty `value` reaches it as a cancellation. Erasing
  // the entry under the same lock means a second answer gets `NoSuchDialog` instead of setting the
  // promise twice, which would throw.
  it->second.answer.set_value(std::move(value));
  dialogs_.erase(it);
  return Answered::Taken;
}

std::shared_ptr<Subscriber> ServeHost::subscribe(std::string page) {
  auto s = std::make_shared<Subscriber>();
  s->page = std::move(page);
  std::lock_guard lock(subs_mu_);
  subs_.push_back(s);
  if (s->page.empty()) return s;
  // `subs_mu_` is still held, so no dialog can be registered between listing the stream and this
  // replay: each pending question reaches the new stream once, lowest id first.
  std::lock_guard dialogs(dialogs_mu_);
  for (const auto& [id, pending] : dialogs_)
    if (pending.page == s->page) push(*s, pending.message);
  return s;
}

void ServeHost::unsubscribe(const std::shared_ptr<Subscriber>& s) {
  std::lock_guard lock(subs_mu_);
  subs_.remove(s);
  // The stream is removed first so that it does not count itself here. With another stream of the
  // page still open, its dialogs stay pending.
  if (s->page.empty() || has_stream(s->page)) return;
  std::lock_guard dialogs(dialogs_mu_);
  for (auto it = dialogs_.begin(); it != dialogs_.end();) {
    if (it->second.page != s->page) {
      ++it;
      continue;
    }
    it->second.answer.set_value(std::nullopt);
    it = dialogs_.erase(it);
  }
}

bool ServeHost::has_stream(const std::string& page) const {
  return std::any_of(subs_.begin(), subs_.end(), [&](const auto& s) { return s->page == page; });
}

namespace {

// The payload is inserted as it stands, so it must already be valid JSON; only the event name is
// quoted.
std::string event_message(std::string_view event, std::string_view payload_json) {
  return "{\"event\":" + json_quote(event) + ",\"payload\":" + std::string(payload_json) + "}";
}

}  // namespace

void ServeHost::push(Subscriber& s, const std::string& message) {
  {
    std::lock_guard sl(s.mu);
    s.messages.push_back(message);
  }
  s.cv.notify_one();
}

void ServeHost::send(const std::string* page, std::string_view event, std::string_view payload_json) {
  const std::string message = event_message(event, payload_json);
  std::lock_guard lock(subs_mu_);
  for (auto& s : subs_)
    if (!page || s->page == *page) push(*s, message);
}

std::optional<std::string> ServeHost::ask_page(const Caller& asker, std::string_view kind, std::string_view title,
                                               std::string_view message, std::string_view path,
                                               const std::vector<DialogFilter>& filters, const AskRequest* question) {
  {
    std::lock_guard lock(dialogs_mu_);
    // Scripted answers come before the page check, so they serve even a call that names no page.
    // With the single answer "yes", the first dialog gets "yes" and the next is cancelled.
    if (hook_) {
      if (answers_.empty()) return std::nullopt;
      std::string a = answers_.front();
      answers_.pop_front();
      return a;
    }
  }
  if (asker.page.empty()) return std::nullopt;
  std::string filter_json = "[";
  for (const auto& f : filters) {
    // A size above 1 means an entry already follows the "[". One filter "Text" with txt and md
    // gives [{"name":"Text","extensions":["txt","md"]}].
    if (filter_json.size() > 1) filter_json += ",";
    filter_json += "{\"name\":" + json_quote(f.name) + ",\"extensions\":[";
    for (size_t i = 0; i < f.extensions.size(); ++i) filter_json += (i ? "," : "") + json_quote(f.extensions[i]);
    filter_json += "]}";
  }
  filter_json += "]";
  // Starts with a comma because the id is put in front once it is known under the lock, as in
  // {"id":1,"kind":"open",...}.
  const std::string rest =
      ",\"kind\":" + json_quote(kind) + ",\"title\":" + json_quote(title) + ",\"message\":" + json_quote(message) +
      ",\"path\":" + json_quote(path) + ",\"filters\":" + filter_json +
      (question ? ",\"level\":" + json_quote(question->kind) + ",\"okLabel\":" + json_quote(question->ok_label) +
                      ",\"cancelLabel\":" + json_quote(question->cancel_label)
                : std::string()) +
      "}";
  std::future<std::optional<std::string>> answer;
  {
    // registered and told while the page's stream is known to be there: a stream that ends after this cancels it
    // once the page has none left, and a stream the page opens later hears it too
    std::lock_guard lock(subs_mu_);
    if (!has_stream(asker.page)) return std::nullopt;  // the page could not be told
    std::lock_guard dialogs(dialogs_mu_);
    const long long id = ++next_dialog_;
    Pending& pending = dialogs_[id];
    pending.page = asker.page;
    pending.message = event_message("korvel-dialog", "{\"id\":" + std::to_string(id) + rest);
    // Taken before the locks are released, since an answer may erase the entry at once; the future
    // keeps the result after its promise is gone.
    answer = pending.answer.get_future();
    for (auto& s : subs_)
      if (s->page == asker.page) push(*s, pending.message);
  }
  // Blocks without a time limit until `answer_dialog` or `unsubscribe` settles the promise. Both
  // need `dialogs_mu_`, so waiting with the locks held would deadlock.
  return answer.get();
}

}  // namespace korvel
