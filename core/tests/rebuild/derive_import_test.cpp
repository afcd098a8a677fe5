// Bodies brought in from files: derived part files rebuilt one level down, STEP files through the
// import cache, and the files a document names that must never be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "occt/exchange.h"
#include "outcome.h"
#include "rebuild/derive.h"
#include "rebuild/import_cache.h"
#include "temp_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kFixtures = KORVEL_FIXTURES;
const std::string kFrontend = kFixtures + "/documents/frontend/";
const std::string kPlateStep = kFixtures + "/step/plate_with_hole.step";
constexpr double kPlateVolume = 858.628;  // 20 x 10 x 5 with a 6 mm hole, as the other program wrote it

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string derive(const std::string& id, const std::string& path) {
  return R"({"id":")" + id + R"(","type":"derive","path":")" + path + R"("})";
}
std::string import(const std::string& id, const std::string& path) {
  return R"({"id":")" + id + R"(","type":"import","path":")" + path + R"("})";
}
std::string doc(const std::string& features) { return R"({"features":[)" + features + "]}"; }

// A 10 mm cube as a sketch and an extrusion, the features of a small part file.
const std::string kCube =
    R"({"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[{"loops":[[)"
    R"({"k":"line","a":[0,0],"b":[10,0]},{"k":"line","a":[10,0],"b":[10,10]},{"k":"line","a":[10,10],"b":[0,10]},)"
    R"({"k":"line","a":[0,10],"b":[0,0]}]]}]},{"id":"e1","type":"extrude","sketch":"s1","distance":10})";

void set_mtime(const std::string& path, std::int64_t sec) {
  const struct timespec times[2] = {{sec, 0}, {sec, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(Derive, APartFileTheFrontEndWroteAddsItsBodiesUnderTheFeaturesKeys) {
  const std::string path = kFrontend + "derive-source.korvel";
  const int registry_before = occt_registry_count();
  {
    const RebuildOutput out = rebuild_text(doc(derive("d1", path)));
    EXPECT_EQ(error_of(out, "d1"), "");
    // The block and its mirror; the flange that waits for an edge was saved aside and is not built.
    expect_bodies(out, {{"d1", 8000, 1, {{0, 40}}}, {"d1#2", 8000, 1, {{-40, 0}}}});
    ASSERT_EQ(out.files_read.size(), 1u);
    EXPECT_EQ(out.files_read[0].path, path);
    EXPECT_TRUE(out.files_read[0].mtime.has_value());
  }
  EXPECT_EQ(occt_registry_count(), registry_before);
}

TEST(Derive, AStepFileWrittenByAnotherProgramAddsOneBodyWhateverTheLetterCase) {
  TempDir dir;
  for (const char* name : {"plate.step", "PLATE.STEP", "plate.Stp", "plate.stp"}) {
    SCOPED_TRACE(name);
    fs::copy_file(kPlateStep, dir.file(name));
    const RebuildOutput out = rebuild_text(doc(kCube + "," + derive("d1", dir.file(name))));
    EXPECT_EQ(error_of(out, "d1"), "");
    expect_bodies(out, {{"e1", 1000, 1}, {"d1", kPlateVolume, 1}});
  }
}

// A file named in a document is opened only when it is a regular file: a FIFO would block the
// rebuild for ever, a device could be read without end.
TEST(Derive, AndImportReadOnlyRegularFiles) {
  TempDir dir;
  const std::string fifo = dir.file("pipe.korvel"), fifo_step = dir.file("pipe.step");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(fifo_step.c_str(), 0600), 0);
  const std::string missing = dir.file("gone.korvel"), folder = dir.path().string();
  struct Case {
    std::string path;
    std::string text;
  };
  const std::vector<Case> cases = {
      {fifo, fifo + ": not a regular file"},          {fifo_step, fifo_step + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"}, {missing, missing + ": No such file or directory"},
      {folder, folder + ": Is a directory"},          {"", ": No such file or directory"},
  };
  const auto before = import_cache_counts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const RebuildOutput out = rebuild_text(doc(derive("d1", c.path) + "," + import("i1", c.path)));
    EXPECT_EQ(error_of(out, "d1"), c.text);
    EXPECT_EQ(error_of(out, "i1"), c.text);
    EXPECT_TRUE(out.bodies.empty());
    ASSERT_EQ(out.files_read.size(), 1u);
    EXPECT_FALSE(out.files_read[0].mtime.has_value()) << "a file that was not opened has no time";
  }
  EXPECT_EQ(import_cache_counts().entries, before.entries) << "a failed import leaves the cache as it was";
}

// A NUL inside the path would silently cut it short and open another file.
TEST(Derive, AndImportRefuseAPathWithANulCharacter) {
  const std::string path = std::string(kPlateStep) + std::string(1, '\0') + ".korvel";
  const RebuildOutput out =
      rebuild_text(doc(derive("d1", kPlateStep + "\\u0000.korvel") + "," + import("i1", kPlateStep + "\\u0000x")));
  EXPECT_EQ(error_of(out, "d1"), path + ": the path holds a NUL character");
  EXPECT_EQ(error_of(out, "i1"), kPlateStep + std::string(1, '\0') + "x: the path holds a NUL character");
}

TEST(Derive, FilesThatAreNotKernelDocumentsFailWithTheirPathAndTheReadersText) {
  TempDir dir;
  const std::string scan = kFrontend + "scan-part.korvel";
  // The front end saves mesh bodies as Base64 text: the reader expects lists of numbers there.
  const std::string scan_text = read_file(scan);
  const size_t open = scan_text.find(R"("positions":")") + 12;
  const size_t close = scan_text.find('"', open + 1);
  const std::string base64 = scan_text.substr(open + 1, close - open - 1);

  // A flange that still waits for its edge, kept among the features as the plain part-file layout
  // has it (the front end's own files set it aside): the reader wants an edge there, and names the
  // flange's closing brace.
  const std::string flange = R"({"id":"fl1","name":"Flange1","type":"smFlange","edge":null,"angle":90,"length":10})";
  const std::string waiting = dir.file("waiting-flange.korvel");
  const std::string waiting_text =
      R"({"format":"korvel","version":1,"name":"Bent","features":[)" + kCube + "," + flange + R"(],"meshes":[]})";
  write_file(waiting, waiting_text);

  const std::string stpx = dir.file("plate.stpx"), backup = dir.file("plate.step.bak"), none = dir.file("plate");
  for (const auto& p : {stpx, backup, none}) fs::copy_file(kPlateStep, p);
  struct Case {
    std::string path;
    std::string text;
  };
  const std::vector<Case> cases = {
      {scan, scan + ": invalid type: string \"" + base64 + "\", expected a sequence at line 1 column " +
                 std::to_string(close + 1)},
      {waiting, waiting + ": invalid type: null, expected struct SubRef at line 1 column " +
                    std::to_string(waiting_text.find(flange) + flange.size())},
      {stpx, stpx + ": expected value at line 1 column 1"},
      {backup, backup + ": expected value at line 1 column 1"},
      {none, none + ": expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const RebuildOutput out = rebuild_text(doc(kCube + "," + derive("d1", c.path)));
    EXPECT_EQ(error_of(out, "d1"), c.text);
    expect_bodies(out, {{"e1", 1000, 1}});
  }
}

TEST(Derive, APartWhoseFeaturesAllFailHasNoBodies) {
  TempDir dir;
  const std::string part = dir.file("broken.korvel");
  write_file(part, doc(R"({"id":"e1","type":"extrude","sketch":"nowhere","distance":10})"));
  const RebuildOutput out = rebuild_text(doc(derive("d1", part)));
  EXPECT_EQ(error_of(out, "d1"), "derived part has no bodies");
}

// Each level rebuilds the file once more, one level down, until the derive at level 5 is refused;
// every level adds the bodies of the level below it to its own cube.
TEST(Derive, APartFileThatDerivesItselfStopsAtTheNestingLimit) {
  TempDir dir;
  const std::string self = dir.file("self.korvel");
  const std::string text = doc(kCube + "," + derive("d1", self));
  write_file(self, text);
  const int registry_before = occt_registry_count();
  {
    DeriveSession session;
    const RebuildOutput out = rebuild_document(*document_from_json(text), 0, session);
    EXPECT_EQ(error_of(out, "d1"), "");
    expect_bodies(out, {{"e1", 1000}, {"d1", 1000}, {"d1#2", 1000}, {"d1#3", 1000}, {"d1#4", 1000}, {"d1#5", 1000}});
    EXPECT_EQ(session.nested_rebuilds(), 5u);
    EXPECT_EQ(out.files_read, (std::vector<FileStamp>{{self, out.files_read[0].mtime}}));

    const RebuildOutput deepest = rebuild_text(text, 5);
    EXPECT_EQ(error_of(deepest, "d1"), "derived parts nested too deeply");
    EXPECT_EQ(deepest.bodies.size(), 1u);
    EXPECT_EQ(rebuild_text(text, 4).bodies.size(), 2u);
  }
  EXPECT_EQ(occt_registry_count(), registry_before);
}

// Without reuse, a file that derives itself three times would be rebuilt 3 + 9 + 27 + 81 + 243 times.
TEST(Derive, AFileDerivedSeveralTimesInOneRequestIsRebuiltOncePerLevel) {
  TempDir dir;
  const std::string self = dir.file("self.korvel");
  const std::string text = doc(kCube + "," + derive("d1", self) + "," + derive("d2", self) + "," + derive("d3", self));
  write_file(self, text);
  DeriveSession session;
  const RebuildOutput out = rebuild_document(*document_from_json(text), 0, session);
  // Bodies at level k: 1 + 3 × those of level k + 1, with 1 at level 5.
  EXPECT_EQ(out.bodies.size(), 1u + 3 * (1 + 3 * (1 + 3 * (1 + 3 * (1 + 3 * 1)))));
  EXPECT_EQ(session.nested_rebuilds(), 5u);
  EXPECT_EQ(out.files_read.size(), 1u);
}

// A part derived from two levels is rebuilt once when no derive inside it meets the limit.
TEST(Derive, APartDerivedAtTwoLevelsIsReusedWhereItComesOutTheSame) {
  TempDir dir;
  const std::string leaf = dir.file("leaf.korvel"), middle = dir.file("middle.korvel");
  write_file(leaf, doc(kCube));
  write_file(middle, doc(derive("m1", leaf)));
  DeriveSession session;
  const RebuildOutput out =
      rebuild_document(*document_from_json(doc(derive("d1", leaf) + "," + derive("d2", middle))), 0, session);
  expect_bodies(out, {{"d1", 1000}, {"d2", 1000}});
  EXPECT_EQ(session.nested_rebuilds(), 2u) << "leaf once, middle once";
  ASSERT_EQ(out.files_read.size(), 2u);
  EXPECT_EQ(out.files_read[0].path, leaf);
  EXPECT_EQ(out.files_read[1].path, middle);
}

TEST(Import, TheSameFileTwiceIsReadOnceAndAgainAfterItChanges) {
  TempDir dir;
  const std::string step = dir.file("plate.step");
  fs::copy_file(kPlateStep, step);
  set_mtime(step, 1000000000);
  const std::string text = doc(import("i1", step) + "," + import("i2", step));
  const auto before = import_cache_counts();
  const int registry_before = occt_registry_count();
  {
    const RebuildOutput out = rebuild_text(text);
    expect_bodies(out, {{"i1", kPlateVolume, 1}, {"i2", kPlateVolume, 1}});
    EXPECT_EQ(import_cache_counts().reads, before.reads + 1) << "the second import is a copy of the first";
    ASSERT_EQ(out.files_read.size(), 1u);
    EXPECT_EQ(out.files_read[0].mtime, (FileTime{1000000000, 0}));

    expect_bodies(rebuild_text(text), {{"i1", kPlateVolume, 1}, {"i2", kPlateVolume, 1}});
    EXPECT_EQ(import_cache_counts().reads, before.reads + 1) << "a later rebuild is served from the cache";

    // Another body written under the same name: a new time means a new read.
    std::vector<ShapeHandle> cube;
    cube.push_back(rebuild_text(doc(kCube)).bodies.at(0).copy().value());
    ASSERT_TRUE(write_step_iges(cube, {"cube"}, {}, "cube", false, step).ok());
    set_mtime(step, 1000000001);
    expect_bodies(rebuild_text(text), {{"i1", 1000, 1}, {"i2", 1000, 1}});
    EXPECT_EQ(import_cache_counts().reads, before.reads + 2);
    EXPECT_EQ(import_cache_counts().entries, before.entries + 1) << "the new shape replaced the old one";
  }
  EXPECT_EQ(occt_registry_count(), registry_before + 1) << "the cache keeps one shape per path, nothing else";
}

// The cache's lock is held across the read, so rebuilds importing one new file at once read it once.
TEST(ConcurrentRebuilds, ImportingOneFileAtOnceReadsItOnce) {
  TempDir dir;
  const std::string step = dir.file("plate.step");
  fs::copy_file(kPlateStep, step);
  const auto doc_text = doc(import("i1", step));
  const auto before = import_cache_counts();
  std::vector<double> volumes(4, 0);
  {
    std::vector<std::thread> threads;
    for (size_t t = 0; t < volumes.size(); ++t) {
      threads.emplace_back([&, t] {
        const RebuildOutput out = rebuild_text(doc_text);
        if (out.infos.size() == 1) volumes[t] = out.infos[0].volume;
      });
    }
    for (auto& t : threads) t.join();
  }
  for (double v : volumes) EXPECT_NEAR(v, kPlateVolume, 1e-3);
  EXPECT_EQ(import_cache_counts().reads, before.reads + 1);
  EXPECT_EQ(import_cache_counts().entries, before.entries + 1);
}

// Mended fault: a STEP file without a solid failed with "operation produced an empty shape".
TEST(Import, AStepFileWithNoSolidOrSurfaceSaysSo) {
  const std::string step = ::testing::TempDir() + "korvel_point_only_" + std::to_string(::getpid()) + ".step";
  std::ofstream(step) << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
                         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
                         "ENDSEC;\nEND-ISO-10303-21;\n";
  const RebuildOutput out = rebuild_text(doc(import("i1", step)));
  EXPECT_EQ(error_of(out, "i1"),
            "korvel_point_only_" + std::to_string(::getpid()) + ".step: no solid or surface in it to import");
  std::remove(step.c_str());
}

TEST(Import, AFileThatIsNotStepFailsWithTheReadersText) {
  const std::string scan = kFrontend + "scan-part.korvel";
  const RebuildOutput out = rebuild_text(doc(import("i1", scan)));
  EXPECT_EQ(error_of(out, "i1"), "scan-part.korvel: not a STEP file, or a damaged one");
}

}  // namespace
}  // namespace korvel
