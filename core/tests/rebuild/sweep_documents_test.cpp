// Documents with sweeps, pipes, coils, ribs, embosses, patches, stitches and threads, rebuilt whole; every
// solid they make is also written to STEP and read back valid by the import path.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc_case.h"
#include "step_round_trip.h"

namespace korvel {
namespace {

constexpr double pi = std::numbers::pi;

class SweepDocuments : public ::testing::TestWithParam<DocCase> {};

TEST_P(SweepDocuments, RebuildToExpectedBodiesThatSurviveASTEPRoundTrip) {
  check_document(GetParam(), step_round_trip);
}

// The part of a thread's cutting triangle inside the threaded surface, swept round its centroid.
double thread_groove(double r, double pitch, double turns) {
  const double h = 0.6134 * pitch;
  const double w = h * std::tan(pi / 6) + 0.02 * pitch;
  return w * h * h / (h + 0.05 * pitch) * 2 * pi * (r - h / 3) * turns;
}

const double shaft = pi * 25 * 20;
// A disc of radius 1 swept 2 pi 10 round a coil axis per turn.
const double coil_turn = 2 * pi * 10 * pi;
// A rod of radius 1 up 10 and along 10: the mitred corner keeps area times centre line; the rounded
// one keeps both legs whole (overlapping by a quarter of the two cylinders' common body) and adds a
// quarter ball outside.
const double mitred_elbow = 20 * pi;
const double rounded_elbow = 20 * pi - 4.0 / 3 + pi / 3;

INSTANTIATE_TEST_SUITE_P(
    Table, SweepDocuments,
    ::testing::Values(
        DocCase{"thread_modeled_shaft.json",
                {{"s1", ""}, {"e1", ""}, {"t1", ""}},
                {{"e1", shaft - thread_groove(5, 1, 10), false, -1, {{0, 20}}, 1, 2e-3}}},
        DocCase{"thread_refusals.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"t1", ""},
                 {"t2", "thread body missing"},
                 {"t3", "thread pitch must be positive"},
                 {"t4", "the thread could not be cut into the body"}},
                {{"e1", shaft, false, -1, {{0, 20}}, 1}}},
        DocCase{"sweep_solids_and_surface.json",
                {{"s1", ""}, {"s2", ""}, {"sw1", ""}, {"k1", ""}, {"sw2", ""}, {"s3", ""}, {"sw3", ""}},
                {{"sw1", mitred_elbow, false, -1, {{0, 11}}, 1},
                 {"sw2", mitred_elbow, false, -1, {{0, 11}}, 1},
                 // Only the profile line that the path does not name is swept: a 2 x 10 strip.
                 {"sw3", 0, true, 20}}},
        DocCase{"sweep_refusals.json",
                {{"s1", ""},
                 {"k1", ""},
                 {"s2", ""},
                 {"s3", ""},
                 {"sw1", "profile sketch not found"},
                 {"sw2", "path sketch not found"},
                 {"sw3", "3D sketch needs at least two points"},
                 {"sw4", "path has no curves"},
                 {"sw5", "path curves are not connected"},
                 {"sw6", "profile no longer exists in sketch"}},
                {}},
        DocCase{"pipe_rod_and_tube.json",
                {{"k1", ""},
                 {"p1", ""},
                 {"s1", ""},
                 {"p2", ""},
                 {"p3", "pipe wall is thicker than the radius"},
                 {"p4", "pipe diameter must be positive"},
                 {"p5", "path sketch not found"},
                 {"p6", ""}},
                // The bore of 0.1 is widened to 2 by the rod of the negative-thickness pipe that cuts it.
                {{"p1", rounded_elbow, false, -1, {{0, 11}}, 1}, {"p2", pi*(25 - 4) * 20, false, -1, {{0, 20}}, 1}}},
        DocCase{"coil_springs.json",
                {{"s1", ""},
                 {"c1", ""},
                 {"c2", ""},
                 {"c3", "pitch and revolutions must be positive"},
                 {"c4", "pitch and revolutions must be positive"},
                 {"c5", "axis line not found in sketch"},
                 {"c6", "axis must be a line"},
                 {"c7", "the coil's turns would run into each other: its pitch is smaller than the profile"},
                 {"c8", "sketch not found"},
                 {"c9", ""}},
                // Five turns up from the profile, joined to the two and a half that continue the same
                // helix down from it; then half a turn wound clockwise, which stays on the side of -y.
                {{"c1", 7.5 * coil_turn, false, -1, {{-13.5, 26}}, 1},
                 {"c9", 0.5 * coil_turn, false, -1, {{-1, 3.5}}, 1, 1e-4, {{-11, 0}}}}},
        DocCase{"rib_l_part.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"s2", ""},
                 {"e2", ""},
                 {"s3", ""},
                 {"k1", ""},
                 {"r1", "rib body missing"},
                 {"r2", "rib sketch not found"},
                 {"r3", ""}},
                {{"e1", 7500 + 375 * 2, false, -1, {{0, 40}}, 1}}},
        DocCase{"emboss_raise_and_engrave.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"s2", ""},
                 {"m1", ""},
                 {"m2", ""},
                 {"m3", "emboss depth must be positive"},
                 {"m4", "profile no longer exists in sketch"},
                 {"m5", "sketch not found"}},
                {{"e1", 1000 + 4 - 8, false, -1, {{0, 11}}, 1}}},
        DocCase{"patch_and_stitch_box.json",
                {{"s1", ""},
                 {"pa1", ""},
                 {"s2", ""},
                 {"pa2", ""},
                 {"sf", ""},
                 {"st0", "pick at least two surface bodies to stitch"},
                 {"st1", ""},
                 {"st2", "stitch body missing"},
                 {"s3", ""},
                 {"pa3", ""},
                 {"pa4", "profile no longer exists in sketch"},
                 {"pa5", "sketch not found"}},
                // The sewn box stands where the first of its pieces stood and keeps that key.
                {{"pa1", 1000, false, 600, {{0, 10}}, 1}, {"pa3", 0, true, 4 + 9}}},
        // Zero, negative, tiny and huge parameters of every kind: each ends in a plain text, or in a
        // body when the numbers still describe one.
        DocCase{
            "degenerate_parameters.json",
            {{"s1", ""},
             {"e1", ""},
             {"sc", ""},
             {"sp", ""},
             {"k1", ""},
             {"sw_long", ""},
             {"pipe_huge", "pipe failed (a bend is too tight for this diameter?)"},
             {"pipe_tiny", "pipe radius must be at least 0.001 mm"},
             {"pipe_neg", "pipe diameter must be positive"},
             // A helix a billion high for one turn sweeps its profile almost in its own plane: a ribbon a billion
             // millimetres long whose few hundred cubic millimetres are below what its faces' integral can tell.
             {"coil_huge_pitch", "coil failed - the result has no volume"},
             {"coil_tiny_pitch", "the coil's turns would run into each other: its pitch is smaller than the profile"},
             {"coil_many", "coil of more than 100 turns is too long to model"},
             {"coil_fraction", "coil sweep failed"},
             {"coil_neg", "pitch and revolutions must be positive"},
             {"sr", ""},
             {"rib_thick", "rib failed - extend the line so the rib can close against the part on one side"},
             {"rib_thin", "rib thickness must be at least 0.001 mm"},
             {"rib_neg", "rib thickness must be at least 0.001 mm"},
             {"th_huge_r", "the thread could not be cut into the body"},
             {"th_huge_len", "thread of more than 500 turns is too long to model"},
             {"th_huge_pitch", "thread radius is too small for this pitch"},
             {"th_zero_axis", "thread axis has no direction"},
             {"st", ""},
             {"em_huge", ""},
             {"em_neg", "emboss depth must be positive"}},
            // The engraving a billion deep goes through the block and nothing else.
            {{"e1", 1000 - 40, false, -1, {{0, 10}}, 1}, {"sw_long", pi * 1e6, false, -1, {{0, 1e6}}, 1}}}),
    [](const ::testing::TestParamInfo<DocCase>& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace korvel
