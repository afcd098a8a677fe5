// The paper message of a sheet print: the ISO A papers in both orientations, and messages that
// leave the printer's own page setup alone.
#include <gtest/gtest.h>

#include "print_paper.h"

namespace korvel {
namespace {

// Runs two tables of messages through read_print_paper: one lists the name, size and orientation
// each message must yield, the other holds strings that must yield no value. Sizes are expected in
// the order the message gives them, so A4 sent as 297 210 is landscape with a width of 297.
struct PaperCase {
  const char* message;
  const char* gtk_name;
  double w, h;
  bool landscape;
};

TEST(PrintPaper, ReadsEveryIsoPaperInBothOrientations) {
  const PaperCase cases[] = {
      {"A4 297 210", "iso_a4", 297, 210, true},       {"A4 210 297", "iso_a4", 210, 297, false},
      {"A3 420 297", "iso_a3", 420, 297, true},       {"A2 420 594", "iso_a2", 420, 594, false},
      {"A1 841 594", "iso_a1", 841, 594, true},       {"A0 841 1189", "iso_a0", 841, 1189, false},
      {"A3 420.0 297.2", "iso_a3", 420, 297.2, true},
  };
  for (const PaperCase& c : cases) {
    auto p = read_print_paper(c.message);
    ASSERT_TRUE(p) << c.message;
    EXPECT_EQ(p->gtk_name, c.gtk_name) << c.message;
    EXPECT_DOUBLE_EQ(p->width_mm, c.w) << c.message;
    EXPECT_DOUBLE_EQ(p->height_mm, c.h) << c.message;
    EXPECT_EQ(p->landscape, c.landscape) << c.message;
  }
}

TEST(PrintPaper, RefusesWhatIsNotASheetPaper) {
  // Name and size must agree: "A3 297 210" is refused because that size is A4's, while 297.2 for
  // 297 passes in the table above. 1e400 is beyond what a double can hold.
  const char* refused[] = {
      "",           "A3",          "A3 420",       "A3 420 297 1", "A3 420 297 ",    "A5 210 148",
      "A3 297 210", "A3 nan 297",  "A3 inf 297",   "A3 -420 -297", "Letter 279 216", "a3 420 297",
      "A3 420x297", "A3\n420 297", "A4 1e400 210",
  };
  for (const char* m : refused) EXPECT_FALSE(read_print_paper(m)) << '"' << m << '"';
}

}  // namespace
}  // namespace korvel
