// The desktop host: GTK 3 windows, WebKitGTK web views, the "korvel" URI scheme that serves the
// embedded front end and carries command calls (POST /ipc/<command>), dialogs and window control.
#include "host_gtk.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_config.h"
#include "assets.h"
#include "dialog_start.h"
#include "dispatcher.h"
#include "host.h"
#include "host_gtk_print.h"
#include "host_gtk_trace.h"
#include "json.h"
#include "restart.h"
#include "startup.h"
#include "tasks.h"
#include "user_dirs.h"

namespace korvel {
namespace {

constexpr const char* kScheme = "korvel";
constexpr const char* kOrigin = "korvel://app/";

std::thread::id g_main_thread;
bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

// Runs `fn` on the GTK main thread and returns its result; runs in place when already there.
template <class F>
auto on_main(F fn) -> decltype(fn()) {
  using R = decltype(fn());
  if (on_main_thread()) return fn();
  struct Job {
    F fn;
    std::promise<R> done;
  };
  auto* job = new Job{std::move(fn), {}};
  auto fut = job->done.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer p) -> gboolean {
        auto* j = static_cast<Job*>(p);
        if constexpr (std::is_void_v<R>) {
          j->fn();
          j->done.set_value();
        } else {
          j->done.set_value(j->fn());
        }
        delete j;
        return G_SOURCE_REMOVE;
      },
      job);
  return fut.get();
}

// Queues `fn` on the main thread without waiting for it.
void post_main(std::function<void()> fn) {
  auto* job = new std::function<void()>(std::move(fn));
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(p);
        (*f)();
        delete f;
        return G_SOURCE_REMOVE;
      },
      job);
}

// The message dialog's icon for a question's kind; a question without one gets the question mark.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  if (kind == "info") return GTK_MESSAGE_INFO;
  return GTK_MESSAGE_QUESTION;
}

std::string literal_label(const std::string& label) {
  std::string out;
  for (char c : label) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

class DesktopApp final : public HostApp {
 public:
  explicit DesktopApp(std::vector<std::string> argv) : argv_(std::move(argv)) {}

  void add_window(std::string label, GtkWindow* win, WebKitWebView* view) {
    windows_[label] = {win, view};
    g_signal_connect(win, "destroy",
                     G_CALLBACK(+[](GtkWidget* w, gpointer self) { static_cast<DesktopApp*>(self)->forget(w); }), this);
    if (label == "main")
      g_signal_connect(win, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         return static_cast<DesktopApp*>(self)->keep_open_on_close();
                       }),
                       this);
  }

  void set_close_guard(bool unsaved) override {
    close_guard_ = unsaved;
    trace(unsaved ? "close guard on" : "close guard off");
  }

  void quit() override {
    post_main([this] {
      trace("quit");
      // Destroying the windows ends the event loop once the last one is gone (see forget).
      std::vector<GtkWidget*> open;
      for (auto& [label, w] : windows_) open.push_back(GTK_WIDGET(w.window));
      for (GtkWidget* w : open) gtk_widget_destroy(w);
    });
  }

  bool window_exists(std::string_view label) override {
    return on_main([&] { return find(label) != nullptr; });
  }

  std::optional<bool> window_visible(std::string_view label) override {
    return on_main([&]() -> std::optional<bool> {
      auto* w = find(label);
      if (!w) return std::nullopt;
      return gtk_widget_get_visible(GTK_WIDGET(w->window)) != FALSE;
    });
  }

  bool window_show(std::string_view label) override {
    return on_main([&] {
      auto* w = find(label);
      if (!w) return false;
      // Showing alone must not take the focus from whatever the user is doing.
      gtk_window_set_focus_on_map(w->window, FALSE);
      gtk_widget_show_all(GTK_WIDGET(w->window));
      gtk_window_set_focus_on_map(w->window, TRUE);
      trace("show " + std::string(label));
      return true;
    });
  }

  bool window_focus(std::string_view label) override {
    return on_main([&] {
      auto* w = find(label);
      if (!w) return false;
      gtk_window_present(w->window);
      trace("focus " + std::string(label));
      return true;
    });
  }

  bool window_close(std::string_view label) override {
    return on_main([&] {
      auto* w = find(label);
      if (!w) return false;
      trace("close " + std::string(label));
      gtk_widget_destroy(GTK_WIDGET(w->window));
      return true;
    });
  }

  bool eval_script(std::string_view label, std::string_view script) override {
    return on_main([&] {
      auto* w = find(label);
      if (!w) return false;
      std::string code(script);
      webkit_web_view_evaluate_javascript(w->view, code.c_str(), static_cast<gssize>(code.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
      return true;
    });
  }

  void emit(std::string_view event, std::string_view payload_json) override {
    std::string script = "window.__korvelEvent && window.__korvelEvent(" + json_quote(event) + ", " +
                         std::string(payload_json.empty() ? "null" : payload_json) + ")";
    post_main([this, script] {
      for (auto& [label, w] : windows_)
        webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
  }

  void restart() override {
    exec_self(argv_);
    // exec only returns on failure; a restart that cannot happen ends the process instead.
    std::perror("restart failed");
    std::exit(1);
  }

  std::string cache_dir() override { return user_cache_dir(); }

  std::optional<std::string> dialog_open(const Caller& asker, std::string_view title,
                                         const std::vector<DialogFilter>& filters) override {
    return on_main([&] { return run_file_dialog(asker, GTK_FILE_CHOOSER_ACTION_OPEN, title, "", filters); });
  }

  std::optional<std::string> dialog_save(const Caller& asker, std::string_view title, std::string_view default_name,
                                         const std::vector<DialogFilter>& filters) override {
    return on_main([&] { return run_file_dialog(asker, GTK_FILE_CHOOSER_ACTION_SAVE, title, default_name, filters); });
  }

  bool dialog_ask(const Caller& asker, const AskRequest& q) override {
    return on_main([&] {
      GtkWindow* parent = window_of(asker);
      if (!parent) return false;
      const bool labelled = !q.ok_label.empty() || !q.cancel_label.empty();
      GtkWidget* d = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(q.kind),
                                            labelled ? GTK_BUTTONS_NONE : GTK_BUTTONS_YES_NO, "%s", q.message.c_str());
      gtk_window_set_title(GTK_WINDOW(d), q.title.c_str());
      if (labelled) {
        // GTK reads an underscore in a button label as a mnemonic mark; a label shows as written.
        gtk_dialog_add_button(GTK_DIALOG(d), literal_label(q.cancel_label.empty() ? "No" : q.cancel_label).c_str(),
                              GTK_RESPONSE_NO);
        gtk_dialog_add_button(GTK_DIALOG(d), literal_label(q.ok_label.empty() ? "Yes" : q.ok_label).c_str(),
                              GTK_RESPONSE_YES);
        gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_NO);
      }
      int answer = gtk_dialog_run(GTK_DIALOG(d));
      gtk_widget_destroy(d);
      return answer == GTK_RESPONSE_YES;
    });
  }

  WebKitWebView* view_of(std::string_view label) {
    auto* w = find(label);
    return w ? w->view : nullptr;
  }

  // The label of the window that shows `view`: the page a call from that view comes from. Empty for a view
  // that is no window's (gone meanwhile).
  std::string label_of(WebKitWebView* view) {
    for (const auto& [label, w] : windows_)
      if (w.view == view) return label;
    return {};
  }

 private:
  struct Win {
    GtkWindow* window;
    WebKitWebView* view;
  };

  Win* find(std::string_view label) {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : &it->second;
  }

  void forget(GtkWidget* w) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
      if (GTK_WIDGET(it->second.window) == w) {
        windows_.erase(it);
        break;
      }
    if (windows_.empty()) gtk_main_quit();
  }

  // The window a dialog belongs to: the asking page's own, modal over it, so that it is that window's question
  // and its answer goes back to that page's call alone; "main" for a call that named no page. Null when that
  // window is gone: nobody is left to ask.
  GtkWindow* window_of(const Caller& asker) {
    auto* w = find(asker.page.empty() ? std::string_view("main") : std::string_view(asker.page));
    return w ? w->window : nullptr;
  }

  std::optional<std::string> run_file_dialog(const Caller& asker, GtkFileChooserAction action, std::string_view title,
                                             std::string_view default_name, const std::vector<DialogFilter>& filters) {
    GtkWindow* parent = window_of(asker);
    if (!parent) return std::nullopt;
    std::string t(title);
    GtkFileChooserNative* d = gtk_file_chooser_native_new(t.c_str(), parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      // GTK would start in the process's working folder
      const gchar* home = g_get_home_dir();
      DialogStart start = save_dialog_start(default_name, last_folder_, home ? home : "");
      if (!start.folder.empty()) gtk_file_chooser_set_current_folder(chooser, start.folder.c_str());
      if (!start.name.empty()) gtk_file_chooser_set_current_name(chooser, start.name.c_str());
    }
    for (const auto& f : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& ext : f.extensions) {
        if (ext == "*") {
          gtk_file_filter_add_pattern(filter, "*");
          continue;
        }
        // Extensions match regardless of letter case, as users expect from ".STEP" files.
        std::string pattern = "*.";
        for (char c : ext) {
          if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
          } else {
            pattern += c;
          }
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
    std::optional<std::string> result;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
      if (char* path = gtk_file_chooser_get_filename(chooser)) {
        result = path;
        g_free(path);
        last_folder_ = folder_of(*result);
      }
    }
    g_object_unref(d);
    return result;
  }

  // The window manager's close of the main window (its close button, Alt+F4): with unsaved documents the
  // window stays and the page asks what to do with them; otherwise the window closes as usual.
  gboolean keep_open_on_close() {
    if (!close_guard_) return FALSE;
    trace("close requested");
    emit("close-requested", "null");
    return TRUE;
  }

  std::vector<std::string> argv_;
  std::map<std::string, Win, std::less<>> windows_;
  std::atomic<bool> close_guard_{false};
  // The folder of the last file chosen in a dialog, where a Save dialog without a folder of its own starts.
  std::string last_folder_;
};

DesktopApp* g_app = nullptr;

// ---- the korvel:// scheme -------------------------------------------------------------------

void finish(WebKitURISchemeRequest* req, int status, const char* reason, const std::string& mime, Reply reply,
            bool no_store);

void finish(WebKitURISchemeRequest* req, int status, const char* reason, const std::string& mime, std::string body,
            bool no_store) {
  Reply r;
  r.body = std::move(body);
  finish(req, status, reason, mime, std::move(r), no_store);
}

// Sends the reply's bytes where they lie (its own string, or the worker's memory it holds).
void finish(WebKitURISchemeRequest* req, int status, const char* reason, const std::string& mime, Reply reply,
            bool no_store) {
  auto* owned = new Reply(std::move(reply));
  const std::string_view data = owned->data();
  GBytes* bytes = g_bytes_new_with_free_func(
      data.data(), data.size(), [](gpointer p) { delete static_cast<Reply*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(resp, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers given here replace the response's own, the content type included: without it the page's
  // fetch cannot tell raw bytes from JSON.
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  std::string csp(content_security_policy());
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (no_store) soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(resp, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string read_body(WebKitURISchemeRequest* req) {
  std::string body;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(req);
  if (!in) return body;
  char buf[65536];
  for (;;) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buf, static_cast<size_t>(n));
  }
  g_object_unref(in);
  return body;
}

void serve_ipc(WebKitURISchemeRequest* req, std::string_view command) {
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  if (!method || std::strcmp(method, "POST") != 0) {
    finish(req, 405, "Method Not Allowed", "text/plain; charset=utf-8", "commands are called with POST", true);
    return;
  }
  std::string args = read_body(req);
  if (args.empty()) args = "{}";
  g_object_ref(req);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Resolver resolve = [req, answered](Reply reply) {
    if (answered->exchange(true)) return;  // a resolver answers once
    post_main([req, reply = std::move(reply)]() mutable {
      switch (reply.kind) {
        case Reply::Kind::Json:
          finish(req, 200, "OK", "application/json", std::move(reply.body), true);
          break;
        case Reply::Kind::Bytes:
          finish(req, 200, "OK", "application/octet-stream", std::move(reply), true);
          break;
        case Reply::Kind::Error:
          finish(req, kRejectedStatus, "Command Failed", "text/plain; charset=utf-8", std::move(reply.body), true);
          break;
      }
      g_object_unref(req);
    });
  };
  std::string name(command);
  // The page is the window whose view sent the request: a page cannot name another one.
  Caller caller{g_app->label_of(webkit_uri_scheme_request_get_web_view(req))};
  if (!invoke_handler(name, args, *g_app, resolve, std::move(caller))) {
    resolve(Reply::error(command_not_found_text(name)));
  }
}

void on_scheme_request(WebKitURISchemeRequest* req, gpointer) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(req);
  // Only our own origin is served; korvel://anything-else/ gets nothing.
  if (uri.substr(0, std::strlen(kOrigin)) != kOrigin) {
    finish(req, 403, "Forbidden", "text/plain; charset=utf-8", "forbidden", true);
    return;
  }
  std::string_view path = webkit_uri_scheme_request_get_path(req);
  if (path.rfind("/ipc/", 0) == 0) {
    serve_ipc(req, path.substr(5));
    return;
  }
  const Asset* asset = find_asset(path);
  if (!asset) {
    finish(req, 404, "Not Found", "text/plain; charset=utf-8", "not found: " + std::string(path), false);
    return;
  }
  finish(req, 200, "OK", std::string(asset->mime), std::string(asset->data), false);
}

// ---- windows ----------------------------------------------------------------------------------

WebKitWebContext* make_context() {
  WebKitWebContext* ctx = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(ctx, kScheme, on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(ctx);
  // Secure, so that the pages get localStorage and WebGL like any https origin.
  webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return ctx;
}

bool developer_extras() {
  const char* v = std::getenv("KORVEL_DEVTOOLS");
  return v && std::strcmp(v, "1") == 0;
}

void create_window(const WindowConfig& cfg, WebKitWebContext* ctx, WebKitUserContentManager* content,
                   DesktopPrinting& printing) {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), std::string(cfg.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(win), cfg.width, cfg.height);
  if (cfg.min_width > 0) {
    GdkGeometry geo{};
    geo.min_width = cfg.min_width;
    geo.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &geo, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(GTK_WINDOW(win), cfg.decorations);
  gtk_window_set_resizable(GTK_WINDOW(win), cfg.resizable);
  if (!cfg.resizable) gtk_widget_set_size_request(win, cfg.width, cfg.height);
  if (cfg.centred) gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(win), cfg.always_on_top);

  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, developer_extras());
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (cfg.theme == WindowTheme::Dark) {
    GdkRGBA bg{0.11, 0.12, 0.13, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &bg);
  }
  printing.serve(WEBKIT_WEB_VIEW(view));
  gtk_container_add(GTK_CONTAINER(win), view);
  g_app->add_window(std::string(cfg.label), GTK_WINDOW(win), WEBKIT_WEB_VIEW(view));

  std::string url = std::string(kOrigin) + std::string(cfg.page);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  if (cfg.visible) {
    gtk_widget_show_all(win);
    trace("show " + std::string(cfg.label));
  } else {
    gtk_widget_realize(view);
  }
}

// Test hook: once the main window is up, run the test's probe script in its page (the body of an async
// function of `file`, a path beside the picture; its answer goes to standard error), then write a
// picture of the page and end the program. The script belongs to the test that sets the hook.
struct Snapshot {
  std::string path;
  std::string probe;  // empty: no probe
};

void take_snapshot(Snapshot* snap) {
  WebKitWebView* view = g_app->view_of("main");
  if (!view) {
    delete snap;
    gtk_main_quit();
    return;
  }
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer p) {
        auto* s = static_cast<Snapshot*>(p);
        GError* err = nullptr;
        cairo_surface_t* surf = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, &err);
        if (surf) {
          cairo_surface_write_to_png(surf, s->path.c_str());
          cairo_surface_destroy(surf);
          trace("snapshot " + s->path);
        } else {
          trace(std::string("snapshot failed: ") + (err ? err->message : "unknown"));
          if (err) g_error_free(err);
        }
        delete s;
        gtk_main_quit();
      },
      snap);
}

void probe_then_snapshot(Snapshot* snap) {
  WebKitWebView* view = g_app->view_of("main");
  if (!view || snap->probe.empty()) return take_snapshot(snap);
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "file", g_variant_new_string((snap->path + ".probe.txt").c_str()));
  webkit_web_view_call_async_javascript_function(
      view, snap->probe.c_str(), -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer p) {
        GError* err = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
        if (value) {
          char* text = jsc_value_to_string(value);
          trace(std::string("probe ") + text);
          g_free(text);
          g_object_unref(value);
        } else {
          trace(std::string("probe failed: ") + (err ? err->message : "unknown"));
          if (err) g_error_free(err);
        }
        take_snapshot(static_cast<Snapshot*>(p));
      },
      snap);
  // Sent from another thread, as the updater's progress will be; the probe waits for it.
  std::thread([] { g_app->emit("korvel-probe", R"({"received":[10,null]})"); }).detach();
}

void arm_snapshot(const char* path, const char* probe_path) {
  std::string probe;
  if (probe_path && *probe_path) {
    std::ifstream in(probe_path, std::ios::binary);
    probe.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (probe.empty()) trace(std::string("probe script not read: ") + probe_path);
  }
  g_timeout_add(
      250,
      [](gpointer p) -> gboolean {
        auto visible = g_app->window_visible("main");
        if (!visible || !*visible || g_app->window_exists("splash")) return G_SOURCE_CONTINUE;
        // Give the page a moment to paint after it was shown.
        g_timeout_add(
            1500,
            [](gpointer q) -> gboolean {
              probe_then_snapshot(static_cast<Snapshot*>(q));
              return G_SOURCE_REMOVE;
            },
            p);
        return G_SOURCE_REMOVE;
      },
      new Snapshot{path, std::move(probe)});
}

// The application context: the window table and the embedded files, checked before any window exists.
struct Context {
  bool ok = false;
  std::string error;
};

void* build_context(void* p) {
  auto* ctx = static_cast<Context*>(p);
  for (const auto& w : kWindows) {
    if (!find_asset(w.page)) {
      ctx->error = "the front end's page " + std::string(w.page) + " is missing from this build";
      return nullptr;
    }
  }
  (void)content_security_policy();
  ctx->ok = true;
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
bool build_context_on_big_stack(Context& ctx) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t th;
  int rc = pthread_create(&th, &attr, build_context, &ctx);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    ctx.error = "could not start the context thread";
    return false;
  }
  pthread_join(th, nullptr);
  return ctx.ok;
}

}  // namespace

int run_desktop(int argc, char** argv) {
  // Every start-up line measures from here.
  (void)startup_instant();
  g_main_thread = std::this_thread::get_id();

  // Without a display GTK cannot start; say what to do instead.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "error while running Korvel: no display (start with --serve for the loopback host)\n");
    return 1;
  }

  // The application with its dialog facility (DesktopApp), dispatcher (the scheme handler calls
  // invoke_handler) and setup hook (below, once the windows exist).
  std::vector<std::string> args(argv, argv + argc);
  static DesktopApp app(std::move(args));
  g_app = &app;
  // The updater's slot for the last found release, empty until a check fills it.
  register_updater(app);

  // The application context: a missing page stops the start before any window exists.
  Context ctx;
  if (!build_context_on_big_stack(ctx)) {
    std::fprintf(stderr, "error while running Korvel: %s\n", ctx.error.c_str());
    return 1;
  }

  // Windows, the setup hook, then the event loop.
  WebKitWebContext* web = make_context();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Test hook (KORVEL_PRINT_FILE): the PDF file that prints are written to, without a dialog.
  const char* print_file = std::getenv("KORVEL_PRINT_FILE");
  static DesktopPrinting printing(print_file ? print_file : "");
  printing.listen(content);
  for (const auto& w : kWindows) create_window(w, web, content, printing);
  setup_app(app);

  if (const char* snap = std::getenv("KORVEL_SNAPSHOT"); snap && *snap) arm_snapshot(snap, std::getenv("KORVEL_PROBE"));

  gtk_main();
  std::fflush(stdout);
  return 0;
}

}  // namespace korvel
