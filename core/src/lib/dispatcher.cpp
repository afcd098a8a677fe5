// The command table: exact name matching, argument decoding, in-place and pooled commands.
#include "dispatcher.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "file_commands.h"
#include "file_stamp.h"
#include "json.h"
#include "occt/kernel_process.h"
#include "runtime.h"
#include "save_uploads.h"
#include "startup.h"
#include "tasks.h"

namespace korvel {

// Takes a command name and JSON argument text and answers with a Reply through a Resolver.
// invoke_handler_owned finds the name in kCommands and follows the function pointer its row sets:
// a sync handler runs on the caller's thread before the call returns, a task is decoded in a
// spawned task, and a kernel command goes to kernel_worker() with its arguments still as text.
// run_kernel_command decodes those kernel arguments and runs the body on the blocking pool. Both
// entry points return false, with the resolver uncalled, for a name they do not take; bad
// arguments still count as taken and are answered as an error.
std::string command_not_found_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

std::string not_available_text(std::string_view command) {
  return "the command " + std::string(command) + " is not available in this build";
}

namespace {

bool is_null(const Value& v) { return v.type == Value::Type::Null; }
bool is_string(const Value& v) { return v.type == Value::Type::String; }
// A number may be held as UInt, Int or Float, so a getter that wants a double has to accept all
// three; testing for Float alone could refuse a plain 3.
bool is_number(const Value& v) {
  return v.type == Value::Type::UInt || v.type == Value::Type::Int || v.type == Value::Type::Float;
}

// The decoded argument object of one call; every getter names the command and key in its error.
class Args {
 public:
  // Keeps a view and a reference, not copies, so an Args must not outlive the name and the parsed
  // object it was built from. Bodies that run later on the blocking pool therefore capture the
  // decoded values and not the Args.
  Args(std::string_view command, const Value& object) : command_(command), object_(object) {}

  Result<std::string> text(std::string_view key) const {
    auto v = get(key, is_string, "a string");
    if (!v) return std::move(v).take_error();
    // Copied out of the parsed object, so the result may outlive it. An empty string passes; a
    // command that cannot use one must check for itself.
    return (*v)->s;
  }
  // Checks the type only. Range and wholeness are left to the command, as cmd_save_upload_piece
  // does for its index.
  Result<double> number(std::string_view key) const {
    auto v = get(key, is_number, "a number");
    if (!v) return std::move(v).take_error();
    return (*v)->number();
  }
  // A list, handed on as JSON text.
  Result<std::string> list_json(std::string_view key) const {
    auto v = get(
        key, [](const Value& x) { return x.type == Value::Type::Array; }, "a list");
    if (!v) return std::move(v).take_error();
    // Only the outer type is checked here; the items are written out as they are, for the task
    // that reads the list to judge.
    return json_text(**v);
  }
  // Unlike flag(), a missing or null key is an error here, so close_guard cannot be switched off
  // by leaving "unsaved" out.
  Result<bool> boolean(std::string_view key) const {
    auto v = get(
        key, [](const Value& x) { return x.type == Value::Type::Bool; }, "a boolean");
    if (!v) return std::move(v).take_error();
    return (*v)->b;
  }
  // Missing or null: false.
  Result<bool> flag(std::string_view key) const {
    const Value* v = json_member(object_, key);
    if (!v || is_null(*v)) return false;
    // Only absence and null mean false. A 1 or a "true" in quotes is an error, so a mistyped
    // option is not silently taken as off.
    if (v->type != Value::Type::Bool) return wrong_type(key, "a boolean or null", *v);
    return v->b;
  }
  // Missing or null: nullopt.
  Result<std::optional<std::string>> optional_text(std::string_view key) const {
    const Value* v = json_member(object_, key);
    if (!v || is_null(*v)) return std::optional<std::string>();
    if (!is_string(*v)) return wrong_type(key, "a string or null", *v);
    return std::optional<std::string>(v->s);
  }
  Result<std::optional<std::vector<std::string>>> optional_texts(std::string_view key) const {
    using Out = std::optional<std::vector<std::string>>;
    const Value* v = json_member(object_, key);
    // No list gives nullopt while [] gives a present but empty list, so the command can tell the
    // two apart.
    if (!v || is_null(*v)) return Out();
    if (v->type != Value::Type::Array) return wrong_type(key, "a list of strings or null", *v);
    std::vector<std::string> out;
    for (const auto& item : v->items) {
      // The error names the type of the item at fault, not of the list. A null item is refused
      // here, unlike in optional_colors.
      if (!is_string(item)) return wrong_type(key, "a list of strings or null", item);
      out.push_back(item.s);
    }
    return Out(std::move(out));
  }
  // The two optionals mean different things: the outer one is empty when no list was given, the
  // inner one when a single item has no colour. [[1, 0, 0.5], null] gives two entries, the second
  // empty. The components are not held to any range.
  Result<std::optional<std::vector<std::optional<std::array<double, 3>>>>> optional_colors(std::string_view key) const {
    using Rgb = std::optional<std::array<double, 3>>;
    using Out = std::optional<std::vector<Rgb>>;
    const char* want = "a list of [r, g, b] or null items, or null";
    const Value* v = json_member(object_, key);
    if (!v || is_null(*v)) return Out();
    if (v->type != Value::Type::Array) return wrong_type(key, want, *v);
    std::vector<Rgb> out;
    for (const auto& item : v->items) {
      if (is_null(item)) {
        // A null item still takes its place in the list; skipping it would shift each later colour
        // onto the wrong position.
        out.emplace_back();
        continue;
      }
      // The length is checked before the loop below, which reads items 0 to 2 without a check of
      // its own.
      if (item.type != Value::Type::Array || item.items.size() != 3) return wrong_type(key, want, item);
      std::array<double, 3> rgb{};
      for (size_t i = 0; i < 3; ++i) {
        if (!is_number(item.items[i])) return wrong_type(key, want, item.items[i]);
        rgb[i] = item.items[i].number();
      }
      out.emplace_back(rgb);
    }
    return Out(std::move(out));
  }
  Result<std::vector<DialogFilter>> filters(std::string_view key) const {
    const char* want = "a list of {name, extensions} or null";
    const Value* v = json_member(object_, key);
    std::vector<DialogFilter> out;
    // No filters and an empty list come out the same, unlike in the optional getters, so callers
    // need only handle an empty vector.
    if (!v || is_null(*v)) return out;
    if (v->type != Value::Type::Array) return wrong_type(key, want, *v);
    for (const auto& item : v->items) {
      // Both members are looked up before the item's type is known. The condition below tests the
      // type and the pointers ahead of each dereference, so keep its order.
      const Value* name = json_member(item, "name");
      const Value* exts = json_member(item, "extensions");
      if (item.type != Value::Type::Object || !name || !is_string(*name) || !exts || exts->type != Value::Type::Array)
        return wrong_type(key, want, item);
      DialogFilter f{name->s, {}};
      for (const auto& e : exts->items) {
        if (!is_string(e)) return wrong_type(key, want, e);
        f.extensions.push_back(e.s);
      }
      out.push_back(std::move(f));
    }
    return out;
  }

 private:
  std::string_view command_;
  const Value& object_;

  std::string prefix(std::string_view key) const {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: ";
  }
  // Takes the value actually at fault, which for a list getter is the bad item, while the key
  // named stays that of the whole argument.
  Err wrong_type(std::string_view key, std::string_view want, const Value& got) const {
    return fail(prefix(key) + "invalid type: " + std::string(json_type_name(got)) + ", expected " + std::string(want));
  }
  // Separates a missing key from one of the wrong type; null is the wrong type for each check
  // passed in here. The pointer returned leads into object_ and is valid only as long as that is.
  // `accepts` is a plain function pointer, so a lambda given for it cannot capture. A load_text
  // call without its path reads: invalid args `path` for command `load_text`: command load_text
  // missing required key path.
  Result<const Value*> get(std::string_view key, bool (*accepts)(const Value&), std::string_view want) const {
    const Value* v = json_member(object_, key);
    if (!v) return fail(prefix(key) + "command " + std::string(command_) + " missing required key " + std::string(key));
    if (!accepts(*v)) return wrong_type(key, want, *v);
    return v;
  }
};

// A call as it travels into a task: the text is owned, since the host's buffers are gone by then.
struct Call {
  // A view of the name in kCommands, which lives as long as the program. It must be set from the
  // table's row and not from the name the caller passed in, whose text may be gone when the task
  // runs.
  std::string_view name;
  std::string args_json;
  // Null in the calls run_kernel_command makes, so nothing on that path may use it.
  HostApp* app;
  // A starter may move this into run_blocking; after that the call is the pool's to answer, which
  // is why the catch blocks test it first.
  Resolver resolve;
  Caller caller;
};

// A success without a value is the JSON text null, so the answer is still valid JSON.
Reply from(Result<void> r) { return r ? Reply::json("null") : Reply::error(r.error()); }
// For plain text, which has to be quoted to become JSON. from_json passes its text on as it
// stands, so it suits only results that are JSON already; swapping the two would give broken or
// doubly quoted answers.
Reply from_text(Result<std::string> r) { return r ? Reply::json(json_quote(*r)) : Reply::error(r.error()); }
Reply from_json(Result<std::string> r) { return r ? Reply::json(std::move(*r)) : Reply::error(r.error()); }
Reply from_bytes(Result<std::string> r) { return r ? Reply::bytes(std::move(*r)) : Reply::error(r.error()); }

// Each handler decodes its keys in table order; the first failure answers the call.
#define TRY_ARG(var, expr)                            \
  auto var##_r = (expr);                              \
  if (!var##_r) return Reply::error(var##_r.error()); \
  auto var = std::move(*var##_r)

using Handler = Reply (*)(const Args&, HostApp&);

// Synchronous commands: on the caller's (main) thread, in place.
Reply cmd_save_text(const Args& a, HostApp&) {
  // A failing argument returns from the handler at once, so with both keys missing the answer
  // names "path", and nothing has been written.
  TRY_ARG(path, a.text("path"));
  TRY_ARG(text, a.text("text"));
  return from(save_text(path, text));
}
Reply cmd_save_base64(const Args& a, HostApp&) {
  TRY_ARG(path, a.text("path"));
  TRY_ARG(data, a.text("data"));
  return from(save_base64(path, data));
}
// A document's save: the file is replaced only while it is what the document last read or wrote.
Reply cmd_file_stamp(const Args& a, HostApp&) {
  TRY_ARG(path, a.text("path"));
  // The result has two layers: a failure answers as an error, a success without a stamp answers
  // null, and a stamp is sent as a JSON string.
  auto stamp = file_stamp(path);
  if (!stamp) return Reply::error(stamp.error());
  return Reply::json(*stamp ? json_quote(**stamp) : "null");
}
Reply cmd_file_identity(const Args& a, HostApp&) {
  TRY_ARG(path, a.text("path"));
  auto identity = file_identity(path);
  if (!identity) return Reply::error(identity.error());
  return Reply::json(json_quote(*identity));
}
Reply cmd_file_entry(const Args& a, HostApp&) {
  TRY_ARG(path, a.text("path"));
  auto entry = file_entry(path);
  if (!entry) return Reply::error(entry.error());
  return Reply::json(json_quote(*entry));
}
// The one store of the pieces sent ahead of saves, made with the first.
SaveUploads& save_uploads(HostApp& app) {
  // Runs on each use, so it relies on manage() keeping a store that is already there; a fresh one
  // would lose the pieces of an upload in progress. The handlers that come through here all run in
  // place, on the caller's thread.
  app.managed().manage<SaveUploads>();
  return *app.managed().state<SaveUploads>();
}
Reply cmd_save_upload_begin(const Args&, HostApp& app) {
  auto name = save_uploads(app).begin();
  if (!name) return Reply::error(name.error());
  return Reply::json(json_quote(*name));
}
Reply cmd_save_upload_piece(const Args& a, HostApp& app) {
  TRY_ARG(upload, a.text("upload"));
  TRY_ARG(index, a.number("index"));
  TRY_ARG(text, a.text("text"));
  // Written as a negated condition so that NaN, which fails each comparison, is refused too. 3
  // passes; -1, 2.5 and 1e9 do not. The upper bound also keeps the cast to size_t below well
  // defined.
  if (!(index >= 0 && index < 1e9 && index == std::floor(index)))
    return Reply::error("index must be a whole number from 0");
  auto added = save_uploads(app).add(upload, static_cast<size_t>(index), text);
  if (!added) return Reply::error(added.error());
  return Reply::json("null");
}
Reply cmd_save_upload_end(const Args& a, HostApp& app) {
  TRY_ARG(upload, a.text("upload"));
  // Nothing is reported back from end(), so the answer is null whatever name was given.
  save_uploads(app).end(upload);
  return Reply::json("null");
}
// Takes the text either inline or from a finished upload, then leaves the decision to write to
// save_text_checked. Not writing is a normal answer with "written" false and not an error, so the
// page can ask the user and call again.
Reply cmd_save_text_checked(const Args& a, HostApp& app) {
  TRY_ARG(path, a.text("path"));
  // the text itself, or the upload its pieces were sent to
  TRY_ARG(upload, a.optional_text("upload"));
  std::string text;
  // Shares ownership of the uploaded bytes, so the view handed to save_text_checked stays valid
  // for the whole save without copying a large document.
  std::shared_ptr<const std::string> uploaded;
  if (upload) {
    // Read as optional only to detect that both were sent. An empty string counts as given and is
    // refused beside an upload; a null does not.
    TRY_ARG(also, a.optional_text("text"));
    if (also) return Reply::error("give the text or an upload, not both");
    uploaded = save_uploads(app).bytes(*upload);
    if (!uploaded) return Reply::error("no such upload; the save must begin again");
  } else {
    // Without an upload the text is required, so leaving out both keys is reported as a missing
    // "text" and cannot save an empty file.
    TRY_ARG(given, a.text("text"));
    text = std::move(given);
  }
  // The remaining options are decoded before anything is written, so a bad one fails the call with
  // the file untouched.
  TRY_ARG(expect, a.optional_text("expect"));
  TRY_ARG(sent, a.optional_text("sentSha256"));
  TRY_ARG(split, a.flag("splitLinks"));
  // Exactly 64 characters from 0-9 and a-f, or no hash at all. Upper-case hex is refused outright
  // and not converted.
  if (sent && (sent->size() != 64 || sent->find_first_not_of("0123456789abcdef") != std::string::npos))
    return Reply::error("sentSha256 must be a SHA-256 in lower-case hex");
  SaveChecks checks;
  checks.sent_sha256 = std::move(sent);
  checks.split_links = split;
  // The view points at whichever of the two locals holds the text; both live until the handler
  // returns.
  auto saved = save_text_checked(path, uploaded ? std::string_view(*uploaded) : std::string_view(text), expect, checks);
  if (!saved) return Reply::error(saved.error());
  // written: the upload has done its work; kept, it waits for the user's answer and a second try
  if (upload && saved->written) save_uploads(app).end(*upload);
  if (saved->written) return Reply::json(R"({"written":true,"stamp":)" + json_quote(saved->stamp) + "}");
  // "found" is null when the save reports nothing found, and "otherNames" appears only when above
  // zero. With two other names the answer is {"written":false,"found":"...","otherNames":2}.
  std::string body = R"({"written":false,"found":)" + (saved->found ? json_quote(*saved->found) : "null");
  if (saved->other_names > 0) body += R"(,"otherNames":)" + std::to_string(saved->other_names);
  return Reply::json(body + "}");
}
Reply cmd_splash_status(const Args& a, HostApp& app) {
  TRY_ARG(text, a.text("text"));
  // Handed on as sent; no range is enforced here.
  TRY_ARG(pct, a.number("pct"));
  splash_status(app, text, pct);
  return Reply::json("null");
}
Reply cmd_app_ready(const Args&, HostApp& app) {
  app_ready(app);
  return Reply::json("null");
}
Reply cmd_claim_warm_up(const Args&, HostApp& app) { return Reply::json(claim_warm_up(app) ? "true" : "false"); }
Reply cmd_update_restart(const Args&, HostApp& app) { return from(update_restart_command(app)); }
Reply cmd_close_guard(const Args& a, HostApp& app) {
  TRY_ARG(unsaved, a.boolean("unsaved"));
  app.set_close_guard(unsaved);
  return Reply::json("null");
}
Reply cmd_app_quit(const Args&, HostApp& app) {
  app.quit();
  return Reply::json("null");
}

// Asynchronous commands: decoded in a task; `start` hands the body to the blocking pool itself
// (or, for the update commands, runs it on the worker thread) and answers through the resolver.
using Starter = void (*)(const Args&, HostApp&, const Caller&, Resolver&);

// Like TRY_ARG, but these starters return void, so the error goes to the resolver and the return
// only ends the starter. It needs a Resolver named `resolve` in scope, and as it expands to
// several statements it cannot stand under an if without braces.
#define DECODE(var, expr)                                      \
  auto var##_r = (expr);                                       \
  if (!var##_r) return resolve(Reply::error(var##_r.error())); \
  auto var = std::move(*var##_r)

// Kernel commands: decoded into the body that the blocking pool runs, in the kernel worker.
struct KernelJob {
  std::string task;
  // Owns its decoded arguments, because it may run after the Args and the parsed JSON are gone.
  // The bodies built below move those values into the task they call, so a body can be run only
  // once.
  std::function<Reply()> body;
};
// `ended`: the features of a rebuild to fail instead of running (see run_kernel_command).
using KernelStarter = Result<KernelJob> (*)(const Args&, EndedFeatureIds ended);

// The third form of the same step: here the error is returned, and run_kernel_command passes it to
// the resolver.
#define KERNEL_ARG(var, expr)                           \
  auto var##_r = (expr);                                \
  if (!var##_r) return std::move(var##_r).take_error(); \
  auto var = std::move(*var##_r)

// The only kernel starter that uses `ended`; the others take it to fit the shared KernelStarter
// signature and ignore it.
Result<KernelJob> cmd_rebuild(const Args& a, EndedFeatureIds ended) {
  KERNEL_ARG(doc, a.text("doc"));
  return KernelJob{"rebuild_task", [doc = std::move(doc), ended = std::move(ended)]() mutable {
                     return from_bytes(rebuild_task(std::move(doc), ended.overran, ended.crashed));
                   }};
}
Result<KernelJob> cmd_project_views(const Args& a, EndedFeatureIds) {
  KERNEL_ARG(doc, a.text("doc"));
  // Checked only to be a list, then passed on as JSON text for project_views_task to read.
  KERNEL_ARG(views, a.list_json("views"));
  return KernelJob{"project_views_task", [doc = std::move(doc), views = std::move(views)]() mutable {
                     return from_json(project_views_task(std::move(doc), std::move(views)));
                   }};
}
Result<KernelJob> cmd_export_model(const Args& a, EndedFeatureIds) {
  KERNEL_ARG(doc, a.text("doc"));
  KERNEL_ARG(path, a.text("path"));
  KERNEL_ARG(format, a.text("format"));
  KERNEL_ARG(names, a.optional_texts("names"));
  KERNEL_ARG(colors, a.optional_colors("colors"));
  KERNEL_ARG(name, a.optional_text("name"));
  // Filled by position, so the order must follow the fields of ExportArgs. The first three are all
  // strings, and swapping them would still compile. Whether names and colours match in length is
  // not checked here.
  ExportArgs e{std::move(doc),   std::move(path),   std::move(format),
               std::move(names), std::move(colors), std::move(name)};
  return KernelJob{"export_model_task", [e = std::move(e)]() mutable { return from(export_model_task(std::move(e))); }};
}
Result<KernelJob> cmd_assembly_request(const Args& a, EndedFeatureIds) {
  KERNEL_ARG(kind, a.text("kind"));
  // A plain string as far as this layer goes: it is neither parsed nor checked before the task
  // gets it.
  KERNEL_ARG(body, a.text("body"));
  return KernelJob{"assembly_request_task", [kind = std::move(kind), body = std::move(body)]() mutable {
                     return from_text(assembly_request_task(std::move(kind), std::move(body)));
                   }};
}
void cmd_convert_inventor(const Args& a, HostApp& app, const Caller&, Resolver& resolve) {
  DECODE(path, a.text("path"));
  // Resolved before the body is queued, so the body needs only two strings and no reference to the
  // app. A cache folder "/c" gives "/c/inventor"; without the check for empty, the result would be
  // "/inventor" at the root.
  std::string cache = app.cache_dir();
  if (cache.empty()) return resolve(Reply::error("the per-user cache folder could not be resolved"));
  std::string folder = cache + "/inventor";
  run_blocking(
      "convert_inventor_task",
      [path = std::move(path), folder = std::move(folder)]() mutable {
        return from_text(convert_inventor_task(std::move(path), std::move(folder)));
      },
      std::move(resolve));
}
// Reads run on the blocking pool: a file on a slow disk or network folder holds its own call, never the
// main thread and the page's other calls behind it.
void cmd_load_text(const Args& a, HostApp&, const Caller&, Resolver& resolve) {
  // A bad path argument is answered right here in the task, and nothing is queued on the blocking
  // pool.
  DECODE(path, a.text("path"));
  run_blocking(
      "load_text", [path = std::move(path)] { return from_text(load_text(path)); }, std::move(resolve));
}
void cmd_load_bytes(const Args& a, HostApp&, const Caller&, Resolver& resolve) {
  DECODE(path, a.text("path"));
  run_blocking(
      "load_bytes", [path = std::move(path)] { return from_bytes(load_bytes(path)); }, std::move(resolve));
}
void cmd_update_check(const Args&, HostApp& app, const Caller&, Resolver& resolve) {
  // Runs to its end in the spawned task and does not move the resolver, so an exception from the
  // update task can still be answered by the catch in invoke_handler_owned.
  resolve(from_json(update_check_task(app)));
}
void cmd_update_install(const Args&, HostApp& app, const Caller&, Resolver& resolve) {
  resolve(from(update_install_task(app)));
}

// Native dialogs: they wait for the user, so they run on the blocking pool like any other slow body.
void cmd_dialog_open(const Args& a, HostApp& app, const Caller& caller, Resolver& resolve) {
  // A missing title becomes an empty string further down, so the app sees no difference between
  // the two.
  DECODE(title, a.optional_text("title"));
  DECODE(filters, a.filters("filters"));
  run_blocking(
      "dialog_open",
      [&app, caller, title = title.value_or(""), filters = std::move(filters)] {
        // The body holds the app by reference, so the app must outlive any open dialog. The caller
        // is copied, since the Call it came from may be released by then. No path answers null.
        auto path = app.dialog_open(caller, title, filters);
        return Reply::json(path ? json_quote(*path) : "null");
      },
      std::move(resolve));
}
void cmd_dialog_save(const Args& a, HostApp& app, const Caller& caller, Resolver& resolve) {
  DECODE(title, a.optional_text("title"));
  // Optional, and an empty string stands in for a missing one, so dialog_save has to treat "" as
  // no proposal.
  DECODE(path, a.optional_text("path"));
  DECODE(filters, a.filters("filters"));
  run_blocking(
      "dialog_save",
      [&app, caller, title = title.value_or(""), path = path.value_or(""), filters = std::move(filters)] {
        auto chosen = app.dialog_save(caller, title, path, filters);
        return Reply::json(chosen ? json_quote(*chosen) : "null");
      },
      std::move(resolve));
}
void cmd_dialog_ask(const Args& a, HostApp& app, const Caller& caller, Resolver& resolve) {
  DECODE(title, a.optional_text("title"));
  // The only required key of this command; the kind and both labels fall back to empty strings.
  DECODE(message, a.text("message"));
  DECODE(kind, a.optional_text("kind"));
  DECODE(ok_label, a.optional_text("okLabel"));
  DECODE(cancel_label, a.optional_text("cancelLabel"));
  // Filled by position with five strings, so a swapped pair would compile and show the wrong
  // words; keep the order of AskRequest's fields.
  AskRequest question{title.value_or(""), std::move(message), kind.value_or(""), ok_label.value_or(""),
                      cancel_label.value_or("")};
  run_blocking(
      "dialog_ask",
      [&app, caller, question = std::move(question)] {
        return Reply::json(app.dialog_ask(caller, question) ? "true" : "false");
      },
      std::move(resolve));
}

// One row of the table, with exactly one of the three pointers set. The dispatch tests `sync`,
// then `kernel`, and otherwise calls `task` without a check, so a row with none set would call a
// null pointer.
struct Command {
  std::string_view name;
  Handler sync = nullptr;          // set for the commands that run in place
  Starter task = nullptr;          // set for the commands that run as tasks
  KernelStarter kernel = nullptr;  // set for the commands that run as tasks in the kernel worker (their words for a
                                   // call the worker could not finish are the worker's: kernel_command_words)
};

// The pointers go by position: in place, task, kernel. A kernel row therefore needs two nullptr
// before its starter. A name entered twice would reach only its first row, because find_command
// stops there.
constexpr std::array kCommands{
    Command{"rebuild", nullptr, nullptr, cmd_rebuild},
    Command{"project_views", nullptr, nullptr, cmd_project_views},
    Command{"export_model", nullptr, nullptr, cmd_export_model},
    Command{"convert_inventor", nullptr, cmd_convert_inventor},
    Command{"assembly_request", nullptr, nullptr, cmd_assembly_request},
    Command{"update_check", nullptr, cmd_update_check},
    Command{"update_install", nullptr, cmd_update_install},
    Command{"save_text", cmd_save_text, nullptr},
    Command{"load_text", nullptr, cmd_load_text},
    Command{"save_base64", cmd_save_base64, nullptr},
    Command{"load_bytes", nullptr, cmd_load_bytes},
    Command{"file_stamp", cmd_file_stamp, nullptr},
    Command{"save_text_checked", cmd_save_text_checked, nullptr},
    Command{"save_upload_begin", cmd_save_upload_begin, nullptr},
    Command{"save_upload_piece", cmd_save_upload_piece, nullptr},
    Command{"save_upload_end", cmd_save_upload_end, nullptr},
    Command{"file_identity", cmd_file_identity, nullptr},
    Command{"file_entry", cmd_file_entry, nullptr},
    Command{"splash_status", cmd_splash_status, nullptr},
    Command{"app_ready", cmd_app_ready, nullptr},
    Command{"claim_warm_up", cmd_claim_warm_up, nullptr},
    Command{"update_restart", cmd_update_restart, nullptr},
    Command{"close_guard", cmd_close_guard, nullptr},
    Command{"app_quit", cmd_app_quit, nullptr},
    Command{"dialog_open", nullptr, cmd_dialog_open},
    Command{"dialog_save", nullptr, cmd_dialog_save},
    Command{"dialog_ask", nullptr, cmd_dialog_ask},
};

// The match is exact and respects case, so "Rebuild" is not found. The pointer leads into the
// constant table and stays valid.
const Command* find_command(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name.size() == name.size() && c.name == name) return &c;
  return nullptr;
}

// Parses the argument text; a call with no arguments may send nothing at all.
Result<Value> parse_args(std::string_view command, std::string_view args_json) {
  // Blank text becomes an object without members. Commands without required keys then just run,
  // and the others report the missing key by name.
  if (args_json.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    Value empty;
    empty.type = Value::Type::Object;
    return empty;
  }
  // Checks in order that the text parses, that it is an object, and that no key repeats at the top
  // level. In {"a":1,"a":2} json_member finds one of the two members, and the other then differs
  // in address, which gives the repeat away. Objects nested deeper are not checked here.
  auto v = json::parse_value(args_json);
  std::string prefix = "invalid args for command `" + std::string(command) + "`: ";
  if (!v) return fail(prefix + v.error());
  if (v->type != Value::Type::Object)
    return fail(prefix + "invalid type: " + std::string(json_type_name(*v)) + ", expected an object");
  // A repeated key would leave it unclear which value the caller meant.
  for (const auto& m : v->members)
    if (json_member(*v, m.first) != &m.second) return fail(prefix + "duplicate field `" + m.first + "`");
  return v;
}

}  // namespace

bool invoke_handler(std::string_view name, std::string_view args_json, HostApp& app, Resolver resolve, Caller caller) {
  // Looked up before the arguments are copied, so an unknown name does not cost a copy of a large
  // document.
  if (!find_command(name)) return false;
  return invoke_handler_owned(name, std::string(args_json), app, std::move(resolve), std::move(caller));
}

bool invoke_handler_owned(std::string_view name, std::string args_json, HostApp& app, Resolver resolve, Caller caller) {
  const Command* cmd = find_command(name);
  if (!cmd) return false;
  // This path answers before returning, so the caller may find its resolver already called when it
  // gets true back.
  if (cmd->sync) {
    auto args = parse_args(cmd->name, args_json);
    if (!args) {
      resolve(Reply::error(args.error()));
      return true;
    }
    // Declared outside the try so that resolve runs after it: an exception thrown by the resolver
    // itself is not caught here and turned into a second answer.
    Reply reply;
    try {
      reply = cmd->sync(Args(cmd->name, *args), app);
    } catch (const std::exception& e) {
      std::string message = e.what();
      reply = Reply::error(join_failure_text(cmd->name, &message));
    }
    resolve(std::move(reply));
    return true;
  }
  if (cmd->kernel) {
    // Off the caller's thread: sending a large document to the worker takes a moment.
    // The steps a long call takes go to the pages as "kernel-progress" events, the body's own words.
    KernelWorker::Progress progress = [&app](std::string_view, std::string_view detail) {
      app.emit("kernel-progress", detail);
    };
    // The arguments are not parsed on this side, so even a malformed call goes to the worker. The
    // lambda owns the text, the resolver and the progress callback, and `mutable` lets it move
    // them on.
    spawn_task([name = cmd->name, args = std::move(args_json), resolve = std::move(resolve),
                progress = std::move(progress)]() mutable {
      kernel_worker().call(name, std::move(args), std::move(resolve), std::move(progress));
    });
    return true;
  }
  // Shared so that the task's lambda, which is not mutable, can still hand out the resolver by
  // non-const reference for a starter to move from.
  auto call =
      std::make_shared<Call>(Call{cmd->name, std::move(args_json), &app, std::move(resolve), std::move(caller)});
  Starter start = cmd->task;
  spawn_task([call, start] {
    try {
      auto args = parse_args(call->name, call->args_json);
      if (!args) return call->resolve(Reply::error(args.error()));
      // The Args and the parsed value end with this task, possibly before the queued body runs, so
      // a starter must copy or move what its body needs.
      start(Args(call->name, *args), *call->app, call->caller, call->resolve);
    } catch (const std::exception& e) {
      // Only reachable before the body was handed on, so the resolver is still ours.
      std::string message = e.what();
      // The name gets "_task" added, so an exception in load_text is reported under
      // "load_text_task".
      if (call->resolve) call->resolve(Reply::error(join_failure_text(std::string(call->name) + "_task", &message)));
    }
  });
  // Only says that the call was taken; the answer may come later and from another thread.
  return true;
}

bool run_kernel_command(std::string_view name, std::string args_json, std::uint64_t tag, EndedFeatureIds ended,
                        Resolver resolve) {
  const Command* cmd = find_command(name);
  // A known command of another kind is turned away as well: "save_text" gives false here just like
  // an unknown name.
  if (!cmd || !cmd->kernel) return false;
  // No app and an empty caller, as kernel starters are given neither.
  auto call = std::make_shared<Call>(Call{cmd->name, std::move(args_json), nullptr, std::move(resolve), {}});
  KernelStarter start = cmd->kernel;
  spawn_task([call, start, tag, ended = std::move(ended)]() mutable {
    try {
      auto args = parse_args(call->name, call->args_json);
      if (!args) return call->resolve(Reply::error(args.error()));
      auto job = start(Args(call->name, *args), std::move(ended));
      // A bad argument is answered before any kernel work is queued.
      if (!job) return call->resolve(Reply::error(job.error()));
      run_blocking(
          std::move(job->task),
          [tag, body = std::move(job->body)] {
            // The tag names this call to the worker's watchdog while the body's kernel operations run.
            struct Tagged {
              // Set inside the body, and so on the thread that runs it; set in the outer task, it
              // would cover the decoding and the wait for a pool thread instead of the work.
              explicit Tagged(std::uint64_t t) { set_kernel_operation_tag(t); }
              // Cleared by a destructor so that it also happens when the body throws; otherwise
              // later work could run under the tag of a call that has ended.
              ~Tagged() { set_kernel_operation_tag(0); }
            } tagged(tag);
            // The reply is complete before `tagged` is destroyed, so the tag covers the body's
            // whole run, turning the result into a Reply included.
            return body();
          },
          std::move(call->resolve));
    } catch (const std::exception& e) {
      std::string message = e.what();
      // Covers failures while decoding or handing the body on; once the resolver has gone to
      // run_blocking, there is nothing left here to answer with.
      if (call->resolve) call->resolve(Reply::error(join_failure_text(std::string(call->name) + "_task", &message)));
    }
  });
  return true;
}

}  // namespace korvel
