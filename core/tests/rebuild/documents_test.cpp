// Whole kernel documents rebuilt through the kernel layer: statuses, error texts, bodies, volumes and keys.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc_case.h"

namespace korvel {
namespace {

// A table of fixture documents runs through one parameterized test, and a row pairs a JSON file
// with the outcome its rebuild must give. The test body hands the row to check_document, which
// loads and rebuilds the file, then compares features and bodies with the row by position, so the
// order inside a row matters as much as its values. Expected volumes are closed formulas worked
// out independently of the kernel, which is why the small helpers for tapered solids come before
// the table. The rows share no state: a rebuild starts from its own document, and its handles must
// be gone when the check ends.
constexpr double pi = std::numbers::pi;

// The fixture class holds nothing of its own; it only ties the DocCase parameter type to the
// suite. When a row fails, the PrintTo overload for DocCase makes the test framework print the
// file name rather than the raw bytes of the struct.
class Documents : public ::testing::TestWithParam<DocCase> {};

// The one-argument overload passes a callback that does nothing, so the row alone decides the
// result. A fatal mismatch, such as a different number of features, returns from inside
// check_document and also skips its final handle count, so such a failure says nothing about
// leaks.
TEST_P(Documents, RebuildToExpectedStatusesAndBodies) { check_document(GetParam()); }

// A 10 × 10 square drawn into a prism of height h whose sides lean in by 5 degrees.
double frustum_5deg_of(double h) {
  // Both opposite sides move in by h * tan(5 deg), hence the factor 2. The volume is the frustum
  // rule h / 3 * (A + B + sqrt(A * B)), where the root of 100 * top * top is simply 10 * top. For
  // h = 2, top is about 9.650 and the volume about 193.08, against 200 for the straight prism. The
  // formula holds only while top is not negative, that is up to a height of about 57.
  const double top = 10 - 2 * h * std::tan(5 * pi / 180);
  return h / 3 * (100 + top * top + 10 * top);
}
// The height 2 value is shared by three rows. The symmetric one doubles it, for two frustums that
// meet at the sketch plane and span z from -2 to 2; the two-sided one adds a frustum of height 1
// below, about 193.08 + 98.26 = 291.34.
const double frustum_5deg = frustum_5deg_of(2);

// A w x h plate 5 high whose sides lean in by 3 degrees, less round holes of radius r that widen by as much.
double plate_3deg_less_holes(double w, double h, int holes, double r) {
  // Here h is the second side of the plate, not its height, which is fixed at 5. s is how far a
  // wall has moved at the far end, about 0.262. The bracket is the mean of (w - 2t)(h - 2t) for t
  // from 0 to s, and each hole is a cone frustum from r to R. For 20 x 10 with one hole of radius
  // 2 this gives about 961.15 - 71.42 = 889.73. It assumes that holes neither meet each other nor
  // reach the outer walls.
  const double s = 5 * std::tan(3 * pi / 180), R = r + s;
  return 5 * (w * h - (w + h) * s + 4.0 / 3 * s * s) - holes * pi * 5 / 3 * (r * r + r * R + R * R);
}
const std::string kWallsMeet = " does not fit this profile over that distance (the side walls meet before the far end)";

// Body values are positional: key, volume, surface flag, area, then the z range. An area of -1
// skips that check so a row can still give z, as in two_sided.json with 1400 and z from -4 to 10.
// The volume tolerance is relative but never below 1e-4 absolute: 1000 may be off by 0.1, a
// surface's 0 by 0.0001. Suppressed features still need a status entry with an empty error, as
// all_suppressed.json shows. No row sets a solid count, so the count and validity checks do not
// run in this suite. A feature id used twice yields a second key with "#2".
INSTANTIATE_TEST_SUITE_P(
    Table, Documents,
    ::testing::Values(
        DocCase{"empty.json", {}, {}},
        DocCase{"box.json", {{"s1", ""}, {"e1", ""}}, {{"e1", 1000, false, 600, {{0, 10}}}}},
        DocCase{"suppressed_sketch.json", {{"s1", ""}, {"e1", "sketch not found"}}, {}},
        DocCase{"suppressed_between_keeps_keys.json",
                {{"s1", ""}, {"e1", ""}, {"e2", ""}, {"e3", ""}},
                {{"e1", 1000}, {"e3", 500}}},
        DocCase{"all_suppressed.json", {{"s1", ""}, {"e1", ""}}, {}},
        DocCase{"symmetric.json", {{"s1", ""}, {"e1", ""}}, {{"e1", 1000, false, -1, {{-5, 5}}}}},
        DocCase{"two_sided.json", {{"s1", ""}, {"e1", ""}}, {{"e1", 1400, false, -1, {{-4, 10}}}}},
        DocCase{"direction_spelled_other.json", {{"s1", ""}, {"e1", ""}}, {{"e1", 1000, false, -1, {{0, 10}}}}},
        DocCase{"reverse.json", {{"s1", ""}, {"e1", ""}}, {{"e1", 1000, false, -1, {{-10, 0}}}}},
        DocCase{"cut_flips_into_material.json",
                {{"s1", ""}, {"e1", ""}, {"s2", ""}, {"h1", ""}},
                {{"e1", 1000 - pi * 4 * 5, false, -1, {{0, 10}}}}},
        DocCase{"cut_two_sided_never_flips.json",
                {{"s1", ""}, {"e1", ""}, {"s2", ""}, {"h1", ""}},
                {{"e1", 1000 - pi * 4 * 0.5}}},
        DocCase{"cut_through.json", {{"s1", ""}, {"e1", ""}, {"s2", ""}, {"h1", ""}}, {{"e1", 1000 - pi * 4 * 10}}},
        DocCase{"cut_in_empty_part.json", {{"s2", ""}, {"h1", "nothing to cut - create a body first"}}, {}},
        DocCase{"through_in_empty_part.json", {{"s1", ""}, {"e1", ""}}, {{"e1", 120000, false, -1, {{0, 1200}}}}},
        DocCase{"region_with_hole.json", {{"s1", ""}, {"e1", ""}}, {{"e1", 1000 - pi * 4 * 10}}},
        DocCase{"region_index_out_of_range.json", {{"s1", ""}, {"e1", "profile no longer exists in sketch"}}, {}},
        DocCase{"sketch_without_regions.json", {{"s1", ""}, {"e1", "sketch has no closed profiles"}}, {}},
        DocCase{"regions_twice.json", {{"s1", ""}, {"e1", ""}}, {{"e1", 1000}}},
        DocCase{"broken_loop.json", {{"s1", ""}, {"e1", "profile loop is not closed"}}, {}},
        DocCase{"two_boxes_then_join_bridge.json",
                {{"s1", ""}, {"e1", ""}, {"s2", ""}, {"e2", ""}, {"s3", ""}, {"j1", ""}},
                {{"e1", 3000}}},
        DocCase{"join_apart_adds_body.json",
                {{"s1", ""}, {"e1", ""}, {"s2", ""}, {"j1", ""}},
                {{"e1", 1000}, {"j1", 1000}}},
        DocCase{"join_into_named_body.json",
                {{"s1", ""}, {"e1", ""}, {"s2", ""}, {"e2", ""}, {"s3", ""}, {"j1", ""}},
                {{"e1", 1000}, {"e2", 1500}}},
        DocCase{"intersect_last_body.json",
                {{"s1", ""}, {"e1", ""}, {"s2", ""}, {"e2", ""}, {"s3", ""}, {"i1", ""}},
                {{"e1", 1000}, {"e2", 500}}},
        DocCase{"cut_reaches_every_body.json",
                {{"s1", ""}, {"e1", ""}, {"s2", ""}, {"e2", ""}, {"s3", ""}, {"c1", ""}},
                {{"e1", 500}, {"e2", 500}}},
        DocCase{"tapered.json", {{"s1", ""}, {"e1", ""}}, {{"e1", frustum_5deg, false, -1, {{0, 2}}}}},
        DocCase{"symmetric_tapered.json", {{"s1", ""}, {"e1", ""}}, {{"e1", 2 * frustum_5deg, false, -1, {{-2, 2}}}}},
        DocCase{"two_sided_tapered.json",
                {{"s1", ""}, {"e1", ""}},
                {{"e1", frustum_5deg + frustum_5deg_of(1), false, -1, {{-1, 2}}}}},
        DocCase{"through_two_sided_ignores_distances_and_taper.json",
                {{"s1", ""}, {"e1", ""}},
                {{"e1", 240000, false, -1, {{-1200, 1200}}}}},
        DocCase{"cut_misses_both_ways.json",
                {{"s1", ""}, {"e1", ""}, {"s2", ""}, {"h1", ""}},
                {{"e1", 1000, false, -1, {{0, 10}}}}},
        DocCase{"intersect_in_empty_part.json", {{"s1", ""}, {"i1", "nothing to cut - create a body first"}}, {}},
        DocCase{"surface_symmetric.json", {{"s1", ""}, {"sf", ""}}, {{"sf", 0, true, 60, {{-3, 3}}}}},
        DocCase{"surface_two_sided_ignores_taper.json", {{"s1", ""}, {"sf", ""}}, {{"sf", 0, true, 80, {{-2, 6}}}}},
        DocCase{"taper_does_not_fit.json",
                {{"s1", ""}, {"e1", "taper -92.5\u00b0 does not fit this profile over that distance (*"}},
                {}},
        // Narrowing a 10 mm square by 100 * tan(5 deg) = 8.7 mm per side closes it before the far end.
        DocCase{"taper_closes_the_profile.json",
                {{"s1", ""}, {"e1", "taper 5\u00b0 does not fit this profile over that distance (*"}},
                {}},
        DocCase{"surface_line_extrusion.json",
                {{"s1", ""}, {"s0", ""}, {"e0", ""}, {"sf", ""}},
                {{"e0", 300}, {"sf", 0, true, 50}}},
        DocCase{"surface_two_disjoint_lines.json", {{"s1", ""}, {"sf", ""}}, {{"sf", 0, true, 100}}},
        DocCase{"surface_open_polyline_picked_out_of_order.json", {{"s1", ""}, {"sf", ""}}, {{"sf", 0, true, 150}}},
        DocCase{"surface_construction_only_uses_regions.json", {{"s1", ""}, {"sf", ""}}, {{"sf", 0, true, 200}}},
        DocCase{"surface_regions_without_any.json",
                {{"s1", ""}, {"sf", "pick sketch curves - surfaces can use open curves"}},
                {}},
        DocCase{"sketch_id_repeated_later_wins.json", {{"s1", ""}, {"s1", ""}, {"e1", ""}}, {{"e1", 250}}},
        DocCase{"sketch_plane_not_unit.json", {{"s1", ""}, {"e1", ""}}, {{"e1", 1000, false, 600, {{0, 10}}}}},
        DocCase{"repeated_feature_id.json", {{"s1", ""}, {"e1", ""}, {"e1", ""}}, {{"e1", 2000}, {"e1#2", 1000}}},
        DocCase{"failed_feature_goes_on.json",
                {{"s1", ""}, {"e1", ""}, {"f1", "fillet failed (radius too large?)"}, {"s2", ""}, {"e2", ""}},
                {{"e1", 1000}, {"e2", 1000}}},
        DocCase{"revolve_full.json", {{"s1", ""}, {"r1", ""}}, {{"r1", pi * 75 * 20, false, -1, {{-10, 10}}}}},
        DocCase{
            "revolve_quarter_reverse.json", {{"s1", ""}, {"r1", ""}}, {{"r1", pi * 75 * 20 / 4, false, -1, {{0, 10}}}}},
        DocCase{"revolve_axis_is_circle.json", {{"s1", ""}, {"r1", "axis must be a line"}}, {}},
        DocCase{"revolve_axis_missing.json", {{"s1", ""}, {"r1", "axis line not found in sketch"}}, {}},
        DocCase{"revolve_surface_ignores_axis_curve.json", {{"s1", ""}, {"r1", ""}}, {{"r1", 0, true, pi * 75}}},
        DocCase{"loft_square_to_square.json", {{"a", ""}, {"b", ""}, {"l1", ""}}, {{"l1", 1750.0 / 3}}},
        DocCase{"loft_ruled_four_sections.json",
                {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"l1", ""}},
                {{"l1", 3000, false, 1400, {{0, 30}}}}},
        DocCase{"loft_one_section.json", {{"l1", "loft needs at least two profiles"}}, {}},
        // A section drawn as a line out and the same line back crashed OpenCASCADE's vertex matching.
        DocCase{"loft_section_runs_back.json", {{"s1", ""}, {"l1", "loft section 1 runs back along itself"}}, {}},
        DocCase{"loft_missing_sketch.json", {{"a", ""}, {"l1", "loft sketch not found"}}, {}},
        DocCase{"loft_section_with_hole_uses_outer_boundary.json",
                {{"a", ""}, {"b", ""}, {"l1", ""}},
                {{"l1", 1000, false, 600, {{0, 10}}}}},
        DocCase{"loft_surface.json", {{"a", ""}, {"b", ""}, {"l1", ""}}, {{"l1", 0, true, 400}}},
        DocCase{
            "loft_last_section_repeated.json", {{"a", ""}, {"b", ""}, {"l1", "loft sections 2 and 3 coincide"}}, {}},
        DocCase{"loft_surface_last_section_repeated.json",
                {{"a", ""}, {"b", ""}, {"l1", "loft sections 2 and 3 coincide"}},
                {}},
        DocCase{"loft_third_sketch_on_the_second.json",
                {{"a", ""}, {"b", ""}, {"c", ""}, {"l1", "loft sections 2 and 3 coincide"}},
                {}},
        DocCase{"loft_sections_in_one_plane.json",
                {{"a", ""}, {"b", ""}, {"c", ""}, {"l1", "loft sections 2 and 3 lie in the same plane"}},
                {}},
        DocCase{"taper_of_a_circle_below_the_tolerance.json",
                {{"s1", ""}, {"e1", "profile loop is smaller than the modelling tolerance (0.0001 mm)"}},
                {}},
        DocCase{"taper_keeps_the_hole.json",
                {{"s1", ""}, {"e1", ""}},
                {{"e1", plate_3deg_less_holes(20, 10, 1, 2), false, -1, {{0, 5}}}}},
        DocCase{
            "negative_taper_keeps_the_hole.json",
            {{"s1", ""}, {"e1", ""}},
            {{"e1",
              5 * (200 + 30 * 5 * std::tan(3 * pi / 180) + 4.0 / 3 * std::pow(5 * std::tan(3 * pi / 180), 2)) -
                  pi * 5 / 3 * (4 + 2 * (2 - 5 * std::tan(3 * pi / 180)) + std::pow(2 - 5 * std::tan(3 * pi / 180), 2)),
              false,
              -1,
              {{0, 5}}}}},
        DocCase{"taper_keeps_two_holes.json",
                {{"s1", ""}, {"e1", ""}},
                {{"e1", plate_3deg_less_holes(40, 20, 2, 3), false, -1, {{0, 5}}}}},
        DocCase{"taper_closes_a_square_half_way.json", {{"s1", ""}, {"e1", "taper 45\u00b0" + kWallsMeet}}, {}},
        DocCase{"taper_closes_a_disc.json", {{"s1", ""}, {"e1", "taper 10\u00b0" + kWallsMeet}}, {}},
        DocCase{"negative_taper_closes_the_hole.json", {{"s1", ""}, {"e1", "taper -15\u00b0" + kWallsMeet}}, {}},
        DocCase{"two_sided_with_second_distance_zero.json", {{"s1", ""}, {"e1", "extrusion distance is 0"}}, {}},
        DocCase{"work_features_and_3d_sketch.json",
                {{"s1", ""}, {"e1", ""}, {"w1", ""}, {"w2", ""}, {"w3", ""}, {"u1", ""}, {"k1", ""}},
                {{"e1", 1000}}}),
    [](const ::testing::TestParamInfo<DocCase>& info) {
      // Test names may hold only letters, digits and underscores, so the text from the first dot
      // on is dropped: "box.json" becomes "box". The names must also be unique within the suite,
      // so a file can have just one row here, and a new fixture's name needs to avoid hyphens
      // before the dot.
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace korvel
