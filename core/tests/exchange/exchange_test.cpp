// STEP, IGES and STL files written and read through the exchange entries, checked by reading them back.
#include <gtest/gtest.h>

#include <Interface_Static.hxx>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/exchange/exchange_lock.h"
#include "kernel/occt_exchange.h"
#include "kernel_test.h"
#include "occt/dressup.h"
#include "occt/exchange.h"
#include "occt_shapes.h"
#include "step_reader.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::box;
using testing::KernelTest;
using testing::TempDir;
using testing::volume_of;

// The handles in the returned vector own the shapes, so a raw id taken from it is usable only
// while the vector lives. The second and third cubes are placed at x = 20 and x = 40, well clear
// of the 10 wide first one. Callers count on three separate solids.
std::vector<ShapeHandle> three_boxes() {
  std::vector<ShapeHandle> bodies;
  bodies.push_back(box(10, 10, 10));
  bodies.push_back(box(5, 5, 5, gp_Pnt(20, 0, 0)));
  bodies.push_back(box(5, 5, 5, gp_Pnt(40, 0, 0)));
  return bodies;
}

// The search resumes one character after the start of each hit, so overlapping hits count too:
// "aa" is found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

void expect_color(const testing::LabelInfo& l, std::array<double, 3> want) {
  // ASSERT leaves only this helper, so the calling test runs on after a missing colour. It has to
  // come before the loop, which reads the optional's value.
  ASSERT_TRUE(l.color) << "'" << l.name << "' has no colour";
  for (int i = 0; i < 3; ++i) EXPECT_NEAR((*l.color)[i], want[i], 1e-3);
}

// Named or coloured sub-shapes of whole bodies (the reader also lists each body's coloured faces).
std::vector<testing::LabelInfo> named_subs(const testing::ExchangeTree& t) {
  std::vector<testing::LabelInfo> out;
  for (const auto& s : t.subs) {
    // The name alone decides. A sub-shape with a colour but no name is dropped here, so a test
    // that wants one has to search the tree's subs itself.
    if (!s.name.empty()) out.push_back(s);
  }
  return out;
}

TEST_F(KernelTest, OneBodyStepIsOneProductNamedAfterThePartWithColourZero) {
  TempDir dir;
  std::vector<ShapeHandle> bodies;
  bodies.push_back(box(10, 10, 10));
  const std::string path = dir.file("one.step");
  // The body name and the part name compete for the single product here, and the part name must
  // win. The flag before the path chooses the format: false for STEP, true for IGES.
  auto r = write_step_iges(bodies, {"IgnoredBodyName"}, {OptColor{{0.2, 0.4, 0.6}}}, "Bracket", false, path);
  ASSERT_TRUE(r.ok()) << r.error();
  auto tree = testing::read_exchange_tree(path);
  ASSERT_TRUE(tree.read);
  ASSERT_EQ(tree.roots.size(), 1u);
  EXPECT_EQ(tree.roots[0].name, "Bracket");
  expect_color(tree.roots[0], {0.2, 0.4, 0.6});
  // Searching the raw text shows that the body name is nowhere in the file, which the tree alone
  // could not prove.
  EXPECT_EQ(testing::file_text(path).find("IgnoredBodyName"), std::string::npos);
}

TEST_F(KernelTest, SeveralBodiesAreNamedColouredSubShapesOfOneProduct) {
  TempDir dir;
  auto bodies = three_boxes();
  const std::string path = dir.file("three.step");
  // Body 2 has no name and no colour; body 3 is beyond the name list; a line feed becomes a space.
  auto r = write_step_iges(bodies, {"Left\nPost", ""}, {OptColor{{1, 0, 0}}, std::nullopt, OptColor{{0, 0.5, 1}}},
                           "Widget", false, path);
  ASSERT_TRUE(r.ok()) << r.error();
  auto tree = testing::read_exchange_tree(path);
  ASSERT_TRUE(tree.read);
  ASSERT_EQ(tree.roots.size(), 1u);
  EXPECT_EQ(tree.roots[0].name, "Widget");
  // Three bodies must not turn into three products; they share the one part.
  EXPECT_EQ(tree.parts, 1);
  auto named = named_subs(tree);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].name, "Left Post");
  expect_color(named[0], {1, 0, 0});
  // The third body has no name, so named_subs cannot find it. It is recognised by a blue component
  // of 1, which the red body (1, 0, 0) lacks. The reader may list coloured faces as well, so the
  // test asks for at least one hit and not for exactly one.
  int blue = 0;
  for (const auto& s : tree.subs) {
    if (s.color && std::abs((*s.color)[2] - 1.0) < 1e-3) ++blue;
  }
  EXPECT_GT(blue, 0) << "the third body keeps its colour";
  const std::string text = testing::file_text(path);
  EXPECT_NE(text.find("MANIFOLD_SOLID_BREP('Left Post'"), std::string::npos);
  EXPECT_NE(text.find("MANIFOLD_SOLID_BREP(''"), std::string::npos) << "the second body has no name";
  EXPECT_EQ(count_of(text, "STYLED_ITEM("), 2u) << "one style per coloured body; r = -1 gives none";
  // Red is one of STEP's predefined colours; the blue is written as RGB.
  EXPECT_NE(text.find("DRAUGHTING_PRE_DEFINED_COLOUR('red')"), std::string::npos);
  // STEP writes whole reals with a bare point, as in "0." and "1.". The pattern accepts further
  // digits after 0.5, because the value may not be written as exactly one half, and any text as
  // the colour's name.
  EXPECT_TRUE(std::regex_search(text, std::regex("COLOUR_RGB\\('[^']*',0\\.,0\\.5[0-9]*,1\\.\\)")));
}

TEST_F(KernelTest, NullColoursAndNullPartNameExportPlainPart) {
  TempDir dir;
  auto bodies = three_boxes();
  // The ids are only borrowed from the handles, so bodies must outlive the export call.
  const int ids[3] = {bodies[0].raw(), bodies[1].raw(), bodies[2].raw()};
  const std::string path = dir.file("plain.step");
  // The three null pointers are the body names, the colours and the part name; the 0 after them
  // selects STEP. The entry answers 1 on success and 0 on failure.
  ASSERT_EQ(occt_export_parts(3, ids, nullptr, nullptr, nullptr, 0, path.c_str()), 1) << error_text();
  auto tree = testing::read_exchange_tree(path);
  ASSERT_EQ(tree.roots.size(), 1u);
  EXPECT_EQ(tree.roots[0].name, "Part");
  for (const auto& s : tree.subs) EXPECT_FALSE(s.color) << "no colour was given";
  EXPECT_EQ(testing::file_text(path).find("COLOUR_RGB"), std::string::npos);
}

TEST_F(KernelTest, IgesIsMillimetreBrepWithNamesAndColours) {
  TempDir dir;
  auto bodies = three_boxes();
  const std::string path = dir.file("three.igs");
  // A colour outside IGES's eight numbered ones needs a colour definition entity.
  auto r = write_step_iges(bodies, {"Bracket", "Pin"}, {OptColor{{0.2, 0.4, 0.6}}}, "Widget", true, path);
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string text = testing::file_text(path);
  // IGES writes a string as its length, an H and the characters, so 2HMM is the two-letter text
  // MM. The commas tie the match to a whole field.
  EXPECT_NE(text.find(",2HMM,"), std::string::npos) << "the unit is millimetres";
  auto has_entity = [&](int type) {
    // An IGES directory line starts with the entity type, right-aligned in eight columns. A
    // three-digit type therefore has five spaces before it, and this pattern works only for such
    // types. Parameter lines start with the number at the left edge and do not match.
    return std::regex_search(text, std::regex("(^|\\n) {5}" + std::to_string(type) + " "));
  };
  EXPECT_TRUE(has_entity(186)) << "bodies are written as B-rep solids";
  EXPECT_TRUE(has_entity(314)) << "a colour definition is written";
  for (const char* name : {"Widget", "Bracket", "Pin"}) EXPECT_NE(text.find(name), std::string::npos) << name;
  auto tree = testing::read_exchange_tree(path, true);
  EXPECT_TRUE(tree.read);
}

TEST_F(KernelTest, StlIsBinaryWithTheTriangleCountItDeclares) {
  TempDir dir;
  ShapeHandle body = box(10, 10, 10);
  const std::string path = dir.file("box.stl");
  ASSERT_TRUE(write_stl(body, path, 0.1).ok());
  const std::string bytes = testing::file_text(path);
  // Binary STL is an 80-byte header, a 4-byte triangle count and 50 bytes per triangle. The size
  // is asserted first so that the copy below stays inside the text. For the box that makes 84 + 50
  // * 12 = 684 bytes.
  ASSERT_GE(bytes.size(), 84u);
  std::uint32_t n = 0;
  std::memcpy(&n, bytes.data() + 80, 4);
  EXPECT_EQ(n, 12u) << "a box meshes into two triangles per side";
  EXPECT_EQ(bytes.size(), 84u + 50u * n);
}

TEST_F(KernelTest, FilletedBodyExportsInEveryFormatAndStepReadsBack) {
  TempDir dir;
  ShapeHandle body = box(10, 10, 10);
  auto filleted = fillet_edges(body, {{5, 0, 0}}, 2.0);
  ASSERT_TRUE(filleted.ok());
  // The volume is measured now because the handle is moved into the list below. It is the
  // reference for the shape read back from STEP.
  const double volume = volume_of(*filleted);
  std::vector<ShapeHandle> bodies;
  bodies.push_back(std::move(*filleted));

  ASSERT_TRUE(
      write_step_iges(bodies, {"Rounded"}, {OptColor{{0.1, 0.8, 0.3}}}, "Part1", false, dir.file("f.step")).ok());
  ASSERT_TRUE(write_step_iges(bodies, {"Rounded"}, {OptColor{{0.1, 0.8, 0.3}}}, "Part1", true, dir.file("f.igs")).ok());
  ASSERT_TRUE(write_stl(bodies[0], dir.file("f.stl"), 0.01).ok());
  EXPECT_GT(fs::file_size(dir.file("f.igs")), 0u);
  // A plain box takes exactly this size, with its 12 triangles, so a larger file shows that the
  // fillet was meshed.
  EXPECT_GT(fs::file_size(dir.file("f.stl")), 84u + 50u * 12u) << "the round face needs many triangles";

  auto back = read_step(dir.file("f.step"));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(occt_count_solids(back->raw()), 1);
  // The rounding removes about (4 - pi) * 10 = 8.6 of the box's 1000, while the tolerance is about
  // 1. A file that lost the fillet would fail here.
  EXPECT_NEAR(volume_of(*back), volume, 1e-3 * volume);
  auto tree = testing::read_exchange_tree(dir.file("f.step"));
  ASSERT_EQ(tree.roots.size(), 1u);
  EXPECT_EQ(tree.roots[0].name, "Part1");
  expect_color(tree.roots[0], {0.1, 0.8, 0.3});
}

TEST_F(KernelTest, StepAssemblyWritesEachPartOnceAndEveryPlacedInstance) {
  TempDir dir;
  auto bodies = three_boxes();
  // Two bodies but one colour: the list may be shorter than the bodies, and the second body then
  // goes without.
  StepPart bracket{"Bracket", {bodies[0], bodies[1]}, {"Plate", "Lug"}, {OptColor{{1, 0, 0}}}};
  StepPart pin{"Pin", {bodies[2]}, {"Shaft"}, {OptColor{{0, 0, 1}}}};
  StepPart empty{"Nothing", {}, {}, {}};
  // The placement is the top three rows of a 4 x 4 matrix, row by row, so the shifts along x and y
  // sit at places 3 and 7.
  auto moved = [](double tx, double ty) { return std::array<double, 12>{1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, 0}; };
  // Of the six instances three must survive. Indices -1 and 3 lie outside the three parts, and
  // index 2 names the part that has no bodies.
  std::vector<StepInstance> instances{
      {0, "Bracket:1", moved(0, 0)}, {0, "Bracket:2", moved(100, 0)}, {1, "Pin:1", moved(0, 50)},
      {-1, "Stray", moved(0, 0)},    {3, "Beyond", moved(0, 0)},      {2, "Empty", moved(0, 0)},
  };
  const std::string path = dir.file("asm.step");
  auto r = write_assembly_step({bracket, pin, empty}, instances, "Machine", path);
  ASSERT_TRUE(r.ok()) << r.error();

  auto tree = testing::read_exchange_tree(path);
  ASSERT_TRUE(tree.read);
  ASSERT_EQ(tree.roots.size(), 1u);
  EXPECT_EQ(tree.roots[0].name, "Machine");
  EXPECT_EQ(tree.parts, 2) << "each part once, however many instances place it";
  ASSERT_EQ(tree.components.size(), 3u) << "instances without a part are left out";
  // The checks go by position, so the file must also keep the order in which the instances were
  // given.
  EXPECT_EQ(tree.components[0].name, "Bracket:1");
  EXPECT_EQ(tree.components[0].part, "Bracket");
  EXPECT_EQ(tree.components[1].name, "Bracket:2");
  EXPECT_NEAR(tree.components[1].placement.TranslationPart().X(), 100.0, 1e-9);
  EXPECT_EQ(tree.components[2].name, "Pin:1");
  EXPECT_EQ(tree.components[2].part, "Pin");
  EXPECT_NEAR(tree.components[2].placement.TranslationPart().Y(), 50.0, 1e-9);
  auto named = named_subs(tree);
  ASSERT_EQ(named.size(), 2u) << "the two bodies of the bracket; a single body's name is not used";
  EXPECT_EQ(named[0].name, "Plate");
  EXPECT_EQ(named[1].name, "Lug");
  expect_color(named[0], {1, 0, 0});

  auto shape = read_step(path);
  ASSERT_TRUE(shape.ok());
  EXPECT_EQ(occt_count_solids(shape->raw()), 5) << "two bracket instances of two bodies and one pin";
}

struct NothingCase {
  const char* label;
  int parts, instances;
};

TEST_F(KernelTest, ExportsWithNothingInThemFail) {
  TempDir dir;
  ShapeHandle body = box(1, 1, 1);
  // The arrays are valid for one part and one instance, so only the zero counts passed below can
  // cause the failures.
  const int ids[1] = {body.raw()}, per_part[1] = {1}, inst[1] = {0};
  const double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const std::string path = dir.file("none.step");
  EXPECT_EQ(occt_export_parts(0, ids, "", nullptr, "P", 0, path.c_str()), 0);
  EXPECT_EQ(error_text(), "nothing to export");
  for (NothingCase c : {NothingCase{"no instance", 1, 0}, NothingCase{"no part", 0, 1}}) {
    EXPECT_EQ(occt_export_step_assembly(c.parts, per_part, ids, "", nullptr, "", c.instances, inst, "", m, nullptr,
                                        path.c_str()),
              0)
        << c.label;
    EXPECT_EQ(error_text(), "nothing to export") << c.label;
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(KernelTest, UnknownHandleWritesNothing) {
  TempDir dir;
  // The temporary box is destroyed as soon as its number has been copied, which leaves an id that
  // refers to nothing.
  const int ids[2] = {box(1, 1, 1).raw(), 0};  // both unknown by the time of the call
  const std::string path = dir.file("bad.step");
  EXPECT_EQ(occt_export_parts(2, ids, "", nullptr, nullptr, 0, path.c_str()), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_EQ(occt_export_stl(ids[0], path.c_str(), 0.1), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_FALSE(fs::exists(path));
}

// A released body in the second part stops the assembly before anything reaches the file.
TEST_F(KernelTest, AssemblyWithUnknownBodyWritesNothing) {
  TempDir dir;
  ShapeHandle kept = box(1, 1, 1);
  // The ids form one flat list that per_part splits: the first part takes ids[0], the second
  // ids[1]. The first body stays alive, so the failure can only come from the second part.
  const int ids[2] = {kept.raw(), box(1, 1, 1).raw()}, per_part[2] = {1, 1}, inst[2] = {0, 1};
  // Two placements of twelve numbers stand one after the other; the second shifts its part by 5
  // along x.
  const double m[24] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0};
  const std::string path = dir.file("asm.step");
  // Names cross this interface as one text with a line feed between entries, so a line feed inside
  // a name would split it in two.
  EXPECT_EQ(
      occt_export_step_assembly(2, per_part, ids, "A\nB", nullptr, "P\nQ", 2, inst, "a\nb", m, "Asm", path.c_str()), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(KernelTest, TextWithNulCharacterIsRefusedBeforeTheKernel) {
  TempDir dir;
  auto bodies = three_boxes();
  const std::string clean = dir.file("x.step");
  // The explicit length keeps the NUL and what follows it. Read as a C string, this path would end
  // at the NUL and mean x.step, so an unchecked write would go to a different file from the one
  // asked for.
  const std::string with_nul = clean + std::string("\0.tmp", 5);
  auto a = write_step_iges(bodies, {}, {}, "P", false, with_nul);
  auto b = write_step_iges(bodies, {std::string("a\0b", 3)}, {}, "P", false, clean);
  auto c = read_step(with_nul);
  for (const auto* e : {&a.error(), &b.error(), &c.error()}) EXPECT_EQ(*e, "invalid path");
  // Neither the shortened path nor a leftover of any other name may appear in the folder.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// When stl is set, the iges flag is not looked at.
struct WriteFailCase {
  const char* label;
  bool iges, stl;
  const char* text;
};

class WriteFails : public testing::KernelTestP<WriteFailCase> {};

TEST_P(WriteFails, UnwritablePathGivesTheFormatsText) {
  const WriteFailCase& c = GetParam();
  TempDir dir;
  auto bodies = three_boxes();
  // The parent folder does not exist, so the file cannot be created although the bodies are good.
  const std::string path = dir.file("missing-folder/out.file");
  Result<void> r = c.stl ? write_stl(bodies[0], path, 0.1) : write_step_iges(bodies, {}, {}, "P", c.iges, path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteFails,
                         ::testing::Values(WriteFailCase{"step", false, false, "could not write the STEP file"},
                                           WriteFailCase{"iges", true, false, "could not write the IGES file"},
                                           WriteFailCase{"stl", false, true, "could not write STL file"}),
                         testing::by_label);

TEST_F(KernelTest, StepFromAnotherProgramImports) {
  auto r = read_step(KORVEL_FIXTURES_DIR "/step/plate_with_hole.step");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  // The expected solid is a 20 x 10 x 5 plate less a hole of radius 3 through its thickness: 1000
  // - 45 * pi, about 858.63.
  EXPECT_NEAR(volume_of(*r), 20.0 * 10.0 * 5.0 - std::numbers::pi * 9.0 * 5.0, 1e-3);
  auto bb = testing::bbox_of(*r);
  EXPECT_NEAR(bb[3] - bb[0], 20.0, 1e-6);
  EXPECT_NEAR(bb[5] - bb[2], 5.0, 1e-6);
}

TEST_F(KernelTest, FileThatIsNotStepIsRefused) {
  TempDir dir;
  const std::string path = dir.file("notes.step");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // reader opens the file.
  std::ofstream(path) << "solid nothing\nendsolid nothing\n";
  // A damaged file and an absent one give the same text, and it names the file without its folder.
  const std::pair<std::string, std::string> cases[] = {
      {path, "notes.step: not a STEP file, or a damaged one"},
      {dir.file("absent.step"), "absent.step: not a STEP file, or a damaged one"}};
  for (const auto& [p, text] : cases) {
    auto r = read_step(p);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), text);
  }
}

// One export's unit, schema or product name must never stay behind for the next one.
TEST_F(KernelTest, ExportsLeaveTheProcessWideSettingsAsTheyFoundThem) {
  const char* names[] = {"write.step.schema",       "write.step.unit",
                         "write.step.product.name", "write.stepcaf.subshapes.name",
                         "write.iges.unit",         "write.iges.brep.mode"};
  // The values are copied into strings while the session holds the lock. The session ends with the
  // lambda, so the exports that follow do not find the lock held by this thread.
  auto snapshot = [&] {
    kernel::ExchangeSession session;
    std::vector<std::string> values;
    for (const char* n : names) values.push_back(Interface_Static::CVal(n));
    return values;
  };
  const auto before = snapshot();
  TempDir dir;
  auto bodies = three_boxes();
  // One export of each format is needed, because the list holds both STEP and IGES settings.
  ASSERT_TRUE(write_step_iges(bodies, {}, {}, "Changed", false, dir.file("a.step")).ok());
  ASSERT_TRUE(write_step_iges(bodies, {}, {}, "Changed", true, dir.file("a.igs")).ok());
  EXPECT_EQ(snapshot(), before);
}

// Settings someone else left behind neither reach the file nor get lost: the schema must be set before
// the writer makes its model, and the old values come back afterwards.
TEST_F(KernelTest, ExportWritesItsOwnSchemaAndUnitWhateverWasSetBefore) {
  auto force = [](const char* schema, const char* iges_unit) {
    kernel::ExchangeSession session;  // only for the lock: these values are meant to stay
    Interface_Static::SetCVal("write.step.schema", schema);
    Interface_Static::SetCVal("write.iges.unit", iges_unit);
  };
  force("AP203", "INCH");
  TempDir dir;
  auto bodies = three_boxes();
  auto step = write_step_iges(bodies, {}, {}, "P", false, dir.file("a.step"));
  auto iges = write_step_iges(bodies, {}, {}, "P", true, dir.file("a.igs"));
  std::string schema, unit;
  {
    // The settings are read before force is called again, otherwise the check would see the values
    // set by the test itself and not those the exports left.
    kernel::ExchangeSession session;
    schema = Interface_Static::CVal("write.step.schema");
    unit = Interface_Static::CVal("write.iges.unit");
  }
  // This comes before the first assertion that can leave the test, so a failure does not hand
  // AP203 and inches to later tests in the same process.
  force("AP214IS", "MM");
  ASSERT_TRUE(step.ok() && iges.ok());
  // AUTOMOTIVE_DESIGN is the schema name of AP214; a file written under the forced AP203 would not
  // carry it.
  EXPECT_NE(testing::file_text(dir.file("a.step")).find("AUTOMOTIVE_DESIGN"), std::string::npos);
  EXPECT_NE(testing::file_text(dir.file("a.igs")).find(",2HMM,"), std::string::npos);
  EXPECT_EQ(schema, "AP203");
  EXPECT_EQ(unit, "INCH");
}

TEST_F(KernelTest, ExportsAndImportsOnSeveralThreadsAtOnce) {
  TempDir dir;
  auto bodies = three_boxes();
  constexpr int kThreads = 6;
  // Each thread writes its own element, which is sound for int. A vector of bool packs its
  // elements into shared words, and the same writes would then race.
  std::vector<int> ok(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run. The rest is captured by reference and outlives them thanks to the joins below.
    threads.emplace_back([&, t] {
      // Odd threads write IGES and even ones STEP, so both formats compete for the process-wide
      // settings. Only the STEP threads read their file back; an early return after a failed write
      // leaves the 0 that is reported after the joins.
      const std::string path = dir.file("t" + std::to_string(t) + (t % 2 ? ".igs" : ".step"));
      if (!write_step_iges(bodies, {"B" + std::to_string(t)}, {}, "P" + std::to_string(t), t % 2 == 1, path).ok()) {
        return;
      }
      if (t % 2 == 1) {
        ok[t] = 1;
        return;
      }
      auto back = read_step(path);
      ok[t] = back.ok() && occt_count_solids(back->raw()) == 3;
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ok[t], 1) << "thread " << t;
}

}  // namespace
}  // namespace korvel
