// The command table: exact names, argument decoding and errors, pooled commands and their answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "fake_host.h"
#include "tasks.h"

namespace korvel {
namespace {

using testing::call;
using testing::FakeHost;

// Sends commands by name through the dispatcher to a FakeHost and checks the replies and the host
// log. An unknown name yields no reply at all, while a known name with bad arguments yields an
// Error reply, and the tests keep those two outcomes apart. Most go through call(), which blocks
// until the single answer arrives. Tests that care about the answering thread, or about a command
// that may never answer, use invoke_handler with their own callback.
TEST(Dispatcher, MatchesNamesExactlyAndCaseSensitively) {
  FakeHost app;
  for (std::string_view name : {"Rebuild", "REBUILD", "rebuild ", " rebuild", "rebuil", "rebuilds", "", "save-text",
                                "saveText", "app_ready\n"}) {
    EXPECT_FALSE(call(app, name, "{}").has_value()) << "'" << name << "'";
  }
  // Here the name matches and the arguments decode, since doc is a string that happens to hold {}.
  // The error prefix checked below therefore comes from the command working on the document, not
  // from lookup or decoding.
  auto r = call(app, "rebuild", R"({"doc":"{}"})");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->kind, Reply::Kind::Error);
  // With a start position of 0, rfind can match only at index 0, so this is a prefix test that
  // leaves the rest of the message free to change.
  EXPECT_EQ(r->body.rfind("document error: ", 0), 0u) << r->body;
  EXPECT_EQ(command_not_found_text("Rebuild"), "command Rebuild not found");
}

struct ArgCase {
  const char* command;
  const char* args;
  const char* expected;  // the whole rejection text
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgCase. Without it a failing row would be printed as raw bytes instead of its command and
// arguments.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.command << " " << c.args; }

class ArgumentErrors : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentErrors, RejectNamingCommandAndKey) {
  FakeHost app;
  const ArgCase& c = GetParam();
  auto r = call(app, c.command, c.args);
  // A fatal check, because the lines below dereference r and an unknown name would leave it empty.
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->kind, Reply::Kind::Error);
  EXPECT_EQ(r->body, c.expected);
  // Decoding must finish before any effect. A splash_status row with a bad pct would leave an eval
  // line in this log if its body had started.
  EXPECT_TRUE(app.log().empty()) << "the body must not run";
}

// Rows fall into two groups: faults in one key name that key, while faults in the body as a whole
// (not an object, cut short, duplicate key, trailing text) name only the command. Columns count
// from 1: {"path": is 8 characters, so its end is reported at column 8, and in {"path":"/a"} x the
// stray x is the 15th. Expected texts are compared whole, so rewording a message means editing its
// row.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrors,
    ::testing::Values(
        ArgCase{"save_text", R"({"path":"/tmp/x"})",
                "invalid args `text` for command `save_text`: command save_text missing required key text"},
        ArgCase{"save_text", R"({"path":5,"text":"a"})",
                "invalid args `path` for command `save_text`: invalid type: a number, expected a string"},
        ArgCase{"splash_status", R"({"text":"a","pct":"35"})",
                "invalid args `pct` for command `splash_status`: invalid type: a string, expected a number"},
        ArgCase{"splash_status", R"({"pct":35})",
                "invalid args `text` for command `splash_status`: command splash_status missing required key text"},
        ArgCase{"load_bytes", "[]", "invalid args for command `load_bytes`: invalid type: a list, expected an object"},
        ArgCase{"load_text", R"({"path":)",
                "invalid args for command `load_text`: EOF while parsing a value at line 1 column 8"},
        ArgCase{"load_text", R"({"path":"/a",
 "path":"/b"})",
                "invalid args for command `load_text`: duplicate field `path`"},
        ArgCase{"load_text", R"({"path":"/a"} x)",
                "invalid args for command `load_text`: trailing characters at line 1 column 15"},
        ArgCase{"rebuild", R"({"doc":null})",
                "invalid args `doc` for command `rebuild`: invalid type: null, expected a string"},
        ArgCase{"project_views", R"({"doc":"{}","views":{}})",
                "invalid args `views` for command `project_views`: invalid type: an object, expected a list"},
        ArgCase{"export_model",
                R"({"doc":"{}","path":"/tmp/a.step","format":"step","names":[1],"colors":null,"name":null})",
                "invalid args `names` for command `export_model`: invalid type: a number, expected a list of strings "
                "or null"},
        ArgCase{"export_model",
                R"({"doc":"{}","path":"/tmp/a.step","format":"step","names":null,"colors":[[1,2]],"name":null})",
                "invalid args `colors` for command `export_model`: invalid type: a list, expected a list of [r, g, b] "
                "or null items, or null"},
        ArgCase{
            "assembly_request", R"({"kind":"export"})",
            "invalid args `body` for command `assembly_request`: command assembly_request missing required key body"},
        ArgCase{"convert_inventor", R"({"path":true})",
                "invalid args `path` for command `convert_inventor`: invalid type: a boolean, expected a string"},
        ArgCase{"close_guard", R"({"unsaved":1})",
                "invalid args `unsaved` for command `close_guard`: invalid type: a number, expected a boolean"},
        ArgCase{"dialog_ask", R"({"title":"Korvel","kind":"warning"})",
                "invalid args `message` for command `dialog_ask`: command dialog_ask missing required key message"},
        ArgCase{"dialog_ask", R"({"title":"Korvel","message":"Go?","okLabel":1})",
                "invalid args `okLabel` for command `dialog_ask`: invalid type: a number, expected a string or null"}));

// The window's close guard and the quit after the page has asked about unsaved work reach the host as given.
TEST(Dispatcher, CloseGuardAndQuitReachTheHost) {
  FakeHost app;
  // One host serves all three calls, so the log compared at the end also proves their order and
  // that both values of the flag arrive unchanged.
  for (auto [name, args] : {std::pair{"close_guard", R"({"unsaved":true})"},
                            std::pair{"close_guard", R"({"unsaved":false})"}, std::pair{"app_quit", "{}"}}) {
    auto r = call(app, name, args);
    ASSERT_TRUE(r.has_value()) << name;
    EXPECT_EQ(r->kind, Reply::Kind::Json) << r->body;
  }
  EXPECT_EQ(app.log(), (std::vector<std::string>{"guard on", "guard off", "quit"}));
}

// The commands whose bodies later areas supply: wired and decoded now. Whatever body is linked in
// (a placeholder or the real one), well-formed arguments reach it and it answers exactly once.
TEST(Dispatcher, PooledAndUpdateCommandsDecodeWellFormedArguments) {
  FakeHost app;
  // The doc values are JSON inside a JSON string, hence the escaped quotes. The iges row leaves
  // out names, colors and name, which must decode just as the explicit nulls in the step row do.
  const std::pair<const char*, const char*> calls[] = {
      {"rebuild", R"({"doc":"{\"features\":[]}"})"},
      {"project_views", R"({"doc":"{\"features\":[]}","views":[{"dir":[0,0,1],"x":[1,0,0]}]})"},
      {"export_model",
       R"({"doc":"{\"features\":[]}","path":"/nonexistent/a.step","format":"step","names":null,"colors":null,"name":null})"},
      {"export_model",
       R"({"doc":"{\"features\":[]}","path":"/nonexistent/a.stl","format":"stl","names":["a"],"colors":[[1,0,0],null],"name":"P"})"},
      {"export_model", R"({"doc":"{\"features\":[]}","path":"/nonexistent/a.igs","format":"iges"})"},
      {"convert_inventor", R"({"path":"/nonexistent/a.ipt"})"},
      {"assembly_request", R"({"kind":"nothing","body":"{}"})"},
  };
  for (const auto& [name, args] : calls) {
    auto r = call(app, name, args);
    ASSERT_TRUE(r.has_value()) << name;
    // Only the argument-error prefix is ruled out: a body may still fail for its own reasons, such
    // as a path under /nonexistent.
    EXPECT_FALSE(r->body.starts_with("invalid args")) << name << ": " << r->body;
  }
}

// The update commands take only the application handle: extra keys or no body at all reach the body,
// which answers exactly once (the updater, once linked in, must find no endpoint here).
TEST(Dispatcher, UpdateCommandsAreWiredWithoutArguments) {
  ::setenv("KORVEL_UPDATE_URL", "http://127.0.0.1:9/korvel/latest.json", 1);
  FakeHost app;
  for (const char* name : {"update_check", "update_install"}) {
    for (const char* args : {"", "{}", R"({"unused":1})"}) {
      auto r = call(app, name, args);
      ASSERT_TRUE(r.has_value()) << name;
      EXPECT_FALSE(r->body.starts_with("invalid args")) << name << ": " << r->body;
    }
  }
  // `update_restart` restarts the program instead of answering when it succeeds: only its wiring is
  // checked here, and an answer, if any, is not an argument error.
  std::vector<Reply> answers;
  // call() would wait forever if the restart produced no answer, so the replies are collected in a
  // vector that may stay empty.
  EXPECT_TRUE(invoke_handler("update_restart", "{}", app, [&](Reply r) { answers.push_back(std::move(r)); }));
  EXPECT_LE(answers.size(), 1u);
  for (const auto& r : answers) EXPECT_FALSE(r.body.starts_with("invalid args")) << r.body;
  ::unsetenv("KORVEL_UPDATE_URL");
}

// Synchronous commands answer on the caller's thread before the dispatcher returns; asynchronous
// ones return at once and answer from a pool thread.
TEST(Dispatcher, InPlaceCommandsAnswerOnTheCallingThreadTasksOnAnother) {
  FakeHost app;
  const auto caller = std::this_thread::get_id();
  for (const auto& [name, args] : std::vector<std::pair<const char*, std::string>>{
           {"app_ready", "{}"},
           {"claim_warm_up", "{}"},
           {"splash_status", R"({"text":"Ready","pct":100})"},
           {"save_base64", R"({"path":"/nonexistent/a.png","data":"QQ"})"}}) {
    // Stays empty until the callback runs, which separates "not answered yet" from "answered on
    // the wrong thread". Capturing this local by reference relies on the answer arriving before
    // invoke_handler returns.
    std::optional<std::thread::id> answered_on;
    ASSERT_TRUE(invoke_handler(name, args, app, [&](Reply) { answered_on = std::this_thread::get_id(); }));
    ASSERT_TRUE(answered_on.has_value()) << name << " must answer before the dispatcher returns";
    EXPECT_EQ(*answered_on, caller) << name;
  }
  // reads too: a file on a slow disk or network folder holds its own call, never the thread that dispatches
  for (const char* name : {"rebuild", "project_views", "export_model", "convert_inventor", "assembly_request",
                           "load_text", "load_bytes"}) {
    // The callback shares ownership of the promise, so it outlives set_value on the pool thread
    // even if this iteration has already taken the value and moved on.
    auto p = std::make_shared<std::promise<std::thread::id>>();
    auto f = p->get_future();
    // The load commands get a well-formed path, the others an empty object. For assembly_request
    // that lacks the required body key, and even such a rejection has to arrive from another
    // thread.
    const std::string args = std::string_view(name).starts_with("load_") ? R"({"path":"/nonexistent/a.korvel"})" : "{}";
    ASSERT_TRUE(invoke_handler(name, args, app, [p](Reply) { p->set_value(std::this_thread::get_id()); }));
    // get() blocks until the answer comes, so a command that never answers hangs the test here
    // rather than failing it.
    EXPECT_NE(f.get(), caller) << name;
  }
}

TEST(Dispatcher, PlaceholderText) {
  EXPECT_EQ(not_available_text("convert_inventor"), "the command convert_inventor is not available in this build");
}

TEST(Dispatcher, ConvertInventorWithoutCacheFolderIsRejected) {
  FakeHost app;
  // An empty string from cache_dir() is how the host says that it has no cache folder, and the
  // command must turn it into the message below.
  app.cache.clear();
  auto r = call(app, "convert_inventor", R"({"path":"/tmp/a.ipt"})");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->body, "the per-user cache folder could not be resolved");
}

TEST(Dispatcher, SplashStatusTakesIntegerAndFractionalPercentages) {
  // Each pair is the number as sent and as it must appear in the script: 1e2 becomes 100, 35 gains
  // no decimal point, and -5 passes through without being clamped to a percentage range.
  const std::pair<const char*, const char*> cases[] = {{"35", "35"}, {"-5", "-5"}, {"37.5", "37.5"}, {"1e2", "100"}};
  for (const auto& [pct, shown] : cases) {
    // A new host for each number keeps the log at one entry, so log()[0] belongs to the current
    // case.
    FakeHost app;
    auto r = call(app, "splash_status", std::string(R"({"text":"Interface loaded","pct":)") + pct + "}");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, Reply::Kind::Json) << pct << ": " << r->body;
    EXPECT_EQ(r->body, "null");
    ASSERT_EQ(app.log().size(), 1u) << pct;
    // The script tests window.setStatus before calling it, so it does nothing on a page that has
    // not defined that function yet. The text is passed as a quoted string, the percentage as a
    // bare number.
    EXPECT_EQ(app.log()[0],
              std::string("eval splash window.setStatus && window.setStatus(\"Interface loaded\", ") + shown + ")");
  }
}

TEST(Dispatcher, CommandsWithoutArgumentsAcceptAnEmptyBody) {
  FakeHost app;
  // The last variant shows that white space around the object is accepted too.
  for (const char* args : {"", "{}", " {} "}) {
    auto r = call(app, "app_ready", args);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, Reply::Kind::Json) << "'" << args << "': " << r->body;
  }
}

TEST(Dispatcher, DialogCommandsAnswerPathOrNullAndQuestions) {
  FakeHost app;
  // The quotes in the path make the reply prove its encoding: the body must be a JSON string with
  // both quotes escaped, not the bare path.
  app.dialog_answer = "/home/u/part \"1\".korvel";
  auto open = call(
      app, "dialog_open",
      R"({"title":null,"filters":[{"name":"Korvel Part","extensions":["korvel"]},{"name":"STEP","extensions":["step","stp"]}]})");
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->body, R"("/home/u/part \"1\".korvel")");
  // An empty answer stands for a dialog that gave no path; the reply is then JSON null, not an
  // empty string and not an error.
  app.dialog_answer.reset();
  auto save = call(app, "dialog_save", R"({"title":"Save","path":"Part1.korvel","filters":null})");
  EXPECT_EQ(save->body, "null");
  app.ask_answer = true;
  auto ask = call(app, "dialog_ask", R"({"title":"Korvel","message":"Close Part1 without saving?","kind":"warning"})");
  EXPECT_EQ(ask->body, "true");
  auto log = app.log();
  ASSERT_EQ(log.size(), 3u);
  // The two spaces after "open" come from the null title, which reaches the host as an empty
  // string. Each extension is followed by a comma, including the last.
  EXPECT_EQ(log[0], "open  Korvel Part:korvel, STEP:step,stp,");
  EXPECT_EQ(log[1], "save Save Part1.korvel");
  // The kind "warning" was sent but is not in this line, because the fake host writes it only when
  // a button label is given.
  EXPECT_EQ(log[2], "ask Korvel Close Part1 without saving?");
}

// A dialog belongs to the page whose call asked it: the host is told which one, for every kind of dialog,
// and two pages asking at once are told apart.
TEST(Dispatcher, EveryDialogIsHandedToTheHostWithThePageThatAsked) {
  FakeHost app;
  app.dialog_answer = "/tmp/a.korvel";
  ASSERT_EQ(call(app, "dialog_open", R"({"title":"Open","filters":null})", Caller{"pageA"})->body,
            R"("/tmp/a.korvel")");
  ASSERT_EQ(call(app, "dialog_save", R"({"title":"Save","path":"B.korvel","filters":null})", Caller{"pageB"})->body,
            R"("/tmp/a.korvel")");
  app.ask_answer = true;
  ASSERT_EQ(call(app, "dialog_ask", R"({"title":"Korvel","message":"Close A?"})", Caller{"pageA"})->body, "true");
  // No Caller is passed, so the page is empty and the logged line carries no page prefix.
  ASSERT_EQ(call(app, "dialog_ask", R"({"title":"Korvel","message":"Go?"})")->body, "true");
  EXPECT_EQ(app.log(), (std::vector<std::string>{"pageA: open Open", "pageB: save Save B.korvel",
                                                 "pageA: ask Korvel Close A?", "ask Korvel Go?"}));
}

// A question may name its two buttons; without names (absent or null) the host keeps its own.
TEST(Dispatcher, QuestionsCarryTheirKindAndButtonLabels) {
  struct Case {
    const char* args;
    bool answer;
    const char* logged;
  };
  // Null fields reach the host as empty strings: the second row has only an OK label, giving
  // [|Go|]. The third has no labels, so the bracket is dropped although its kind is "info", and
  // its null title leaves two spaces after "ask".
  const Case cases[] = {
      {R"({"title":"Korvel","message":"A has unsaved changes.","kind":"warning","okLabel":"Update anyway","cancelLabel":"Cancel"})",
       true, "ask Korvel A has unsaved changes. [warning|Update anyway|Cancel]"},
      {R"({"title":"Korvel","message":"Go?","kind":null,"okLabel":"Go","cancelLabel":null})", false,
       "ask Korvel Go? [|Go|]"},
      {R"({"title":null,"message":"Go?","kind":"info","okLabel":null,"cancelLabel":null})", true, "ask  Go?"},
  };
  for (const auto& c : cases) {
    FakeHost app;
    app.ask_answer = c.answer;
    auto r = call(app, "dialog_ask", c.args);
    ASSERT_TRUE(r.has_value()) << c.args;
    EXPECT_EQ(r->body, c.answer ? "true" : "false") << c.args;
    auto log = app.log();
    ASSERT_EQ(log.size(), 1u) << c.args;
    EXPECT_EQ(log[0], c.logged);
  }
}

}  // namespace
}  // namespace korvel
