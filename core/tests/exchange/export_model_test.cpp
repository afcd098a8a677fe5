// The `export_model` body end to end: a kernel document rebuilt and written as STEP, IGES or STL.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export_model.h"
#include "json.h"
#include "kernel_test.h"
#include "killed_writer.h"
#include "occt/exchange.h"
#include "occt_shapes.h"
#include "step_reader.h"
#include "tasks.h"
#include "temp_files.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::KernelTest;
using testing::TempDir;

// A sketch with a square region and its extrusion, one body per box; x0 is the square's left side.
std::string box_features(const std::string& id, double x0, double size) {
  const std::string a = std::to_string(x0), b = std::to_string(x0 + size), s = std::to_string(size);
  auto line = [](const std::string& ax, const std::string& ay, const std::string& bx, const std::string& by) {
    return R"({"k":"line","a":[)" + ax + "," + ay + R"(],"b":[)" + bx + "," + by + "]}";
  };
  const std::string loop =
      line(a, "0", b, "0") + "," + line(b, "0", b, s) + "," + line(b, s, a, s) + "," + line(a, s, a, "0");
  return R"({"id":"s)" + id + R"(","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)" +
         R"("geom":[],"regions":[{"loops":[[)" + loop + R"(]]}]},{"id":"e)" + id + R"(","type":"extrude","sketch":"s)" +
         id + R"(","distance":)" + s + "}";
}

std::string doc_of(const std::vector<std::string>& features) {
  std::string out = R"({"features":[)";
  for (std::size_t i = 0; i < features.size(); ++i) out += (i ? "," : "") + features[i];
  return out + "]}";
}

const std::string kThreeBoxes = doc_of({box_features("a", 0, 10), box_features("b", 20, 5), box_features("c", 40, 5)});

// The box of side 10 at the origin, then a taller box round it cut from it: the body is left with nothing in it.
std::string cut_away(const std::vector<std::string>& before) {
  std::string cut = box_features("z", -5, 20);
  cut.insert(cut.size() - 1, R"(,"operation":"cut","body":0)");
  std::vector<std::string> features{box_features("a", 0, 10), cut};
  features.insert(features.end(), before.begin(), before.end());
  return doc_of(features);
}

ExportArgs args_for(std::string doc, std::string path, std::string format) {
  ExportArgs a;
  a.doc = std::move(doc);
  a.path = std::move(path);
  a.format = std::move(format);
  return a;
}

// The triangle count that a binary STL file declares; -1 when the file's length does not match it.
long binary_stl_triangles(const std::string& path) {
  const std::string bytes = testing::file_text(path);
  if (bytes.size() < 84) return -1;
  std::uint32_t n = 0;
  std::memcpy(&n, bytes.data() + 80, 4);
  return bytes.size() == 84u + 50u * std::size_t{n} ? static_cast<long>(n) : -1;
}

TEST(ExportNames, MissingAndEmptyNamesBecomeBodyNumbers) {
  const std::optional<std::vector<std::string>> names = std::vector<std::string>{"Bracket", ""};
  EXPECT_EQ(collect_export_names(names, 3), (std::vector<std::string>{"Bracket", "Body2", "Body3"}));
  EXPECT_EQ(collect_export_names(std::nullopt, 2), (std::vector<std::string>{"Body1", "Body2"}));
  EXPECT_EQ(export_part_name(std::string()), "Part");
  EXPECT_EQ(export_part_name(std::nullopt), "Part");
  EXPECT_EQ(export_part_name(std::string("Hinge")), "Hinge");
}

TEST(ExportDeflection, IsHalfTheDisplayDeflectionOfTheDiagonal) {
  const std::pair<std::optional<double>, double> cases[] = {
      {200.0, 0.06}, {2000.0, 0.25}, {1.0, 0.001}, {std::nullopt, 0.03}, {10000.0, 0.25}};
  for (const auto& [diagonal, want] : cases) EXPECT_DOUBLE_EQ(stl_deflection_for(diagonal), want);
}

TEST_F(KernelTest, StepExportHasEveryBodyNamedUnderThePartName) {
  TempDir dir;
  ExportArgs a = args_for(kThreeBoxes, dir.file("part.step"), "step");
  a.names = std::vector<std::string>{"Bracket", "", "Pin"};
  a.colors = std::vector<OptColor>{OptColor{{0.2, 0.4, 0.6}}, std::nullopt};
  a.name = "Hinge";
  auto r = export_model_task(a);
  ASSERT_TRUE(r.ok()) << r.error();
  auto tree = testing::read_exchange_tree(a.path);
  ASSERT_EQ(tree.roots.size(), 1u);
  EXPECT_EQ(tree.roots[0].name, "Hinge");
  std::vector<std::string> named;
  for (const auto& s : tree.subs) {
    if (!s.name.empty()) named.push_back(s.name);
  }
  EXPECT_EQ(named, (std::vector<std::string>{"Bracket", "Body2", "Pin"}));
  auto shape = read_step(a.path);
  ASSERT_TRUE(shape.ok());
  EXPECT_EQ(occt_count_solids(shape->raw()), 3);
  EXPECT_NEAR(testing::volume_of(*shape), 1000.0 + 125.0 + 125.0, 1e-6);
  const std::string text = testing::file_text(a.path);
  EXPECT_NE(text.find("COLOUR_RGB"), std::string::npos);
}

TEST_F(KernelTest, IgesExportWritesTheNamesInMillimetres) {
  TempDir dir;
  ExportArgs a = args_for(kThreeBoxes, dir.file("part.igs"), "iges");
  a.names = std::vector<std::string>{"Bracket"};
  auto r = export_model_task(a);
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string text = testing::file_text(a.path);
  EXPECT_NE(text.find(",2HMM,"), std::string::npos);
  for (const char* name : {"Part", "Bracket", "Body2", "Body3"}) EXPECT_NE(text.find(name), std::string::npos) << name;
}

TEST_F(KernelTest, StlExportIsOneBinaryMeshOfAllBodies) {
  TempDir dir;
  ExportArgs a = args_for(kThreeBoxes, dir.file("part.stl"), "stl");
  auto r = export_model_task(a);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(binary_stl_triangles(a.path), 36) << "three boxes of twelve triangles";
}

struct RefusalCase {
  const char* label;
  std::string doc;
  std::string format;
  std::string text;  // the whole text, or its start when it ends in "..."
};

class ExportRefusal : public testing::KernelTestP<RefusalCase> {};

TEST_P(ExportRefusal, AnswersTextAndWritesNothing) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  auto r = export_model_task(args_for(c.doc, dir.file("out.file"), c.format));
  ASSERT_FALSE(r.ok());
  if (c.text.ends_with("...")) {
    EXPECT_TRUE(r.error().starts_with(c.text.substr(0, c.text.size() - 3))) << r.error();
  } else {
    EXPECT_EQ(r.error(), c.text);
  }
  EXPECT_TRUE(fs::is_empty(dir.path())) << "no file and no temporary file may be left";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportRefusal,
    ::testing::Values(
        RefusalCase{"no_features", R"({"features":[]})", "step", "nothing to export"},
        RefusalCase{"only_feature_failed", R"({"features":[{"id":"e","type":"extrude","sketch":"gone","distance":5}]})",
                    "step", "nothing to export"},
        RefusalCase{"cut_took_all_the_material", cut_away({}), "step", "nothing to export: the part has no solid"},
        RefusalCase{"cut_took_all_the_material_stl", cut_away({}), "stl", "nothing to export: the part has no solid"},
        RefusalCase{"bad_document", R"({"features":[}")", "step", "document error: ..."},
        RefusalCase{"upper_case_format", kThreeBoxes, "STEP", "unknown format STEP"},
        RefusalCase{"other_format", kThreeBoxes, "obj", "unknown format obj"}),
    testing::by_label);

TEST_F(KernelTest, EmptyBodyIsLeftOutOfTheFileAndTheOthersKeepTheirNames) {
  TempDir dir;
  std::vector<std::string> others{box_features("b", 40, 5), box_features("c", 60, 5)};
  for (std::string& f : others) f.insert(f.size() - 1, R"(,"operation":"new")");
  ExportArgs a = args_for(cut_away(others), dir.file("part.step"), "step");
  auto r = export_model_task(a);
  ASSERT_TRUE(r.ok()) << r.error();
  auto tree = testing::read_exchange_tree(a.path);
  std::vector<std::string> named;
  for (const auto& sub : tree.subs) {
    if (!sub.name.empty()) named.push_back(sub.name);
  }
  EXPECT_EQ(named, (std::vector<std::string>{"Body2", "Body3"})) << "the empty first body is not written";
  auto shape = read_step(a.path);
  ASSERT_TRUE(shape.ok());
  EXPECT_EQ(occt_count_solids(shape->raw()), 2);
  EXPECT_NEAR(testing::volume_of(*shape), 250.0, 1e-6);
}

TEST_F(KernelTest, DocumentErrorNamesLineAndColumn) {
  auto r = export_model_task(args_for("{\n\"features\": 7}", "/nonexistent/x.step", "step"));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find(" at line 2 column "), std::string::npos) << r.error();
}

// The format's own text comes first, as for a writer that fails; it read "could not write /x/y.step: ..." before.
TEST_F(KernelTest, TargetInMissingFolderNamesThePathAndLeavesNothing) {
  TempDir dir;
  const std::pair<const char*, const char*> formats[] = {{"step", "could not write the STEP file"},
                                                         {"iges", "could not write the IGES file"},
                                                         {"stl", "could not write STL file"}};
  for (const auto& [format, text] : formats) {
    const std::string path = dir.file("no-such-folder/part.out");
    auto r = export_model_task(args_for(kThreeBoxes, path, format));
    ASSERT_FALSE(r.ok()) << format;
    EXPECT_EQ(r.error(), std::string(text) + ": " + path + ": No such file or directory (os error 2)");
    EXPECT_TRUE(fs::is_empty(dir.path())) << format;
  }
}

TEST_F(KernelTest, ExportReplacesTheUsersFileWholeAndKeepsItsPermissions) {
  TempDir dir;
  const std::string path = dir.file("part.step");
  std::ofstream(path) << "old contents";
  ::chmod(path.c_str(), 0640);
  auto r = export_model_task(args_for(kThreeBoxes, path, "step"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(testing::file_text(path).starts_with("ISO-10303-21;"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The part's shape for STL is a second handle of the one body; it must be released like the compound.
TEST_F(KernelTest, StlExportOfOneBodyIsThatBodysMesh) {
  TempDir dir;
  ExportArgs a = args_for(doc_of({box_features("a", 0, 10)}), dir.file("one.stl"), "stl");
  auto r = export_model_task(a);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(binary_stl_triangles(a.path), 12);
}

// The file calls stop at a NUL character, so such a path would write a file under a shorter name.
TEST_F(KernelTest, PathWithNulCharacterIsRefusedAndNothingIsWritten) {
  TempDir dir;
  for (const char* format : {"step", "iges", "stl"}) {
    const std::string path = dir.file("part") + std::string("\0.step", 6);
    auto r = export_model_task(args_for(kThreeBoxes, path, format));
    ASSERT_FALSE(r.ok()) << format;
    EXPECT_EQ(r.error(), "invalid path") << format;
    EXPECT_TRUE(fs::is_empty(dir.path())) << format;
  }
  bool called = false;
  auto r = write_file_atomically(dir.file("a") + std::string("\0b", 2), kStepWriteFailed,
                                 [&](const std::string&) -> Result<void> {
                                   called = true;
                                   return {};
                                 });
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(called) << "the writer must not run for a path it cannot name";
}

// A new file gets what the user's mask allows, not more: a private mask keeps the export private.
TEST(AtomicWrite, NewFileFollowsTheUsersMask) {
  TempDir dir;
  for (const mode_t mask : {mode_t{077}, mode_t{022}}) {
    const mode_t before = ::umask(mask);
    const std::string path = dir.file("new" + std::to_string(mask) + ".step");
    auto r = write_file_atomically(path, kStepWriteFailed, [](const std::string& tmp) -> Result<void> {
      std::ofstream(tmp) << "x";
      return {};
    });
    ::umask(before);
    ASSERT_TRUE(r.ok()) << r.error();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << std::oct << mask;
  }
}

// Mended fault: a STEP export onto a full disk said "could not write the STEP file" without the reason. The file
// size limit stands in for the full disk: the writer's failure is told with the system's words.
TEST_F(KernelTest, AWriterThatFailsIsToldWithTheSystemsReason) {
  TempDir dir;
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  for (const auto& [format, text] : {std::pair{"step", kStepWriteFailed}, std::pair{"iges", kIgesWriteFailed}}) {
    const std::string path = dir.file(std::string("full.") + format);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = export_model_task(args_for(kThreeBoxes, path, format));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ASSERT_FALSE(r.ok()) << format;
    EXPECT_EQ(r.error(), std::string(text) + ": " + path + ": File too large (os error 27)");
    EXPECT_TRUE(fs::is_empty(dir.path())) << format;
  }
}

// A writer that fails after writing part of the file must not touch the user's file.
TEST(AtomicWrite, FailedWriteLeavesTheTargetAsItWasAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.file("keep.step");
  std::ofstream(path) << "precious";
  std::string seen;
  auto r = write_file_atomically(path, kStepWriteFailed, [&](const std::string& tmp) -> Result<void> {
    seen = tmp;
    std::ofstream(tmp) << "half a fi";
    return fail("could not write the STEP file");
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "could not write the STEP file");
  EXPECT_EQ(fs::path(seen).parent_path(), dir.path()) << "the temporary file sits beside the target";
  EXPECT_EQ(fs::path(seen).extension(), ".step");
  EXPECT_EQ(testing::file_text(path), "precious");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// An export whose process died half-way left its temporary file, marked as this program's; the next export to the
// same target removes it. Files only shaped like it (of our name pattern or near it) are the user's, of any age.
TEST(AtomicWrite, AKilledExportsTemporaryIsSweptAndNothingElse) {
  TempDir dir;
  const std::string path = dir.file("part.step");
  const std::string left = testing::killed_writers_temporary(path, "half", std::chrono::hours(1));
  ASSERT_FALSE(left.empty());
  const char* users[] = {
      ".part.korvel-tmp-Ab12Cd.step",   // our pattern exactly, written by someone else
      ".part.korvel-tmp-Ab12Cd",        // a part file's temporary name: not the export's pattern
      ".part.korvel-tmp-Ab1.step",      // too short to be ours
      ".other.korvel-tmp-Ab12Cd.step",  // another target's
      "part.korvel-tmp-Ab12Cd.step",    // not hidden
      ".part.korvel-Ab12Cd.step",       // an earlier version's shape
  };
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* name : users) {
    std::ofstream(dir.file(name)) << "x";
    fs::last_write_time(dir.file(name), old);
  }
  int err = 0;
  const TempFile running = TempFile::create(TempNames(fs::path(path)), err);
  ASSERT_TRUE(running.valid()) << err;
  auto r = write_file_atomically(path, kStepWriteFailed, [](const std::string& tmp) -> Result<void> {
    std::ofstream(tmp) << "new";
    return {};
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(fs::exists(left)) << "the killed export's temporary file stayed";
  for (const char* name : users) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
  EXPECT_TRUE(fs::exists(running.path())) << "a running export's temporary file was removed";
  EXPECT_EQ(testing::file_text(path), "new");
}

// The host removes what a worker that died while exporting (a part, or an assembly's STEP file) left, at once and
// whatever its age; a user's file of the same shape stays, and so does what another call's arguments name.
TEST(AtomicWrite, LeftoversOfAnExportWhoseWorkerDiedAreRemoved) {
  TempDir dir;
  const std::string path = json_quote(dir.file("part.step"));
  const std::string assembly = R"({"parts":[],"insts":[],"path":)" + path + "}";
  struct Call {
    const char* command;
    std::string args;
    bool removes;
  };
  const Call calls[] = {
      {"export_model", R"({"doc":"{}","path":)" + path + R"(,"format":"step"})", true},
      {"assembly_request", R"({"kind":"export","body":)" + json_quote(assembly) + "}", true},
      {"assembly_request", R"({"kind":"project","body":)" + json_quote(assembly) + "}", false},
      {"rebuild", R"({"doc":"{}","path":)" + path + "}", false},
  };
  std::ofstream(dir.file(".part.korvel-tmp-Ab12Cd.step")) << "the user's";
  std::ofstream(dir.file("part.step")) << "the user's file";
  for (const Call& call : calls) {
    SCOPED_TRACE(call.args);
    const std::string left = testing::killed_writers_temporary(dir.file("part.step"), "half");
    ASSERT_FALSE(left.empty());
    remove_export_leftovers(call.command, call.args);
    EXPECT_EQ(fs::exists(left), !call.removes);
    EXPECT_TRUE(fs::exists(dir.file(".part.korvel-tmp-Ab12Cd.step")));
    EXPECT_EQ(testing::file_text(dir.file("part.step")), "the user's file");
    fs::remove(left);
  }
  for (const char* command : {"export_model", "assembly_request"})
    for (const char* args : {"", "[", R"({"path":1})", R"({"path":""})", R"({"kind":"export","body":"["})"})
      remove_export_leftovers(command, args);  // no crash
}

// Replacing the link by a new file would cut the user's link to the file it names.
TEST(AtomicWrite, WritesThroughASymlinkAndKeepsTheLink) {
  TempDir dir;
  std::ofstream(dir.file("real.step")) << "old";
  fs::create_symlink(dir.file("real.step"), dir.file("link.step"));
  auto r = write_file_atomically(dir.file("link.step"), kStepWriteFailed, [](const std::string& tmp) -> Result<void> {
    std::ofstream(tmp) << "new";
    return {};
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(fs::is_symlink(dir.file("link.step")));
  EXPECT_EQ(testing::file_text(dir.file("real.step")), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// A name the file system accepts must not fail because the temporary name beside it is longer.
TEST(AtomicWrite, TargetNameNearTheLengthLimitIsWritten) {
  TempDir dir;
  const std::string name = std::string(250, 'n') + ".step";
  auto r = write_file_atomically(dir.file(name), kStepWriteFailed, [](const std::string& tmp) -> Result<void> {
    EXPECT_LE(fs::path(tmp).filename().string().size(), 255u);
    std::ofstream(tmp) << "long";
    return {};
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing::file_text(dir.file(name)), "long");
}

TEST(AtomicWrite, RelativeTargetIsWrittenInTheWorkingFolder) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  auto r = write_file_atomically("plain.txt", kStepWriteFailed, [](const std::string& tmp) -> Result<void> {
    std::ofstream(tmp) << "done";
    return {};
  });
  fs::current_path(before);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing::file_text(dir.file("plain.txt")), "done");
}

}  // namespace
}  // namespace korvel
