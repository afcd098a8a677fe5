// The exact text of every role of the element names. Documents store the names their picks resolved to, so a
// later version must build the very same texts: a change of the grammar has to fail here, loudly, and be a new
// role rather than a new spelling of an old one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/naming/name_reading.h"
#include "kernel/naming/names.h"

namespace korvel {
namespace {

using namespace name_of;

// One row sets a text built by the name functions against the same text written out by hand. The
// expected text must stay a literal: built by the same functions, it would change along with them
// and the row could no longer fail.
struct Role {
  const char* role;
  std::string made;
  const char* text;
};
// GoogleTest finds this by the argument's type and prints the role when a row fails, instead of
// the raw bytes of the struct.
void PrintTo(const Role& r, std::ostream* os) { *os << r.role; }

const Role kRoles[] = {
    {"curve", curve("top"), "ctop"},
    {"curve_piece", curve("top", 1), "ctop@1"},
    {"curve_later_piece", curve("a7", 12), "ca7@12"},
    {"curve_piece_by_place", curve_piece("top", 0, 20), "ctop[0,20]"},
    {"curve_piece_over_plus_x", curve_piece("rim", 279.5902, 113.578), "crim[279.5902,113.578]"},
    {"curve_piece_rounded", curve_piece("dome", 14.99999999997, -0.00000001), "cdome[15,0]"},
    {"region", region(3), "r3"},
    {"region_of_curves", region_of_curves({"cb", "ca[0,4]", "cb"}), "r{ca[0,4],cb}"},
    {"hole_wall_by_id", hole_part(HolePart::wall, "k7"), "/wall(id=k7)"},
    {"hole_countersink_by_id", hole_part(HolePart::countersink, "k7"), "/countersink(id=k7)"},
    {"sketch_pattern_copy", copy_mark("p1", point_label("pt2")), "*p1#pt=pt2"},
    {"loop_segment", loop_segment(region(0), 1, 3), "r0l1s3"},
    {"loop_segment_outside_a_region", loop_segment("", 0, 7), "l0s7"},
    {"rib_piece", wire_edge(WireEdge::rib_piece, 2), "s2"},
    {"thread_flank", wire_edge(WireEdge::thread_flank, 1), "flank1"},
    {"pipe_wall", pipe_section(false), "wall"},
    {"pipe_bore", pipe_section(true), "bore"},
    {"pipe_wall_along_a_path_curve", side("pi", pipe_section(false), path_curve(curve("up"))), "pi:side:wall@cup"},
    {"side", side("e1", curve("top")), "e1:side:ctop"},
    {"side_on_a_later_path_piece", side("w", "s0", path_piece(2)), "w:side:s0@2"},
    {"side_on_the_first_path_piece", side("w", "s0", path_piece(0)), "w:side:s0"},
    {"side_on_the_last_helix_piece", side("c1", "r0l0s0", kLastPathPiece), "c1:side:r0l0s0@end"},
    {"start", start("e1"), "e1:start"},
    {"end", end("e1"), "e1:end"},
    {"engraved_floor", floor("em"), "em:floor"},
    {"engraved_floor_of_a_region", floor("em", region_of_curves({"ca", "cb"})), "em:floor:r{ca,cb}"},
    {"engraved_pocket_wall", side("em", curve("a"), kPocketWall), "em:side:ca@pocket"},
    {"profile", profile("p", ""), "p:profile"},
    {"region_profile", profile("p", region(1)), "p:profile:r1"},
    {"primitive_wall", primitive_wall("h", ""), "h:side"},
    {"primitive_start", primitive_start("h", ""), "h:start"},
    {"primitive_end", primitive_end("h", ""), "h:end"},
    {"hole_wall", primitive_wall("h", hole_part(HolePart::wall, 2)), "h/wall(2)"},
    {"hole_wall_start", primitive_start("h", hole_part(HolePart::wall, 2)), "h/wall(2):start"},
    {"hole_tip_end", primitive_end("h", hole_part(HolePart::tip, 0)), "h/tip(0):end"},
    {"hole_counterbore", primitive_wall("h", hole_part(HolePart::counterbore, 1)), "h/counterbore(1)"},
    {"hole_countersink", primitive_wall("h", hole_part(HolePart::countersink, 4)), "h/countersink(4)"},
    {"round", made_from("f", Made::round, "<e1:end|e1:side:ctop>"), "f/round(<e1:end|e1:side:ctop>)"},
    {"corner", made_from("f", Made::corner, "<a|b|c>"), "f/corner(<a|b|c>)"},
    {"wall", made_from("t1", Made::wall, "<e1:end|e1:side:r0l0s0>"), "t1/wall(<e1:end|e1:side:r0l0s0>)"},
    {"from", made_from("s", Made::from, "e1:end"), "s/from(e1:end)"},
    {"copy", side("e1", curve("top")) + copy_mark("p1", copy_label(3)), "e1:side:ctop*p1#3"},
    {"copy_of_a_copy", start("e1") + copy_mark("p1", grid_label(2, 1)) + copy_mark("m", copy_label(1)),
     "e1:start*p1#2.1*m#1"},
    {"circular_copy", side("e2", curve("k")) + copy_mark("p1", angle_label(180)), "e2:side:ck*p1#a180"},
    {"angle_label_of_a_seventh", angle_label(2 * 360.0 / 7), "a102.857143"},
    {"angle_label_same_turn_reached_otherwise", angle_label(4 * (360.0 / 14)), "a102.857143"},
    {"angle_label_past_a_turn", angle_label(450), "a90"},
    {"angle_label_turned_back", angle_label(-90), "a270"},
    {"angle_label_a_whole_turn", angle_label(360 - 1e-9), "a0"},
    {"side_along_a_path_curve", side("w", curve("ra"), path_curve(curve("up"))), "w:side:cra@cup"},
    {"file_face", brought_in("im") + file_face("Top face"), "im/'Top face'"},
    {"grid_label_first_row", grid_label(4, 0), "4"},
    {"grid_label", grid_label(0, 3), "0.3"},
    {"brought_in", brought_in("x") + end("f1"), "x/f1:end"},
    {"brought_in_unnamed", brought_in("x") + unnamed_face(5), "x/f5"},
    {"mesh_triangle", mesh_triangle("ms", 11), "ms:tri11"},
    {"form_patch", form_patch("fm", 4), "fm:patch4"},
    {"sheet_face", sheet_piece_by_place("f1", SheetPiece::face, 0), "f1:face0"},
    {"sheet_leg", sheet_piece_by_place("fl", SheetPiece::leg, 1), "fl:leg1"},
    {"sheet_bend", sheet_piece_by_place("fl", SheetPiece::bend, 0), "fl:bend0"},
    {"sheet_loft", brought_in(sheet_piece_by_place("sl", SheetPiece::loft, 0)) + unnamed_face(2), "sl:loft0/f2"},
    {"sheet_face_side", side(sheet_piece_by_place("f1", SheetPiece::face, 0), loop_segment("", 0, 2)),
     "f1:face0:side:l0s2"},
    {"sheet", std::string(kSheet), "sheet"},
    {"cap_of_a_region", end("e2", region_of_curves({"ca", "cb"})), "e2:end:r{ca,cb}"},
    {"start_of_a_region_by_place", start("e2", region(1)), "e2:start:r1"},
    {"mirror_copy", side("e2", curve("a")) + mirror_mark("m1"), "e2:side:ca*m1"},
    {"grid_cell_first_row", grid_cell(4, 0), "4.0"},
    {"grid_cell", grid_cell(0, 3), "0.3"},
    {"sheet_face_of_one_region", sheet_piece("f1", SheetPiece::face), "f1:face"},
    {"sheet_face_of_a_region", sheet_piece("f1", SheetPiece::face, region_of_curves({"ca"})), "f1:face(r{ca})"},
    {"flange_leg", start(sheet_piece("fl", SheetPiece::leg)), "fl:leg:start"},
    {"contour_bend", sheet_piece("cf", SheetPiece::bend, curve("b")), "cf:bend(cb)"},
    {"contour_strip", sheet_piece("cf", SheetPiece::strip, curve("a")), "cf:strip(ca)"},
    {"sheet_loft_face", brought_in(sheet_piece("sl", SheetPiece::loft)) + unnamed_face(2), "sl:loft/f2"},
    {"between", between({"e1:side:ctop", "e1:end"}), "<e1:end|e1:side:ctop>"},
    {"between_a_face_twice", between({"b", "a", "b"}), "<a|b>"},
};

class NameGrammar : public ::testing::TestWithParam<Role> {};

// A row that fails means stored names would no longer equal the ones built now. Add a row for a
// new role and leave the texts of the existing rows as they are.
TEST_P(NameGrammar, BuildsTheTextDocumentsStore) { EXPECT_EQ(GetParam().made, GetParam().text); }

// GoogleTest takes the role as the test's name, so within this table it must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Roles, NameGrammar, ::testing::ValuesIn(kRoles),
                         [](const auto& info) { return std::string(info.param.role); });

// One row gives a name and what reading it must yield. Most names come from the name functions, so
// a change in their text reaches the reader's tests as well. Forms such as p1:side:wall0@1 or
// e1:end[e2:side:r2] are written out as text.
struct Reading {
  const char* role;
  std::string name;
  // One ordinal part makes the whole name ordinal: an edge between e1:end, an identity, and
  // h1/wall(1), a place in a list, is an ordinal. With the hole's id in place of the number, as in
  // h1/wall(id=k2), the same edge is an identity.
  NameKind kind;
  // The name without its labels but with the punctuation around them: e1:side:r0l1s3 becomes
  // e1:side:rls, e1:side:ctop[30,40] becomes e1:side:ctop[], and e1:side:ctop@2 becomes
  // e1:side:ctop@. Curve ids and feature ids stay, so ctop and cbot are of different families. The
  // end in @end stays as well, since it is a word and not a number.
  std::string family;
};
void PrintTo(const Reading& r, std::ostream* os) { *os << r.role; }

// What each role's label is: an identity a pick may follow anywhere, or a place in a list that only confirms the
// element under the pick's point. Members of one family read the same with their labels taken out.
const Reading kReadings[] = {
    {"cap", end("e1"), NameKind::identity, "e1:end"},
    {"whole_curve_side", side("e1", curve("top")), NameKind::identity, "e1:side:ctop"},
    {"older_curve_piece", side("e1", curve("top", 2)), NameKind::ordinal, "e1:side:ctop@"},
    {"region", profile("e1", region(3)), NameKind::ordinal, "e1:profile:r"},
    {"loop_segment", side("e1", loop_segment(region(0), 1, 3)), NameKind::ordinal, "e1:side:rls"},
    {"sheet_loop_segment", side(sheet_piece_by_place("f1", SheetPiece::face, 0), loop_segment("", 0, 2)),
     NameKind::ordinal, "f1:face:side:rls"},
    {"rib_piece", side("rb", wire_edge(WireEdge::rib_piece, 2)), NameKind::ordinal, "rb:side:s"},
    {"pipe_wall", side("p1", pipe_section(false), path_curve(curve("up"))), NameKind::identity, "p1:side:wall@"},
    {"older_pipe_wall", "p1:side:wall0@1", NameKind::ordinal, "p1:side:wall@"},
    {"piece_of_a_split_face", "e1:end[e2:side:r2]", NameKind::identity, "e1:end[]"},
    {"piece_of_a_round", "<e1:side:cc1|e2:end>[e2:side:r0|e2:side:r2]", NameKind::identity, "<e1:side:cc1|e2:end>[]"},
    {"path_piece", side("sw", curve("a"), path_piece(2)), NameKind::ordinal, "sw:side:ca@"},
    {"last_helix_piece", side("c1", curve("a"), kLastPathPiece), NameKind::identity, "c1:side:ca@end"},
    {"hole_wall_by_place", primitive_wall("h1", hole_part(HolePart::wall, 1)), NameKind::ordinal, "h1/wall()"},
    {"hole_tip_by_place", primitive_wall("h1", hole_part(HolePart::tip, 12)), NameKind::ordinal, "h1/tip()"},
    {"fillet_round", made_from("f1", Made::round, "<e1:end|e1:side:ctop>"), NameKind::identity,
     "f1/round(<e1:end|e1:side:ctop>)"},
    {"thickened_wall", made_from("t1", Made::wall, "<e1:end|e1:side:r0l0s0>"), NameKind::ordinal,
     "t1/wall(<e1:end|e1:side:rls>)"},
    {"grid_copy", end("e1") + copy_mark("p1", grid_label(2, 1)), NameKind::identity, "e1:end*p1#"},
    {"grid_copy_first_row", end("e1") + copy_mark("p1", grid_label(2, 0)), NameKind::ordinal, "e1:end*p1#"},
    {"circular_copy", end("e1") + copy_mark("p1", copy_label(3)), NameKind::ordinal, "e1:end*p1#"},
    {"brought_in_own_name", brought_in("d1") + side("e1", curve("a")), NameKind::identity, "d1/e1:side:ca"},
    {"brought_in_unnamed", brought_in("im") + unnamed_face(5), NameKind::ordinal, "im/f"},
    {"mesh_triangle", mesh_triangle("ms", 11), NameKind::ordinal, "ms:tri"},
    {"form_patch", form_patch("fm", 4), NameKind::ordinal, "fm:patch"},
    {"sheet_leg", start(sheet_piece_by_place("fl", SheetPiece::leg, 1)), NameKind::ordinal, "fl:leg:start"},
    {"edge_of_identities", between({end("e1"), side("e1", curve("top"))}), NameKind::identity, "<e1:end|e1:side:ctop>"},
    {"edge_of_a_hole_by_place", between({end("e1"), primitive_wall("h1", hole_part(HolePart::wall, 1))}),
     NameKind::ordinal, "<e1:end|h1/wall()>"},
    {"curve_piece", side("e1", curve_piece("top", 30, 40)), NameKind::identity, "e1:side:ctop[]"},
    {"region_by_curves", profile("e1", region_of_curves({"ca", "cb"})), NameKind::identity, "e1:profile:r{}"},
    {"loop_segment_of_a_region_by_curves", side("e1", loop_segment(region_of_curves({"ca"}), 1, 3)), NameKind::ordinal,
     "e1:side:r{}rls"},
    {"hole_wall_by_id", between({end("e1"), primitive_wall("h1", hole_part(HolePart::wall, "k2"))}), NameKind::identity,
     "<e1:end|h1/wall()>"},
    {"sketch_pattern_copy", between({end("e1"), side("e2", curve("k")) + copy_mark("p1", point_label("pt2"))}),
     NameKind::identity, "<e1:end|e2:side:ck*p1#>"},
    {"circular_copy_by_angle", end("e1") + copy_mark("p1", angle_label(180)), NameKind::identity, "e1:end*p1#"},
    {"path_piece_by_curve", side("sw", curve("a"), path_curve(curve("up"))), NameKind::identity, "sw:side:ca@"},
    {"rib_piece_by_curve", side("rb", "s" + path_curve(curve("g2"))), NameKind::identity, "rb:side:s@"},
    {"edge_of_path_pieces", between({side("sw", curve("a"), path_curve(curve("up"))), end("sw")}), NameKind::identity,
     "<sw:end|sw:side:ca@>"},
    {"file_face", brought_in("im") + file_face("Top"), NameKind::identity, "im/'Top'"},
    {"cap_of_a_region", end("e2", region_of_curves({"ca", "cb"})), NameKind::identity, "e2:end:r{}"},
    {"cap_of_a_region_by_place", end("e2", region(1)), NameKind::ordinal, "e2:end:r"},
    {"mirror_copy", end("e1") + mirror_mark("m1"), NameKind::identity, "e1:end*m1#"},
    {"grid_cell_first_row", end("e1") + copy_mark("p1", grid_cell(2, 0)), NameKind::identity, "e1:end*p1#"},
    {"sheet_face_of_one_region", start(sheet_piece("f1", SheetPiece::face)), NameKind::identity, "f1:face:start"},
    {"sheet_face_of_a_region_by_place", start(sheet_piece("f1", SheetPiece::face, region(2))), NameKind::ordinal,
     "f1:face:start"},
    {"sheet_face_side_on_no_curve", side(sheet_piece("f1", SheetPiece::face), loop_segment("", 0, 2)),
     NameKind::ordinal, "f1:face:side:rls"},
    {"flange_leg_side", side(sheet_piece("fl", SheetPiece::leg), loop_segment("", 0, 2)), NameKind::identity,
     "fl:leg:side:rls"},
    {"contour_leg_side", side(sheet_piece("cf", SheetPiece::leg, curve("b")), loop_segment("", 0, 1)),
     NameKind::identity, "cf:leg:side:rls"},
    {"leg_hole_side", side(sheet_piece("fl", SheetPiece::leg), loop_segment("", 1, 0)), NameKind::ordinal,
     "fl:leg:side:rls"},
    {"sheet_loft_face_by_place", brought_in(sheet_piece("sl", SheetPiece::loft)) + unnamed_face(2), NameKind::identity,
     "sl:loft/f"},
    {"older_sheet_loft_face_by_place", brought_in(sheet_piece_by_place("sl", SheetPiece::loft, 0)) + unnamed_face(2),
     NameKind::ordinal, "sl:loft/f"},
    {"sheet_cut_side", side(sheet_piece("f1", SheetPiece::face), made_from("c1", Made::from, curve("r"))),
     NameKind::identity, "f1:face:side:c1/from(cr)"},
    // Feature ids that look like roles are no labels.
    {"feature_ids", between({end("s1"), start("f2"), end("r1")}), NameKind::identity, "<f2:start|r1:end|s1:end>"},
};

class NameReadings : public ::testing::TestWithParam<Reading> {};

// The same label can read differently by what stands around it. The outer loop's segment l0s2 is
// an identity on a flange's leg but an ordinal on a sheet face, and l1s0, in a later loop of the
// leg, is an ordinal again. Face f2 of sl:loft is an identity, but of sl:loft0 an ordinal. A copy
// marked #2.1 or #2.0 is an identity, while a lone #2 is an ordinal, because a first-row grid
// label and a plain copy number are spelled alike.
TEST_P(NameReadings, TellIdentitiesFromOrdinals) {
  const Reading& r = GetParam();
  // What stands in the brackets of a split face does not count: e1:end[e2:side:r2] is an identity
  // although r2 alone would be a place in a list.
  const NameReading got = read_name(r.name);
  // Kind and family are checked apart, since names of one family can differ in kind: e1:end*p1#2.1
  // and e1:end*p1#2 both read as e1:end*p1#, the first an identity and the second an ordinal.
  EXPECT_EQ(got.kind, r.kind) << r.name;
  EXPECT_EQ(got.family, r.family) << r.name;
}

// The prefix makes this suite Roles/NameReadings, so the plain test of NameReadings further down
// forms a suite of its own and the two fixtures do not clash.
INSTANTIATE_TEST_SUITE_P(Roles, NameReadings, ::testing::ValuesIn(kReadings),
                         [](const auto& info) { return std::string(info.param.role); });

// One row asks whether a name kept in a document may be taken for the name an element carries now,
// under one way of confirming. Rows come in near pairs, one accepted and one refused, so that
// loosening a rule for the first shows up in the second.
struct Confirmation {
  const char* what;
  // The two are not interchangeable: stored is the document's name, often in an older spelling,
  // and here is the name of the element under the pick's point.
  std::string stored, here;
  bool taken;
  // Rows that give no way of confirming are tested with places, where only positions in lists may
  // differ. That is why cback[50,60] against cback[52,60] is refused by default and accepted only
  // in the row that asks for reshaped.
  Confirm how = Confirm::places;
};
void PrintTo(const Confirmation& c, std::ostream* os) { *os << c.what; }

// An ordinal name confirms the element under its point only when that element's name is the stored one in every
// part but the places in lists: the curve, the side, the role, the feature, the region and the copy must be the
// same. An identity nothing carries any more confirms likewise, but for which piece of its curve it is.
const Confirmation kConfirmations[] = {
    {"same_copy_of_a_hole_by_place", "<e1:end|h1/wall(1)>", "<e1:end|h1/wall(0)>", true},
    {"hole_by_place_now_with_an_id", "<e1:end|h1/wall(1)>", "<e1:end|h1/wall(id=k3)>", true},
    {"another_curve_of_a_copy", "<e2:end*m1#1|e2:side:cbd*m1#1>", "<e2:end*m1|e2:side:cbb*m1>", false},
    {"an_older_mirror_copy", "<e2:end*m1#1|e2:side:cbd*m1#1>", "<e2:end*m1|e2:side:cbd*m1>", true},
    {"an_older_first_row_copy", "<e1:end|e2:side:ck*p1#2>", "<e1:end|e2:side:ck*p1#2.0>", true},
    {"another_column_of_the_first_row", "<e1:end|e2:side:ck*p1#2>", "<e1:end|e2:side:ck*p1#4.0>", false},
    {"a_second_row_copy_is_no_first_row_one", "<e1:end|e2:side:ck*p1#2>", "<e1:end|e2:side:ck*p1#2.1>", false},
    {"an_older_circular_copy", "<e1:end|e2:side:ck*p1#2>", "<e1:end|e2:side:ck*p1#a180>", true},
    {"another_pattern", "<e1:end|e2:side:ck*p1#2>", "<e1:end|e2:side:ck*p2#a180>", false},
    {"another_role_of_a_triangle", "ms:tri4", "ms:tri9", true},
    {"another_role", "fm:patch1", "ms:tri1", false},
    {"the_other_cap", "<e1:end|e1:side:r0l0s2>", "<e1:start|e1:side:r0l0s2>", false},
    {"faces_of_an_edge_in_another_order", "<fm:patch2|fm:patch1>", "<fm:patch7|fm:patch3>", true},
    {"a_piece_now_by_its_interval", "<e1:end|e1:side:ctop@1>", "<e1:end|e1:side:ctop[10,20]>", true},
    {"a_piece_of_another_curve", "<e1:end|e1:side:ctop@1>", "<e1:end|e1:side:cbot[10,20]>", false},
    {"a_region_now_by_its_curves", "e1:profile:r1", "e1:profile:r{ca,cb}", true},
    {"an_older_sheet_leg", "<fl:leg0:end|fl:leg0:side:l0s2>", "<fl:leg:end|fl:leg:side:l0s2>", true},
    {"another_side_of_the_leg", "<fl:leg0:end|fl:leg0:side:l0s2>", "<fl:leg:end|fl:leg:side:l0s3>", false},
    {"an_older_second_leg_is_no_flange_s_one", "fl:leg1:start", "fl:leg:start", false},
    {"a_contour_s_leg_by_its_line", "cf:leg2:start", "cf:leg(cb):start", true},
    {"a_rib_piece_now_by_its_curve", "<rb:side:s1|rb:start>", "<rb:side:s@cg2|rb:start>", true},
    // An older build gave every region's cap the feature's: the cap under the pick's point is the one it meant.
    {"an_older_cap_of_several_regions", "e2:end", "e2:end:r{ca,cb,cc,cd}", true, Confirm::reshaped},
    {"an_older_cap_is_no_other_cap_of_a_region", "e2:end", "e2:start:r{ca,cb,cc,cd}", false, Confirm::reshaped},
    // An older build named an engraving's floor its end.
    {"an_older_engraving_floor", "em:end", "em:floor", true, Confirm::reshaped},
    {"an_older_engraving_floor_edge", "<em:end|em:side:ca>", "<em:floor|em:side:ca>", true, Confirm::reshaped},
    {"a_floor_is_no_start", "em:start", "em:floor", false, Confirm::reshaped},
    {"an_older_engraving_floor_of_a_region", "em:end:r{ca,cb}", "em:floor:r{ca,cb}", true, Confirm::reshaped},
    {"an_older_engraving_wall_edge", "<em:end|em:side:ca>", "<em:floor|em:side:ca@pocket>", true, Confirm::reshaped},
    {"an_older_engraving_wall_by_place", "<em:side:r0l0s1|em:side:r0l0s2>",
     "<em:side:r0l0s1@pocket|em:side:r0l0s2@pocket>", true},
    {"a_pocket_wall_is_no_other_side", "em:side:ca", "em:side:cb@pocket", false, Confirm::reshaped},
    {"a_pocket_wall_is_no_cap", "em:end", "em:side:ca@pocket", false, Confirm::reshaped},
    // The pieces of a face a cut split, and a face whole again.
    {"a_piece_of_a_split_face", "e1:end", "e1:end[e2:side:r2]", true, Confirm::reshaped},
    {"a_split_face_whole_again", "e1:end[e2:side:r2]", "e1:end", true, Confirm::reshaped},
    {"a_piece_of_another_face", "e1:end", "e1:start[e2:side:r2]", false, Confirm::reshaped},
    {"an_edge_of_a_piece", "<e1:end|e1:side:ca>", "<e1:end[e2:side:r0]|e1:side:ca>", true, Confirm::reshaped},
    // A curve drawn anew in its place, with a new id: the same feature and role, any curve.
    {"a_curve_drawn_anew", "<e1:end|e1:side:ca>", "<e1:end|e1:side:cn0>", true, Confirm::redrawn},
    {"a_curve_drawn_anew_is_no_reshape", "<e1:end|e1:side:ca>", "<e1:end|e1:side:cn0>", false, Confirm::reshaped},
    {"a_curve_drawn_anew_keeps_its_role", "<e1:end|e1:side:ca>", "<e1:start|e1:side:cn0>", false, Confirm::redrawn},
    {"a_curve_drawn_anew_keeps_its_feature", "e1:side:ca", "e2:side:cn0", false, Confirm::redrawn},
    {"a_region_drawn_anew", "e1:end:r{ca,cb,cc}", "e1:end:r{cn0,cn1,cn2}", true, Confirm::redrawn},
    {"a_piece_of_a_curve_drawn_anew", "e1:side:ctop[0,10]", "e1:side:cn2[0,12]", true, Confirm::redrawn},
    // An older pipe's wall by its place in the section and along the path: the wall of the same end.
    {"an_older_pipe_wall", "<pi:end|pi:side:wall0@1>", "<pi:end|pi:side:wall@ck2>", true, Confirm::older_form},
    {"an_older_pipe_wall_at_the_other_end", "<pi:end|pi:side:wall0@1>", "<pi:start|pi:side:wall@ck1>", false,
     Confirm::older_form},
    {"an_older_pipe_bore_is_no_wall", "<pi:end|pi:side:bore0@1>", "<pi:end|pi:side:wall@ck2>", false,
     Confirm::older_form},
    {"an_older_region_cap_of_an_edge_by_its_side", "<e2:end|e2:side:cqa>", "<e2:end:r{qa,qb,qc,qd}|e2:side:cqa>", true,
     Confirm::reshaped},
    {"an_older_region_cap_by_place", "<e2:end|e2:side:r1l0s0>", "<e2:end:r1|e2:side:r0l0s0>", true},
    {"an_older_region_cap_of_another_side", "<e2:end|e2:side:cqa>", "<e2:end:r{ra,rb,rc,rd}|e2:side:cra>", false,
     Confirm::reshaped},
    {"an_older_cap_is_no_other_cap", "<e2:end|e2:side:cqa>", "<e2:start:r{qa,qb,qc,qd}|e2:side:cqa>", false,
     Confirm::reshaped},
    {"a_piece_reshaped", "<e1:end|e1:side:cback[50,60]>", "<e1:end|e1:side:cback[52,60]>", true, Confirm::reshaped},
    {"a_whole_curve_now_in_pieces", "<e1:end|e1:side:crim>", "<e1:end|e1:side:crim[276,66]>", true, Confirm::reshaped},
    {"an_identity_is_no_place", "<e1:end|e1:side:cback[50,60]>", "<e1:end|e1:side:cback[52,60]>", false},
    {"a_copy_by_its_angle_stays_that_copy", "e2:side:ck*p1#a180", "e2:side:ck*p1#a120", false, Confirm::reshaped},
    {"another_feature", "<e2:side:cra|e2:start>", "<e1:end|e1:side:ca>", false, Confirm::reshaped},
    // A sheet loft's faces are made in one order from its rails: the edge of its offset is not the loft's own.
    {"the_other_face_of_a_sheet_loft", "<lo:loft/f0|lo:loft/f5>", "<lo:loft/f1|lo:loft/f5>", false},
    {"another_side_of_a_sheet_cut", "<f1:face:end|f1:face:side:c1/from(cr)>", "<f1:face:end|f1:face:side:c1/from(cl)>",
     false},
};

// The ways of confirming forgive different changes. With places, patch2 may have become patch7, or
// ctop@1 become ctop[10,20]. With reshaped, a curve's interval may have changed, a face may have
// been split or made whole, and a cap may have gained its region. With redrawn, the curve's id may
// differ too: ca against cn0 is taken there and refused as reshaped. With older_form, a pipe's
// wall0@1 may have become wall@ck2. In the rows of all four, a changed feature or role such as
// start for end is refused, save for an engraving's end, now its floor.
class WholeNames : public ::testing::TestWithParam<Confirmation> {};

// The forms no longer made that may still find their element by what else they say: a pipe's wall or bore by its
// place in the section's wire.
TEST(NameReadings, TellTheOlderFormsOfAName) {
  // A number straight after wall or bore marks the older form. The current form has none there and
  // names the path's curve after the @ instead, as in wall@ck2 below.
  EXPECT_TRUE(read_name("<pi:end|pi:side:wall0@1>").older_form);
  // The form is known by the number alone, without a path piece after it and outside an edge.
  EXPECT_TRUE(read_name("pi:side:bore0").older_form);
  EXPECT_FALSE(read_name("<pi:end|pi:side:wall@ck2>").older_form);
  // An ordinal name is not by itself an older form: tri4 is a place in a list, yet triangles are
  // still named that way.
  EXPECT_FALSE(read_name("ms:tri4").older_form) << "a triangle's place is all its name has";
  // The word wall is not enough to tell: the hole's wall follows a slash and keeps its number in
  // parentheses.
  EXPECT_FALSE(read_name("h1/wall(2)").older_form) << "a hole's wall is no pipe's";
}

// Copies show how narrow the default way is. The stored p1#2 may be the first row's p1#2.0 or the
// circular p1#a180, but not p1#4.0, another column, nor p1#2.1, another row. Legs are alike:
// fl:leg0 may now be fl:leg, but fl:leg1 may not, while cf:leg2 may be cf:leg(cb), which names its
// line. The order of an edge's faces does not matter, so <fm:patch2|fm:patch1> is matched by
// <fm:patch7|fm:patch3>.
TEST_P(WholeNames, ConfirmOnlyTheElementTheWholeNameDescribes) {
  const Confirmation& c = GetParam();
  // An older cap without its region is held to the rest of the edge. With reshaped,
  // <e2:end|e2:side:cqa> is taken for <e2:end:r{qa,qb,qc,qd}|e2:side:cqa>, where the side is the
  // same, but not for the edge whose region and side are those of cra.
  EXPECT_EQ(whole_name_matches(c.stored, c.here, c.how), c.taken) << c.stored << " at " << c.here;
}

// The name comes from what here, so two rows may not share one, even when they differ in their way
// of confirming.
INSTANTIATE_TEST_SUITE_P(Pairs, WholeNames, ::testing::ValuesIn(kConfirmations),
                         [](const auto& info) { return std::string(info.param.what); });

// Ids stand in names only where every one of the list is fit for it and no two are the same; else the list is
// labelled by place.
TEST(NameLabels, IdsStandInNamesOnlyWhenAllAreFitAndDifferent) {
  // Digits, underscores, hyphens and letters of either case are fit for an id.
  EXPECT_TRUE(labels_by_id({"k1", "k_2", "K-3"}));
  // An empty list holds no unfit id and no pair of equal ones, so it passes.
  EXPECT_TRUE(labels_by_id({}));
  EXPECT_FALSE(labels_by_id({"k1", "k1"})) << "two centres of one id";
  // One empty id turns down the whole list, although k1 is fit: a list is never labelled partly by
  // id and partly by place.
  EXPECT_FALSE(labels_by_id({"k1", ""}));
  EXPECT_FALSE(labels_by_id({"k)1"})) << "would end the label early";
  // The bar separates the faces in an edge's name, so an id holding one would read as the start of
  // another face.
  EXPECT_FALSE(labels_by_id({"k|1"}));
  // Length counts as well: 65 characters are too many even when each of them is fit.
  EXPECT_FALSE(labels_by_id({std::string(65, 'k')}));
}

}  // namespace
}  // namespace korvel
