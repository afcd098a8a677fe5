// The kernel worker: replies as the host's own, crashes and runaway operations answered with texts,
// and every later call served by a new worker while this process goes on.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <thread>

#include "dispatcher.h"
#include "export_model.h"
#include "fake_host.h"
#include "json.h"
#include "kernel_worker.h"
#include "killed_writer.h"
#include "mesh_docs.h"
#include "model/document.h"
#include "occt/bindings.h"
#include "occt/kernel_process.h"
#include "rebuild/rebuild.h"
#include "shared_answer.h"
#include "worker_call.h"
#include "worker_rebuild.h"

namespace korvel {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVEL_FIXTURES_DIR) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const std::string kBox = fixture("rebuild/box.json");

std::string doc_args(const std::string& doc, const char* fault = nullptr) {
  std::string args = R"({"doc":)" + json_quote(doc);
  if (fault) args += std::string(R"(,"__fault":")") + fault + "\"";
  return args + "}";
}

std::future<Reply> send(KernelWorker& worker, std::string_view command, std::string args) {
  auto answered = std::make_shared<std::promise<Reply>>();
  auto future = answered->get_future();
  worker.call(command, std::move(args),
              [answered](Reply r) { answered->set_value(testing::flat_reply(std::move(r))); });
  return future;
}

Reply call(KernelWorker& worker, std::string_view command, std::string args) {
  return send(worker, command, std::move(args)).get();
}

KernelWorkerOptions with_hooks(double time_limit) {
  KernelWorkerOptions o;
  o.time_limit = time_limit;
  o.test_hooks = true;
  return o;
}

// The box rebuilt by the worker is the same bundle, byte for byte, as the one built here.
void expect_box_rebuilds(KernelWorker& worker) {
  Reply r = call(worker, "rebuild", doc_args(kBox));
  ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  auto here = build_rebuild_bundle(kBox);
  ASSERT_TRUE(here.ok());
  EXPECT_EQ(r.body, *here);
}

TEST(KernelWorker, RepliesAreTheOnesTheCommandsGiveInTheHost) {
  KernelWorker worker(with_hooks(60));
  expect_box_rebuilds(worker);
  const std::pair<std::string, std::string> rejected[] = {
      {R"({"doc":"{}"})", "document error: missing field `features` at line 1 column 2"},
      {R"({"doc":1})", "invalid args `doc` for command `rebuild`: invalid type: a number, expected a string"},
      {"[", "invalid args for command `rebuild`: EOF while parsing a list at line 1 column 1"},
  };
  for (const auto& [args, text] : rejected) {
    Reply r = call(worker, "rebuild", args);
    EXPECT_EQ(r.kind, Reply::Kind::Error) << args;
    EXPECT_EQ(r.body, text) << args;
  }
  Reply unknown = call(worker, "save_text", R"({"path":"/tmp/x","text":""})");
  EXPECT_EQ(unknown.body, "command save_text not found") << "only kernel commands cross to the worker";
  EXPECT_NE(worker.pid(), 0);
  EXPECT_NE(worker.pid(), ::getpid());
}

struct CrashCase {
  const char* fault;
  const char* command;
  const char* text;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.fault << " during " << c.command; }

class WorkerCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(WorkerCrash, AnswersWithTheTextAndANewWorkerServesTheNextCall) {
  const CrashCase& c = GetParam();
  KernelWorker worker(with_hooks(60));
  worker.start();
  const int first = worker.pid();
  ASSERT_NE(first, 0);
  Reply r = call(worker, c.command, doc_args(kBox, c.fault));
  EXPECT_EQ(r.kind, Reply::Kind::Error);
  EXPECT_EQ(r.body, c.text);
  expect_box_rebuilds(worker);
  EXPECT_NE(worker.pid(), first);
  EXPECT_NE(worker.pid(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkerCrash,
    ::testing::Values(
        CrashCase{"segv", "rebuild", "the geometry kernel stopped while rebuilding; nothing was changed"},
        CrashCase{"abort", "export_model",
                  "the geometry kernel stopped while exporting; the file was not written: export again; should it stop "
                  "again, close other programs first, as a large part needs much memory"},
        CrashCase{"segv", "project_views",
                  "the geometry kernel stopped while projecting the drawing views; nothing was changed"},
        CrashCase{"abort", "assembly_request",
                  "the geometry kernel stopped while serving the assembly request; nothing was changed"}));

// A bundle of megabytes comes as the worker's sealed memory, mapped by the host, and says what the same
// rebuild says here, byte for byte.
TEST(KernelWorker, ALargeAnswerComesAsMemoryAndEqualsTheRebuildHere) {
  const std::string doc = testing::mesh_document(testing::kMeshSolidFeature, testing::sphere_mesh(80));
  auto here = build_rebuild_bundle(doc);
  ASSERT_TRUE(here.ok()) << here.error();
  ASSERT_GE(here->size(), kSharedAnswerBytes) << "the document must make an answer that travels as memory";
  KernelWorker worker(with_hooks(60));
  auto answered = std::make_shared<std::promise<Reply>>();
  worker.call("rebuild", doc_args(doc), [answered](Reply r) { answered->set_value(std::move(r)); });
  Reply r = answered->get_future().get();
  ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  ASSERT_TRUE(r.held) << "a large answer is not copied through the socket";
  EXPECT_TRUE(r.data() == *here);
}

TEST(KernelWorker, CommandsOutsideTheWorkerGetTheGeneralWords) {
  EXPECT_EQ(worker_stopped_text("save_text"), "the geometry kernel stopped while working; nothing was changed");
  EXPECT_EQ(worker_stopped_text("no_such_command"), "the geometry kernel stopped while working; nothing was changed");
}

// A crash costs no call but its culprit's: the calls in flight beside it are sent again, one at a time,
// and only the call that also ends the worker it runs in alone is answered with the text.
TEST(KernelWorker, ACrashLosesNoInnocentCallInFlight) {
  KernelWorker worker(with_hooks(0));
  std::vector<std::pair<std::string, std::future<Reply>>> innocents;
  for (const char* command : {"rebuild", "export_model", "project_views"})
    innocents.emplace_back(command, send(worker, command, doc_args(kBox, "nap")));
  auto box = send(worker, "rebuild", doc_args(kBox));
  auto culprit = send(worker, "rebuild", doc_args(kBox, "abort"));
  for (auto& [command, answer] : innocents) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << command;
    Reply r = answer.get();
    EXPECT_EQ(r.kind, Reply::Kind::Json) << command << ": " << r.body;
    EXPECT_EQ(r.body, "\"rested\"") << command;
  }
  Reply built = box.get();
  ASSERT_EQ(built.kind, Reply::Kind::Bytes) << built.body;
  EXPECT_EQ(built.body, *build_rebuild_bundle(kBox));
  Reply r = culprit.get();
  EXPECT_EQ(r.kind, Reply::Kind::Error);
  EXPECT_EQ(r.body, worker_stopped_text("rebuild"));
  expect_box_rebuilds(worker);
}

TEST(KernelWorker, AnExportWhoseWorkerDiedLeavesNoTemporaryFile) {
  KernelWorker worker(with_hooks(0));
  const std::string folder = ::testing::TempDir() + "korvel_leftover_" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string leftover = testing::killed_writers_temporary(folder + "/part.step", "half a file");
  ASSERT_FALSE(leftover.empty());
  Reply r = call(worker, "export_model",
                 R"({"doc":)" + json_quote(kBox) + R"(,"path":)" + json_quote(folder + "/part.step") +
                     R"(,"format":"step","__fault":"segv"})");
  EXPECT_EQ(r.body, worker_stopped_text("export_model"));
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_FALSE(std::filesystem::exists(folder + "/part.step"));
  std::filesystem::remove_all(folder);
}

// A folder of the test's own under /tmp, removed with what is in it.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/korvel-worker-XXXXXX";
    path_ = ::mkdtemp(name) ? name : "";
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The steps a call reports, as the host is told them.
struct Steps {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> told;
  KernelWorker::Progress progress() {
    return [this](std::string_view step, std::string_view detail) {
      std::lock_guard lock(mutex);
      told.emplace_back(step, detail);
    };
  }
};

std::string export_args(const std::string& doc, const std::string& path, const std::string& fault) {
  return R"({"doc":)" + json_quote(doc) + R"(,"path":)" + json_quote(path) + R"(,"format":"step","__fault":)" +
         json_quote(fault) + "}";
}

// The arguments of an assembly's STEP export of the part `doc` placed twice, with the test fault `fault`.
std::string assembly_export_args(const std::string& doc, const std::string& path, const std::string& fault) {
  const std::string placed = "[1,0,0,0,0,1,0,0,0,0,1,0]";
  const std::string req = R"({"parts":[{"doc":)" + json_quote(doc) + R"(,"name":"Scan"}],"insts":[{"part":0,"m":)" +
                          placed + R"(},{"part":0,"m":)" + placed + R"(}],"name":"Rig","path":)" + json_quote(path) +
                          "}";
  return R"({"kind":"export","body":)" + json_quote(req) + R"(,"__fault":)" + json_quote(fault) + "}";
}

// The issue's row: a large scan's export was killed at the kernel's time limit on a busy machine, when it would have
// finished. Its writing, held past the limit and the grace after it (as a busy machine's slow writing would be), is
// given the time its size needs: the file is written, and the page was told the steps and how long the writing may
// take. An assembly's STEP export of it is given the same.
TEST(KernelWorker, AnExportsWritingIsGivenTheTimeItsSizeNeedsAndItsStepsAreTold) {
  const double limit = 2;  // the watchdog ends an operation 1 s past it
  const std::string doc = testing::mesh_document(testing::kMeshSolidFeature, testing::sphere_mesh(20));
  double bytes = 0;
  {
    const RebuildOutput here = rebuild_document(*document_from_json(doc), 0);
    ASSERT_EQ(here.bodies.size(), 1u);
    bytes = shape_memory(here.bodies[0]);
  }
  const double allowed = export_time_allowed(limit, bytes);
  ASSERT_GT(allowed, limit + 4 + 1) << "the scan must be large enough to be given the time held";
  struct Case {
    const char* command;
    std::string (*args)(const std::string&, const std::string&, const std::string&);
  };
  for (const Case& c : {Case{"export_model", export_args}, Case{"assembly_request", assembly_export_args}}) {
    SCOPED_TRACE(c.command);
    TempFolder folder;
    const std::string path = folder.path() + "/scan.step";
    KernelWorker worker(with_hooks(limit));
    Steps steps;
    auto answered = std::make_shared<std::promise<Reply>>();
    worker.call(
        c.command, c.args(doc, path, "slow_write@4"),
        [answered](Reply r) { answered->set_value(testing::flat_reply(std::move(r))); }, steps.progress());
    Reply r = answered->get_future().get();
    EXPECT_EQ(r.kind, Reply::Kind::Json) << r.body;
    EXPECT_TRUE(std::filesystem::exists(path));
    const std::string told = R"({"command":")" + std::string(c.command) + R"(","path":)" + json_quote(path);
    std::lock_guard lock(steps.mutex);
    ASSERT_EQ(steps.told.size(), 2u);
    EXPECT_EQ(steps.told[0].first, "rebuilding");
    EXPECT_EQ(steps.told[0].second, told + R"(,"step":"rebuilding"})");
    EXPECT_EQ(steps.told[1].first, "writing");
    EXPECT_EQ(steps.told[1].second, told + R"(,"step":"writing","allowed":)" + shortest_number(allowed) + "}");
  }
}

// A small part's writing held as long is a runaway: the worker is ended at its time and the next serves; the
// answer says what the export was given and how to go on, and no file or temporary file stays. So for an assembly's.
TEST(KernelWorker, AnExportOutlastingItsTimeIsStoppedAndSaysHowToGoOn) {
  const double limit = 2;
  struct Case {
    const char* command;
    std::string (*args)(const std::string&, const std::string&, const std::string&);
    const char* said;
  };
  const Case cases[] = {
      {"export_model", export_args,
       "the geometry kernel ran past the 3 s this export was given (longer than the time limit of 2 s, for its size) "
       "while exporting and was restarted; the file was not written: export again once the computer is less busy, or "
       "start Korvel with KORVEL_KERNEL_TIME_LIMIT set to more seconds (0: no limit)"},
      {"assembly_request", assembly_export_args,
       "the geometry kernel ran past the 3 s this request was given (longer than the time limit of 2 s, for its size) "
       "while serving the assembly request and was restarted; nothing was changed: try again once the computer is "
       "less busy, or start Korvel with KORVEL_KERNEL_TIME_LIMIT set to more seconds (0: no limit)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempFolder folder;
    const std::string path = folder.path() + "/box.step";
    KernelWorker worker(with_hooks(limit));
    Reply r = call(worker, c.command, c.args(kBox, path, "slow_write@30"));
    EXPECT_EQ(r.kind, Reply::Kind::Error);
    EXPECT_EQ(r.body, worker_overran_text(c.command, limit, export_time_allowed(limit, 0) + 1));
    EXPECT_EQ(r.body.rfind(c.said, 0), 0u) << r.body;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
    expect_box_rebuilds(worker);
  }
}

TEST(KernelWorker, AnExportIsGivenItsTimeLimitAndOneSecondMorePerQuarterMegabyteOfShape) {
  EXPECT_EQ(export_time_allowed(60, 0), 60);
  EXPECT_EQ(export_time_allowed(60, 1), 61);
  EXPECT_EQ(export_time_allowed(60, 250e3), 61);
  EXPECT_EQ(export_time_allowed(60, 36e6), 60 + 144);
  EXPECT_EQ(export_time_allowed(0, 36e6), 0) << "no limit stays none";
}

// A 400 x 200 x 10 plate with `holes` holes of seeded radius cut through it by one extrusion.
std::string plate_with_holes(int holes, unsigned seed) {
  auto num = [](double v) { return shortest_number(v); };
  auto line = [&](double ax, double ay, double bx, double by) {
    return R"({"k":"line","a":[)" + num(ax) + "," + num(ay) + R"(],"b":[)" + num(bx) + "," + num(by) + "]}";
  };
  const std::string plane = R"({"origin":[0,0,Z],"xDir":[1,0,0],"normal":[0,0,1]})";
  auto at = [&](int z) { return std::string(plane).replace(plane.find('Z'), 1, std::to_string(z)); };
  std::string regions;
  const int cols = 20;
  for (int i = 0; i < holes; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double r = 2 + (seed >> 8) % 1000 / 1000.0;
    const double x = (i % cols + 0.5) * 20, y = (i / cols + 0.5) * 200.0 / ((holes + cols - 1) / cols);
    regions += std::string(i ? "," : "") + R"({"loops":[[{"k":"circle","c":[)" + num(x) + "," + num(y) + R"(],"r":)" +
               num(r) + "}]]}";
  }
  return R"({"features":[{"id":"s1","type":"sketch","plane":)" + at(0) + R"(,"geom":[],"regions":[{"loops":[[)" +
         line(0, 0, 400, 0) + "," + line(400, 0, 400, 200) + "," + line(400, 200, 0, 200) + "," + line(0, 200, 0, 0) +
         R"(]]}]},{"id":"e1","type":"extrude","sketch":"s1","distance":10},{"id":"s2","type":"sketch","plane":)" +
         at(10) + R"(,"geom":[],"regions":[)" + regions +
         R"(]},{"id":"h1","type":"extrude","sketch":"s2","distance":1,"through":true,"operation":"cut"}]})";
}

// A call that brings the worker down, or a worker killed or frozen from outside, beside rebuilds of other
// documents in flight.
struct Beside {
  const char* what;
  const char* command;  // the culprit's call and its fault; none: the worker is signalled from outside
  const char* fault;
  int signal;
  int rounds;  // how many rounds meet it
};

// Where an innocent answer first differs from the same call alone, for the failure's text.
std::string first_difference(const std::string& got, const std::string& alone) {
  std::size_t at = 0;
  while (at < got.size() && at < alone.size() && got[at] == alone[at]) ++at;
  auto near = [at](const std::string& s) { return s.substr(at < 40 ? 0 : at - 40, 160); };
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(alone.size()) + ", first difference at " +
         std::to_string(at) + ":\n  got   " + near(got) + "\n  alone " + near(alone);
}

// Sends the documents beside each row's fault, round after round, and compares every innocent answer with the
// same document rebuilt alone, byte for byte. The rounds are shared out over several workers of their own run at
// once (a stall is mostly waiting for the clock); each worker meets the rows in turn, from a different first one,
// until it has met each its share of that row's rounds.
void expect_innocents_exact(const KernelWorkerOptions& options, const std::vector<std::string>& docs,
                            std::span<const Beside> rows, int workers) {
  std::vector<std::string> alone;
  for (const std::string& doc : docs) alone.push_back(*build_rebuild_bundle(doc, nullptr));
  std::atomic<int> exact = 0, differed = 0, refused = 0;
  auto serve = [&](int w) {
    KernelWorker worker(options);
    std::vector<int> left;
    for (const Beside& row : rows) left.push_back(row.rounds / workers + (w < row.rounds % workers ? 1 : 0));
    int round = 0;
    for (std::size_t turn = static_cast<std::size_t>(w); std::ranges::any_of(left, [](int n) { return n > 0; });
         ++turn) {
      if (left[turn % rows.size()] == 0) continue;
      --left[turn % rows.size()];
      const Beside& row = rows[turn % rows.size()];
      ++round;
      expect_box_rebuilds(worker);  // a worker that has started and answers
      std::vector<std::future<Reply>> innocents;
      for (const std::string& doc : docs) innocents.push_back(send(worker, "rebuild", doc_args(doc)));
      std::optional<std::future<Reply>> culprit;
      if (row.command)
        culprit = send(worker, row.command, doc_args(kBox, row.fault));
      else
        ASSERT_EQ(::kill(worker.pid(), row.signal), 0) << row.what;
      for (std::size_t i = 0; i < innocents.size(); ++i) {
        Reply r = innocents[i].get();
        if (r.kind != Reply::Kind::Bytes) {
          ++refused;
          ADD_FAILURE() << "worker " << w << ", round " << round << ", " << row.what << ": innocent " << i
                        << " answered " << r.body;
        } else if (r.body != alone[i]) {
          ++differed;
          ADD_FAILURE() << "worker " << w << ", round " << round << ", " << row.what << ": innocent " << i << " "
                        << first_difference(r.body, alone[i]);
        } else {
          ++exact;
        }
      }
      if (culprit) culprit->get();
    }
  };
  std::vector<std::thread> running;
  for (int w = 0; w < workers; ++w) running.emplace_back(serve, w);
  for (std::thread& t : running) t.join();
  int rounds = 0;
  for (const Beside& row : rows) rounds += row.rounds;
  EXPECT_EQ(exact, rounds * static_cast<int>(docs.size())) << differed << " differed, " << refused << " refused";
}

// Innocent rebuilds are answered with exactly the bytes of the same call alone, whatever ends the worker beside
// them: a fault of another call must never show in theirs. The documents share feature ids with the culprit's
// ("e1"), as any two parts do; a test hook that stalled every rebuild at that id, not only its own call's, made
// innocents fail there and answer with another body. Workers without a time limit serve the crashes, so the
// slow documents (a modelled thread, a tapped hole) are never broken off by the clock of a busy machine.
// After a crash the innocents go to the next worker one at a time, each alone there, the same way every round; after
// a kill they are sent again together, and how they meet in the next worker changes from round to round: the kill
// meets them most often.
TEST(KernelWorker, InnocentRebuildsBesideACrashOrAKillAreAnsweredByteForByteAsAlone) {
  const Beside rows[] = {
      {"a crash in a rebuild", "rebuild", "segv", 0, 3},
      {"an abort in an export", "export_model", "abort", 0, 3},
      {"the worker killed from outside", nullptr, nullptr, SIGKILL, 7},
  };
  expect_innocents_exact(with_hooks(0),
                         {fixture("rebuild/thread_modeled_shaft.json"), fixture("rebuild/hole_tapped.json"), kBox},
                         rows, 3);
}

// The same beside stalls, which only a time limit ends: the innocents are quick documents, far inside the limit
// also on a busy machine (past it a feature fails by the clock, beside a stall or alone). A short limit keeps a
// round to a few seconds, most of them spent waiting.
TEST(KernelWorker, InnocentRebuildsBesideAStallAreAnsweredByteForByteAsAlone) {
  const Beside rows[] = {
      {"a rebuild stalling at its feature e1", "rebuild", "stall@e1", 0, 10},
      {"an operation ignoring the break", "rebuild", "stall", 0, 10},
  };
  expect_innocents_exact(with_hooks(2), {plate_with_holes(12, 7), kBox}, rows, 5);
}

// The box whose sketch has another name: another document to the rebuild cache, which keeps states by the features'
// texts, but the same part, whose bundle names no sketch.
std::string box_named(int n) {
  std::string box = kBox;
  const std::string name = R"("name":"Sketch")";
  return box.replace(box.find(name), name.size(), R"("name":"Sketch )" + std::to_string(n) + "\"");
}

// A block, a fillet on it, a pattern of it and a STEP file imported beside: a feature of each kind the tests below
// end the worker in. Each `n` names its sketch otherwise, so no worker has the features kept from another round.
std::string block_fillet_pattern_import(int n) {
  const std::string named = box_named(n);
  const std::string box = named.substr(0, named.rfind("]}"));
  return box + R"(,{"id":"f1","type":"fillet","edges":[{"body":0,"p":[5,0,10]}],"radius":2})" +
         R"(,{"id":"p1","type":"patternRect","body":0,"dir1":[1,0,0],"count1":3,"spacing1":15})" +
         R"(,{"id":"i1","type":"import","path":)" +
         json_quote(std::string(KORVEL_FIXTURES_DIR) + "/step/plate_with_hole.step") + "}]}";
}

// The arguments of a rebuild of `doc` whose worker meets `fault` inside a feature (see the worker's test hooks),
// as many times across workers as `tally` counts to `times`.
std::string faulted_args(const std::string& doc, const std::string& fault, const std::string& tally, int times = 1) {
  return R"({"doc":)" + json_quote(doc) + R"(,"__fault":)" + json_quote(fault) + R"(,"__tally":)" + json_quote(tally) +
         R"(,"__times":)" + std::to_string(times) + "}";
}

// The process ids the tally holds, one a line, as the workers that took a turn of its fault wrote them.
std::vector<int> turns_taken(const std::string& tally) {
  std::ifstream in(tally);
  std::vector<int> pids;
  for (std::string line; std::getline(in, line) && !in.eof();) pids.push_back(std::stoi(line));
  return pids;
}

// Waits until a worker has taken the first turn of the tally's fault and returns its process id; 0 when the call
// was answered first (no worker came to the fault).
int first_turn(const std::string& tally, std::future<Reply>& answer) {
  for (;;) {
    if (const auto pids = turns_taken(tally); !pids.empty()) return pids.front();
    if (answer.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) return 0;
  }
}

// A worker killed from outside (kill -9, the system's out-of-memory killer) in the middle of a feature brought down
// by nothing of the rebuild's: the rebuild is sent again to the next worker and answered as it would be alone, and
// the next rebuild builds the feature. Before, the feature came back failed ("the geometry kernel stopped while
// building this feature"; an import: "...the file may be damaged"), and the cache kept it so. The worker holds in
// the feature until the test has killed it, so every round ends it there, however busy the machine.
TEST(KernelWorker, AWorkerKilledInTheMiddleOfAFeatureCostsTheRebuildNothing) {
  const std::string alone = *build_rebuild_bundle(block_fillet_pattern_import(0), nullptr);
  ASSERT_EQ(*build_rebuild_bundle(block_fillet_pattern_import(1), nullptr), alone);
  for (const char* id : {"s1", "e1", "f1", "p1", "i1"})
    ASSERT_NE(testing::bundle_summary(alone).find(std::string(R"({"id":")") + id + R"(","ok":true)"), std::string::npos)
        << id << " must build alone: " << testing::bundle_summary(alone);
  const std::string features[] = {"f1", "i1", "p1"};
  constexpr int kRounds = 20, kWorkers = 3;
  const TempFolder folder;
  std::atomic<int> exact = 0;
  auto serve = [&](int w) {
    KernelWorker worker(with_hooks(0));
    for (int round = w; round < kRounds * 3; round += kWorkers) {
      const std::string& feature = features[round % 3];
      const std::string doc = block_fillet_pattern_import(round);
      const std::string tally = folder.path() + "/round-" + std::to_string(round);
      auto answer = send(worker, "rebuild", faulted_args(doc, "hold@" + feature, tally));
      const int held = first_turn(tally, answer);
      if (held == 0) {
        ADD_FAILURE() << "round " << round << ": answered before the worker was in " << feature;
        continue;
      }
      EXPECT_EQ(held, worker.pid()) << "round " << round;
      ::kill(held, SIGKILL);
      const Reply r = answer.get();
      const Reply next = call(worker, "rebuild", doc_args(doc));
      if (r.kind != Reply::Kind::Bytes || r.body != alone) {
        ADD_FAILURE() << "round " << round << ", killed in " << feature << ": "
                      << (r.kind == Reply::Kind::Bytes ? testing::bundle_summary(r.body) : r.body);
      } else if (next.body != alone) {
        ADD_FAILURE() << "round " << round << ", killed in " << feature
                      << ", the next rebuild: " << testing::bundle_summary(next.body);
      } else {
        ++exact;
      }
      EXPECT_EQ(turns_taken(tally).size(), 1u) << "round " << round << ": the rebuild sent again held once more";
    }
  };
  std::vector<std::thread> running;
  for (int w = 0; w < kWorkers; ++w) running.emplace_back(serve, w);
  for (std::thread& t : running) t.join();
  EXPECT_EQ(exact, kRounds * 3);
}

// A feature that brings down two workers, the second time alone in a fresh one, is blamed: the rebuild comes back
// with that feature failed and every other one built. Its failure is not kept as if the feature had failed by
// itself: the next rebuild runs it again (here, where it no longer faults, it builds).
TEST(KernelWorker, AFeatureThatBringsTwoWorkersDownIsBlamedAndTheNextRebuildTriesItAgain) {
  const std::string doc = block_fillet_pattern_import(0);
  const TempFolder folder;
  const std::string tally = folder.path() + "/turns";
  KernelWorker worker(with_hooks(0));
  const Reply r = call(worker, "rebuild", faulted_args(doc, "segv@f1", tally, 2));
  ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  EXPECT_NE(testing::bundle_summary(r.body).find(
                R"({"id":"f1","ok":false,"error":"the geometry kernel stopped while building this feature"})"),
            std::string::npos)
      << testing::bundle_summary(r.body);
  const std::vector<std::string> crashed{"f1"};
  EXPECT_EQ(r.body, *build_rebuild_bundle(doc, nullptr, OverranFeatures({}, crashed)));
  const std::vector<int> pids = turns_taken(tally);
  ASSERT_EQ(pids.size(), 2u) << "blamed after one death";
  EXPECT_NE(pids[0], pids[1]);
  const Reply next = call(worker, "rebuild", faulted_args(doc, "segv@f1", tally, 2));
  EXPECT_EQ(next.body, *build_rebuild_bundle(doc, nullptr)) << testing::bundle_summary(next.body);
}

// A call that dies alone in a worker that served another call first is not blamed for it: what that call left in
// the process (its memory, a cache, a state it damaged) may have brought the worker down. It goes on to a worker
// started for it, and only a death there blames it. Here the first worker dies beside a call held in a feature, so
// both go on one at a time, the held one first; the crash then meets the faulting call alone in that worker, once
// more than a fresh worker would allow. Before, it was blamed there.
TEST(KernelWorker, ADeathAloneInAWorkerThatServedAnotherCallIsNotEnoughToBlameTheCall) {
  struct Row {
    int deaths;  // workers the faulting call brings down
    bool blamed;
  };
  const std::string held_doc = block_fillet_pattern_import(1), doc = block_fillet_pattern_import(2);
  const std::string alone = *build_rebuild_bundle(doc, nullptr);
  const std::vector<std::string> crashed{"f1"};
  for (const Row row : {Row{2, false}, Row{3, true}}) {
    const TempFolder folder;
    const std::string held_tally = folder.path() + "/held", tally = folder.path() + "/turns";
    KernelWorker worker(with_hooks(0));
    auto held = send(worker, "rebuild", faulted_args(held_doc, "hold@p1", held_tally));
    ASSERT_NE(first_turn(held_tally, held), 0) << "the held call must be in its feature first";
    const Reply r = call(worker, "rebuild", faulted_args(doc, "segv@f1", tally, row.deaths));
    ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
    EXPECT_EQ(r.body, row.blamed ? *build_rebuild_bundle(doc, nullptr, OverranFeatures({}, crashed)) : alone)
        << row.deaths << " deaths: " << testing::bundle_summary(r.body);
    std::vector<int> pids = turns_taken(tally);
    EXPECT_EQ(pids.size(), static_cast<std::size_t>(row.deaths));
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(std::adjacent_find(pids.begin(), pids.end()), pids.end()) << "each death in a worker of its own";
    const Reply h = held.get();
    EXPECT_EQ(h.body, *build_rebuild_bundle(held_doc, nullptr)) << testing::bundle_summary(h.body);
  }
}

// A worker that ran out of memory says it is leaving before it answers: a call sent right after the answer goes to
// the next worker, and calls sent beside it that reach it anyway come back and go there too. Before, a call that
// came while the worker handed its memory back went to it and failed ("...stopped while rebuilding").
TEST(KernelWorker, ACallRightAfterAnOutOfMemoryAnswerIsServedByTheNextWorker) {
  KernelWorker worker(with_hooks(0));
  const std::string box = *build_rebuild_bundle(kBox, nullptr);
  ASSERT_EQ(*build_rebuild_bundle(box_named(1), nullptr), box);
  for (int round = 0; round < 5; ++round) {
    worker.start();
    const int ran_out = worker.pid();
    const Reply r = call(worker, "rebuild", doc_args(box_named(round), "oom@e1"));
    EXPECT_NE(r.body.find(R"({"id":"e1","ok":false,"error":"not enough memory for this part")"), std::string::npos)
        << "round " << round;
    const Reply next = call(worker, "rebuild", doc_args(kBox));
    EXPECT_EQ(next.kind, Reply::Kind::Bytes) << "round " << round << ": " << next.body;
    EXPECT_EQ(next.body, box) << "round " << round;
    EXPECT_NE(worker.pid(), ran_out) << "round " << round;
  }
  for (int round = 0; round < 5; ++round) {
    auto ran_out = send(worker, "rebuild", doc_args(box_named(round + 5), "oom@e1"));
    std::vector<std::future<Reply>> beside;
    for (int i = 0; i < 4; ++i) beside.push_back(send(worker, "rebuild", doc_args(kBox)));
    for (auto& b : beside) {
      const Reply r = b.get();
      EXPECT_EQ(r.kind, Reply::Kind::Bytes) << "round " << round << ": " << r.body;
      EXPECT_EQ(r.body, box) << "round " << round;
    }
    EXPECT_NE(ran_out.get().body.find("not enough memory for this part"), std::string::npos) << "round " << round;
  }
}

// The bytes the worker's allocator holds for live blocks, read at the same point of the same call each time, in
// megabytes: over all its arenas, so which pool thread's arena served which plate does not change the figure.
double heap_in_use_mb(KernelWorker& worker) {
  Reply r = call(worker, "rebuild", doc_args(kBox, "heap"));
  auto v = json::parse_value(r.body);
  const Value* in_use = v ? json_member(*v, "inUse") : nullptr;
  EXPECT_TRUE(in_use != nullptr && in_use->type == Value::Type::UInt) << r.body;
  return in_use ? in_use->number() / (1 << 20) : 0;
}

// The memory in use after each round of the same varied plates, rebuilt by a worker with the rebuild cache off
// (what a rebuild keeps is then a leak), after a warm-up: the first figure is the warm one. `leak` makes the
// worker leave some megabytes allocated each round, as a leak would.
std::vector<double> heap_over_rounds(int rounds, bool leak, std::string& seen) {
  ::setenv("KORVEL_REBUILD_CACHE_MB", "0", 1);
  KernelWorker worker(with_hooks(0));
  worker.start();
  ::unsetenv("KORVEL_REBUILD_CACHE_MB");
  expect_box_rebuilds(worker);
  const int holes[] = {40, 120, 80};
  auto round = [&] {
    for (int i = 0; i < 3; ++i) {
      Reply r = call(worker, "rebuild", doc_args(plate_with_holes(holes[i], i + 1)));
      EXPECT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
    }
    if (leak) {
      EXPECT_EQ(call(worker, "rebuild", doc_args(kBox, "leak")).body, "\"leaked\"");
    }
    return heap_in_use_mb(worker);
  };
  seen = "idle " + std::to_string(heap_in_use_mb(worker));
  // the kernel's lazily made parts and caches come with the first plates
  for (int i = 0; i < 2; ++i) seen += ", warm-up " + std::to_string(round());
  std::vector<double> figures;
  for (int i = 0; i <= rounds; ++i) {
    figures.push_back(round());
    seen += (i == 0 ? ", warm " : ", ") + std::to_string(figures.back());
  }
  return figures;
}

// A leak grows the memory in use round after round; a worker that keeps nothing stays where the warm-up left it,
// within what the allocator's per-thread caches hold (a quarter of a megabyte a thread at most). Seen on two
// busy cores: 2 to 4 MB after the warm-up, rounds within a megabyte of each other, either way. The growth over
// the rounds is measured against the warm figure, never one step against the next; a leak of 1.2 MB a round
// or more exceeds the bound (the leak this test was written for was twelve).
constexpr int kHeapRounds = 5;
constexpr double kHeapGrowthMb = 6;

// With the rebuild cache off, a rebuild leaves nothing behind: over repeated rounds of the same varied plates,
// the memory the worker's allocator holds for live blocks stays at its warm size. The figure is the allocator's
// own count of what is in use, so neither the load of the machine nor which thread served which plate (the
// arenas' free memory, which the resident size held, a step of 33 to 37 MB at a round of its own) changes it.
TEST(KernelWorker, MemoryInUseStaysAtItsWarmSizeWithTheCacheOff) {
  std::string seen;
  const std::vector<double> mb = heap_over_rounds(kHeapRounds, false, seen);
  EXPECT_LT(mb.back() - mb.front(), kHeapGrowthMb) << seen;
}

// The same measure sees a leak of four megabytes a round (one the test leaves in the worker): twelve over three
// rounds, twice the bound, and every round's step is the leak within the noise of a megabyte.
TEST(KernelWorker, MemoryInUseShowsALeakOfAFewMegabytesARound) {
  std::string seen;
  const std::vector<double> mb = heap_over_rounds(3, true, seen);
  EXPECT_GT(mb.back() - mb.front(), kHeapGrowthMb) << seen;
  for (std::size_t i = 1; i < mb.size(); ++i) EXPECT_GT(mb[i] - mb[i - 1], 2) << "round " << i << ": " << seen;
}

// A worker stopped as a whole (frozen, or stopped by a signal) says nothing, its watchdog included: the
// host ends it and its calls go to a new one.
TEST(KernelWorker, AFrozenWorkerIsEndedAndItsCallsAreServedByTheNextOne) {
  KernelWorker worker(with_hooks(1));
  worker.start();
  const int frozen = worker.pid();
  ASSERT_NE(frozen, 0);
  expect_box_rebuilds(worker);  // greeted and serving
  ASSERT_EQ(::kill(frozen, SIGSTOP), 0);
  auto answer = send(worker, "rebuild", doc_args(kBox));
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "nobody noticed the freeze";
  Reply r = answer.get();
  ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  EXPECT_EQ(r.body, *build_rebuild_bundle(kBox));
  EXPECT_NE(worker.pid(), frozen);
}

// A feature whose operation ignores the break ends the worker; the rebuild comes back from the next
// worker with that feature failed and every other feature kept.
TEST(KernelWorker, AFeaturePastTheLimitFailsAloneAndTheRebuildIsKept) {
  KernelWorker worker(with_hooks(1));
  Reply r = call(worker, "rebuild", doc_args(kBox, "stall@e1"));
  ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  EXPECT_NE(r.body.find(R"({"id":"s1","ok":true)"), std::string::npos);
  EXPECT_NE(r.body.find(R"({"id":"e1","ok":false,"error":"stopped after running past the time limit of 1 s")"),
            std::string::npos);
  // The same as a rebuild here that is told the feature overran, under the same limit.
  set_kernel_time_limit(1);
  const std::vector<std::string> overran{"e1"};
  EXPECT_EQ(r.body, *build_rebuild_bundle(kBox, nullptr, overran));
  set_kernel_time_limit(0);
}

// A call that runs out of memory fails its feature (or, inside a kernel operation of its own, the
// call) with a plain text instead of a panic, and the worker that ran out is replaced once it has
// answered: its heap may be left in a poor state.
TEST(KernelWorker, RunningOutOfMemoryFailsThePartAndTheWorkerIsReplaced) {
  KernelWorker worker(with_hooks(60));
  worker.start();
  const int first = worker.pid();
  Reply r = call(worker, "rebuild", doc_args(kBox, "oom@e1"));
  ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  EXPECT_NE(r.body.find(R"({"id":"s1","ok":true)"), std::string::npos);
  EXPECT_NE(r.body.find(R"({"id":"e1","ok":false,"error":"not enough memory for this part")"), std::string::npos);
  for (int i = 0; i < 200 && (worker.pid() == first || worker.pid() == 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const int second = worker.pid();
  EXPECT_NE(second, first) << "the worker that ran out of memory is still serving";

  Reply in_kernel = call(worker, "rebuild", doc_args(kBox, "oom"));
  EXPECT_EQ(in_kernel.kind, Reply::Kind::Error);
  EXPECT_EQ(in_kernel.body, "not enough memory for this part");
  for (int i = 0; i < 200 && (worker.pid() == second || worker.pid() == 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_NE(worker.pid(), second);
  expect_box_rebuilds(worker);
}

// The limits below leave a box's rebuild time enough, also on a busy machine.
TEST(KernelWorker, AnOperationPastTheLimitIsBrokenOffAndTheWorkerStays) {
  KernelWorker worker(with_hooks(1));
  worker.start();
  const int pid = worker.pid();
  Reply r = call(worker, "rebuild", doc_args(kBox, "slow"));
  EXPECT_EQ(r.body, "stopped after running past the time limit of 1 s");
  EXPECT_EQ(worker.pid(), pid);
  expect_box_rebuilds(worker);
}

TEST(KernelWorker, AnOperationIgnoringTheBreakCostsTheWorkerAndOnlyItsOwnCall) {
  KernelWorker worker(with_hooks(1));
  worker.start();
  const int pid = worker.pid();
  auto runaway = send(worker, "rebuild", doc_args(kBox, "stall"));
  auto innocent = send(worker, "export_model", doc_args(kBox, "nap"));  // in flight when the worker is ended
  Reply r = runaway.get();
  EXPECT_EQ(r.body,
            "the geometry kernel ran past its time limit of 1 s while rebuilding and was restarted; nothing was "
            "changed");
  Reply again = innocent.get();
  EXPECT_EQ(again.kind, Reply::Kind::Json) << again.body;
  EXPECT_EQ(again.body, "\"rested\"") << "sent again to the new worker";
  EXPECT_NE(worker.pid(), pid);
  expect_box_rebuilds(worker);
}

TEST(KernelWorker, AWorkerThatCannotStartAnswersEveryCallWithTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"/nonexistent/korvel", "the geometry kernel could not be started: No such file or directory"},
      {"/bin/true", "the geometry kernel could not be started: it ended before it answered"},
  };
  for (const auto& [program, text] : cases) {
    KernelWorkerOptions o;
    o.program = program;
    KernelWorker worker(o);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(call(worker, "rebuild", doc_args(kBox)).body, text) << program;
  }
}

TEST(KernelWorker, TheTimeLimitSettingReadsSecondsAndKeepsTheDefaultOtherwise) {
  const std::pair<const char*, double> cases[] = {{"", 60},   {"5", 5},    {"0.25", 0.25}, {"0", 0},
                                                  {"-1", 60}, {"abc", 60}, {"10s", 60},    {"inf", 60}};
  for (const auto& [text, seconds] : cases) {
    ::setenv("KORVEL_KERNEL_TIME_LIMIT", text, 1);
    EXPECT_EQ(kernel_time_limit_setting(), seconds) << "'" << text << "'";
  }
  ::unsetenv("KORVEL_KERNEL_TIME_LIMIT");
  EXPECT_EQ(kernel_time_limit_setting(), 60);
}

// The dispatcher carries the kernel commands to the program's worker, not to a thread of its own.
TEST(KernelWorker, TheDispatcherRunsKernelCommandsInTheWorker) {
  testing::FakeHost app;
  auto r = testing::call(app, "rebuild", doc_args(kBox));
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->kind, Reply::Kind::Bytes) << r->body;
  EXPECT_EQ(r->body, *build_rebuild_bundle(kBox));
  EXPECT_NE(kernel_worker().pid(), 0);
  EXPECT_NE(kernel_worker().pid(), ::getpid());
}

// STEP files that took the kernel worker down inside the reader: an edge whose ends are asked of itself without
// end (two oriented edges, each the edge of the other), and a value nested in 100,000 brackets. Before, the worker
// died on every rebuild of a part that imported one, and the part could not be rebuilt at all. Now the import
// fails alone, with a text, and every other feature is built: the reader's own refusal where the kernel's
// recovery catches the fault, else the text of a feature that stopped the worker, from the next worker.
struct HostileStep {
  const char* name;
  std::string (*text)();
  const char* error;  // empty: "the geometry kernel stopped while importing NAME; the file may be damaged"
};

void PrintTo(const HostileStep& c, std::ostream* os) { *os << c.name; }

class HostileStepImports : public ::testing::TestWithParam<HostileStep> {};

TEST_P(HostileStepImports, FailTheImportAloneAndBuildEveryOtherFeature) {
  const HostileStep& c = GetParam();
  char folder[] = "/tmp/korvel-crashing-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/" + c.name;
  {
    std::ofstream out(path, std::ios::binary);
    out << c.text();
  }
  const std::string box = kBox.substr(0, kBox.rfind("]}"));
  const std::string doc = box + R"(,{"id":"f1","type":"fillet","edges":[{"body":0,"p":[5,0,0]}],"radius":2})" +
                          R"(,{"id":"i1","type":"import","path":)" + json_quote(path) + "}]}";
  const std::string error =
      *c.error ? std::string(c.error)
               : "the geometry kernel stopped while importing " + std::string(c.name) + "; the file may be damaged";
  KernelWorker worker(with_hooks(60));
  for (int round = 0; round < 2; ++round) {
    Reply r = call(worker, "rebuild", doc_args(doc));
    ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
    const std::string summary = testing::bundle_summary(r.body);
    for (const char* id : {"s1", "e1", "f1"})
      EXPECT_NE(summary.find(std::string(R"({"id":")") + id + R"(","ok":true)"), std::string::npos) << id;
    EXPECT_NE(summary.find(R"({"id":"i1","ok":false,"error":)" + json_quote(error) + "}"), std::string::npos)
        << "round " << round << ": " << summary;
  }
  std::remove(path.c_str());
  ::rmdir(folder);
  expect_box_rebuilds(worker);
}

std::string deep_brackets() {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n#1=CARTESIAN_POINT(''," +
         std::string(100000, '(') + "0." + std::string(100000, ')') + ");\nENDSEC;\nEND-ISO-10303-21;\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileStepImports,
    // Both end the worker in the reader, every time: their imports fail with the text of a feature that did.
    ::testing::Values(HostileStep{"cycle-brep.step", [] { return fixture("step/cycle-brep.step"); }, ""},
                      HostileStep{"deep-brackets.step", deep_brackets, ""}),
    [](const auto& info) { return info.index == 0 ? std::string("SelfReferringEdge") : std::string("DeepBrackets"); });

// The documents that took the whole program down: each is answered by the same worker, with the
// failed feature's plain text in its bundle, and the bundle is the one a rebuild here gives.
struct KnownCrasher {
  const char* file;
  const char* feature;
  const char* text;
};

void PrintTo(const KnownCrasher& c, std::ostream* os) { *os << c.file; }

class KnownCrashers : public ::testing::TestWithParam<KnownCrasher> {};

TEST_P(KnownCrashers, FailTheirFeatureAndLeaveTheWorkerRunning) {
  const KnownCrasher& c = GetParam();
  static KernelWorker worker(with_hooks(60));
  worker.start();
  const int pid = worker.pid();
  ASSERT_NE(pid, 0);
  const std::string doc = fixture(std::string("rebuild/") + c.file);
  Reply r = call(worker, "rebuild", doc_args(doc));
  ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  const std::string status = std::string(R"({"id":")") + c.feature + R"(","ok":false,"error":)" + json_quote(c.text);
  EXPECT_NE(r.body.find(status), std::string::npos) << "no status " << status;
  EXPECT_EQ(r.body, *build_rebuild_bundle(doc));

  // The loft crashed the export too: it now writes what the document has, or says why not.
  const std::string path = ::testing::TempDir() + "korvel_crasher_" + std::to_string(::getpid()) + ".step";
  Reply exported = call(worker, "export_model",
                        R"({"doc":)" + json_quote(doc) + R"(,"path":)" + json_quote(path) +
                            R"(,"format":"step","names":null,"colors":null,"name":null})");
  EXPECT_EQ(exported.body.find("geometry kernel stopped"), std::string::npos) << exported.body;
  EXPECT_EQ(exported.body.find("::"), std::string::npos) << exported.body;
  std::remove(path.c_str());

  EXPECT_EQ(worker.pid(), pid) << "the worker died on the document";
  expect_box_rebuilds(worker);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownCrashers,
    ::testing::Values(
        KnownCrasher{"loft_last_section_repeated.json", "l1", "loft sections 2 and 3 coincide"},
        KnownCrasher{"loft_surface_last_section_repeated.json", "l1", "loft sections 2 and 3 coincide"},
        KnownCrasher{"loft_third_sketch_on_the_second.json", "l1", "loft sections 2 and 3 coincide"},
        KnownCrasher{"taper_of_a_circle_below_the_tolerance.json", "e1",
                     "profile loop is smaller than the modelling tolerance (0.0001 mm)"},
        KnownCrasher{"taper_closes_a_square_half_way.json", "e1",
                     "taper 45\u00b0 does not fit this profile over that distance (the side walls meet before the far "
                     "end)"},
        KnownCrasher{"taper_closes_a_disc.json", "e1",
                     "taper 10\u00b0 does not fit this profile over that distance (the side walls meet before the far "
                     "end)"},
        KnownCrasher{"two_sided_with_second_distance_zero.json", "e1", "extrusion distance is 0"}),
    [](const auto& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace korvel
