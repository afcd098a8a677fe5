// Every shared document fixture: "bad-" files fail with the text kept beside them, every other file reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/document.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Reads the JSON documents under the fixture directory and checks how document_from_json takes
// them. One test walks the whole directory and lets the file name decide: a "bad-" document must
// fail with the text stored next to it, any other must read. The other tests open two named
// fixtures and look at the fields. Files are read as binary, so the columns in error texts count
// the bytes as stored.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Lets a stored error text end in a line break of either style, which the reader's error does not
// have: "text\r\n" becomes "text".
std::string without_final_newlines(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

std::vector<fs::path> documents() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(KORVEL_DOCUMENT_FIXTURES))
    if (e.is_regular_file() && e.path().extension() == ".json") out.push_back(e.path());
  // Directory iteration has no fixed order; sorting keeps failures in the same order on every run.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Fixtures, EveryDocumentReadsOrFailsAsKeptBesideIt) {
  const auto files = documents();
  // Without this a wrong or empty directory would pass, as the loop would have nothing to check.
  ASSERT_GE(files.size(), 5u) << "no fixtures under " << KORVEL_DOCUMENT_FIXTURES;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    auto r = document_from_json(slurp(file));
    if (file.filename().string().rfind("bad-", 0) == 0) {
      fs::path expected = file;
      // Replaces just the last extension: bad-x.json is paired with bad-x.expected.txt.
      expected.replace_extension(".expected.txt");
      ASSERT_TRUE(fs::exists(expected)) << "a bad- document needs " << expected.filename();
      ASSERT_FALSE(r.ok()) << "read a document that should fail";
      EXPECT_EQ(r.error(), without_final_newlines(slurp(expected)));
    } else {
      EXPECT_TRUE(r.ok()) << r.error();
    }
  }
}

Document read_fixture(const char* name) {
  auto r = document_from_json(slurp(fs::path(KORVEL_DOCUMENT_FIXTURES) / name));
  EXPECT_TRUE(r.ok()) << r.error();
  // A failed read is recorded and an empty document returned, so callers assert the feature count
  // before they index.
  return r.ok() ? std::move(r).value() : Document{};
}

TEST(Fixtures, EveryKindDocumentHoldsTheKindsInOrder) {
  Document d = read_fixture("every-kind.json");
  ASSERT_EQ(d.features.size(), kKindCount);
  for (std::size_t i = 0; i < kKindCount; ++i) {
    EXPECT_EQ(d.features[i].kind.index(), i) << d.features[i].id;
    // Ids are padded to two digits: k00 to k09, then k10 onward.
    EXPECT_EQ(d.features[i].id, (i < 10 ? "k0" : "k") + std::to_string(i));
  }
  const auto& sketch = std::get<Sketch>(d.features[0].kind);
  ASSERT_TRUE(sketch.sketch.has_value());
  ASSERT_EQ(sketch.sketch->entities.size(), 2u);  // the editable sketch reads as its links
  EXPECT_EQ(sketch.sketch->entities[1].srcM->el, "vertex");
  EXPECT_EQ(std::get<Loft>(d.features[4].kind).operation, Op::Cut);
  const auto& axis = std::get<WorkAxis>(d.features[37].kind);
  ASSERT_EQ(axis.refs.size(), 3u);
  EXPECT_FALSE(axis.refs[1].src.has_value());
  EXPECT_EQ(axis.refs[2].src->el, "workPoint");
  ASSERT_EQ(d.meshes.size(), 1u);
  EXPECT_EQ(d.meshes[0].indices.size(), 12u);
}

TEST(Fixtures, PositionalRecordsReadLikeObjects) {
  Document d = read_fixture("positional-records.json");
  ASSERT_EQ(d.features.size(), 6u);
  const auto& s = std::get<Sketch>(d.features[0].kind);
  EXPECT_EQ(s.plane.xDir, (Vec3{1, 0, 0}));
  EXPECT_EQ(s.attach->offset, 0.0);
  ASSERT_EQ(s.geom.size(), 2u);
  EXPECT_TRUE(s.geom[1].center);
  EXPECT_EQ(s.regions.at(0).loops.at(0).at(0).r, 5.0);
  EXPECT_EQ(s.sketch->entities.at(0).srcM->p, (Vec3{1, 2, 3}));
  EXPECT_EQ(std::get<Loft>(d.features[1].kind).sections.at(1).curves, (std::vector<std::string>{"g1"}));
  EXPECT_EQ(std::get<Hole>(d.features[3].kind).tap->pitch, 1.25);
  EXPECT_EQ(std::get<WorkAxis>(d.features[5].kind).refs.at(2).src->el, "vertex");
  EXPECT_EQ(d.meshes.at(0).positions, (std::vector<float>{0.5f, 1.5f, 2.5f}));
}

}  // namespace
}  // namespace korvel
