// The shared form fixtures: for each cage in fixtures/form, the subdivision level and the poles of every
// patch the core computes, to 1e-9. The front end's preview reads the same files.
// KORVEL_WRITE_FORM_FIXTURES=1 writes the files afresh from the core (after a deliberate change of the rules).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cages.h"
#include "common/json/json_text.h"
#include "form/form_cage.h"
#include "model/forms.h"

namespace korvel {
namespace {

using testing::Cage;

struct FixtureCase {
  const char* name;
  Cage cage;
};

std::string path_of(const char* name) { return std::string(KORVEL_FIXTURES_DIR) + "/form/" + name + ".json"; }

// Seventeen significant digits bring a double back exactly when it is read, which the exact
// comparison of the vertices below depends on. The longest such text, sign and exponent included,
// fits the buffer with room to spare.
std::string number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

std::string point(const Vec3& p) { return "[" + number(p[0]) + "," + number(p[1]) + "," + number(p[2]) + "]"; }

// Writes the cage as it was given, before any subdivision, and then the level and patches computed
// from it. Each patch is a flat list of sixteen points in the core's own order, so pole (i, j)
// stands at 4 * i + j.
std::string fixture_text(const Cage& c, const FormPatches& form) {
  std::string s = "{\n  \"verts\": [";
  for (std::size_t i = 0; i < c.verts.size(); ++i) s += (i ? "," : "") + point(c.verts[i]);
  s += "],\n  \"faces\": [";
  for (std::size_t i = 0; i < c.faces.size(); ++i) {
    s += i ? ",[" : "[";
    for (std::size_t k = 0; k < c.faces[i].size(); ++k) s += (k ? "," : "") + std::to_string(c.faces[i][k]);
    s += "]";
  }
  s += "],\n  \"creases\": [";
  for (std::size_t i = 0; i < c.creases.size(); ++i)
    s += (i ? ",[" : "[") + std::to_string(c.creases[i][0]) + "," + std::to_string(c.creases[i][1]) + "]";
  s += "],\n  \"level\": " + std::to_string(form.level) + ",\n  \"patches\": [";
  for (std::size_t p = 0; p < form.patches.size(); ++p) {
    s += p ? ",\n    [" : "\n    [";
    for (std::size_t k = 0; k < 16; ++k) s += (k ? "," : "") + point(form.patches[p][k]);
    s += "]";
  }
  return s + "\n  ]\n}\n";
}

// Returns the first member with this key, or null if there is none. The pointer leads into the
// object itself and is good only as long as the parsed document lives.
const Value* member(const Value& object, const char* key) {
  for (const Pair& p : object.members)
    if (p.first == key) return &p.second;
  return nullptr;
}

class FormFixture : public ::testing::TestWithParam<FixtureCase> {};

// The poles are computed first, then the file is written if asked for, and it is read back in
// either case. A freshly written file thus goes through the same comparison as a stored one.
TEST_P(FormFixture, CorePolesMatchTheSharedFile) {
  const Cage& c = GetParam().cage;
  auto form = form_cage_patches(c.verts, c.faces, c.creases);
  ASSERT_TRUE(form) << form.error();
  const std::string path = path_of(GetParam().name);
  // Only the exact value 1 writes; an unset variable or any other text leaves the files alone.
  if (const char* write = std::getenv("KORVEL_WRITE_FORM_FIXTURES"); write && std::string(write) == "1") {
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before it is opened for reading below.
    std::ofstream(path) << fixture_text(c, *form);
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << "no fixture " << path;
  std::stringstream text;
  text << in.rdbuf();
  auto doc = json::parse_value(text.str());
  ASSERT_TRUE(doc) << doc.error();
  // The cage in the file is the cage the core was given.
  auto verts = list_of<Vec3>(*member(*doc, "verts"), de_vec3);
  ASSERT_TRUE(verts) << verts.error();
  EXPECT_EQ(*verts, c.verts);
  const Value* level = member(*doc, "level");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(static_cast<int>(level->u), form->level);
  const Value* patches = member(*doc, "patches");
  ASSERT_NE(patches, nullptr);
  // The counts must agree before the loop, which uses the same index for the file's patches and
  // the core's.
  ASSERT_EQ(patches->items.size(), form->patches.size());
  for (std::size_t p = 0; p < form->patches.size(); ++p) {
    auto poles = list_of<Vec3>(patches->items[p], de_vec3);
    ASSERT_TRUE(poles) << poles.error();
    ASSERT_EQ(poles->size(), 16u);
    for (std::size_t k = 0; k < 16; ++k)
      for (int d = 0; d < 3; ++d)
        EXPECT_NEAR((*poles)[k][d], form->patches[p][k][d], 1e-9) << "patch " << p << " pole " << k;
  }
}

// Each name serves twice, as the file's name and as the test's suffix: "box" reads form/box.json.
// Renaming a case means renaming its file, and GoogleTest takes only letters, digits and
// underscores here.
INSTANTIATE_TEST_SUITE_P(Shared, FormFixture,
                         ::testing::Values(FixtureCase{"box", testing::box_cage(10)},
                                           FixtureCase{"box_with_crease", testing::creased_box_cage(10)},
                                           FixtureCase{"extraordinary_vertex", testing::fan_cage()},
                                           FixtureCase{"open_cage", testing::plane_cage(3, 2, 0.75)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
