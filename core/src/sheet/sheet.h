// The sheet-metal state of one rebuild (face, bend and lofted pieces, grouped by index) and the builders
// that add to it and turn it into the sheet body and the flat pattern.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "kernel/naming/names.h"
#include "model/records.h"
#include "occt/segment.h"
#include "occt/shape_handle.h"

namespace korvel {

// A flat piece of sheet: its outline and holes lie in the plane of its frame, on one face of the sheet,
// with the material on the −normal side.
struct FacePiece {
  std::vector<Vec2> outline;            // closed polygon, the closing edge implicit
  std::vector<std::vector<Seg>> holes;  // inner loops in the piece's plane
  Vec3 origin{}, x_dir{}, y_dir{}, normal{};
  // Where the piece lies in the flat layout: p ↦ flat_origin + p.x·flat_x + p.y·flat_y.
  Vec2 flat_origin{0, 0}, flat_x{1, 0}, flat_y{0, 1};
  unsigned index = 0;
  std::string name;  // the feature that added it and its role there ("f1:face", "fl:leg", "cf:leg(cb)")
  // The names of its sides, as its profile lists them: the outline's edges, then the segments of the holes it was
  // drawn with; a side without one (an empty name, or past the list: a hole cut later) goes by its place.
  std::vector<std::string> sides;
};

// One bend as the flat pattern draws it.
struct BendRecord {
  std::array<Vec2, 4> corners{};  // the bend zone: F0, F1, F1 + BA·M, F0 + BA·M
  std::array<Vec2, 2> centre{};   // the bend line, halfway across the zone
  double angle = 0;               // degrees
  double radius = 0;              // inner radius
  unsigned index = 0;
  bool up = true;
  std::string name;  // the piece's name, as its faces in the sheet body carry it
};

struct BendPiece {
  unsigned index = 0;
  ShapeHandle solid;
};

struct LoftPiece {
  unsigned index = 0;
  ShapeHandle solid;
  std::vector<Vec2> flat;  // the developed outline
};

// Pieces sharing an index form one group: one connected part of the sheet, one solid of the sheet body
// and one part of the flat pattern. The first piece fixes the sheet's thickness (and, for a face
// piece, its bend radius and k-factor); later features keep them.
struct SheetState {
  std::vector<FacePiece> faces;
  std::vector<BendRecord> bends;
  std::vector<BendPiece> bend_pieces;
  std::vector<LoftPiece> lofts;
  double thickness = 0;
  double bend_radius = 0;
  double k_factor = 0;
  unsigned next_index = 0;
  // The feature adding pieces now: the faces of the sheet body are named after the piece they belong to, whichever
  // feature rebuilt the body last.
  std::string feature;

  bool has_sheet() const { return !faces.empty() || !lofts.empty(); }
  // The name of a piece the running feature adds, in that role, standing on `on` where it adds several.
  std::string piece_name(name_of::SheetPiece role, std::string_view on = {}) const {
    return name_of::sheet_piece(feature, role, on);
  }
};

// What a feature found in the state, so that a feature that fails takes back every piece it added.
struct SheetMark {
  size_t faces = 0, bends = 0, bend_pieces = 0, lofts = 0;
  std::vector<size_t> holes;  // per face piece
  std::vector<size_t> sides;  // per face piece: how many side names it had
  double thickness = 0, bend_radius = 0, k_factor = 0;
  unsigned next_index = 0;
};
SheetMark mark_sheet(const SheetState& sheet);
// Drops (and releases) everything added since the mark, and restores the sheet's values.
void roll_back_sheet(SheetState& sheet, const SheetMark& mark);

// The polygon of one closed loop: lines give their start, arcs 12 points, circles 48, Bezier chains 12
// per span, splines their fit points, ellipses their centre; each segment without its end point.
std::vector<Vec2> profile_to_sheet_input(const std::vector<Seg>& loop);

// The polygon as a closed loop of line segments, the last point joined to the first.
std::vector<Seg> outline_segments(const std::vector<Vec2>& outline);

// A cubic Bezier chain sampled with `steps` per span, the first pole included.
std::vector<Vec2> bezier_chain_points(const std::vector<Vec2>& poles, int steps);

// Adds a face piece (a group of its own) on the plane; reversed, the material lies on the other side
// and the outline keeps its place in space. Returns the new piece's position in `faces`. It is named `name`, by
// default the running feature's one face piece.
size_t add_sheet_face_piece(SheetState& sheet, const PlaneDef& plane, std::vector<Vec2> outline, double thickness,
                            double bend_radius, double k_factor, bool reverse, std::string name = {});

// Adds a lofted piece (a group of its own) with its developed outline; owns the solid from then on.
void push_sheet_piece(SheetState& sheet, ShapeHandle solid, std::vector<Vec2> flat, double thickness);

// The sheet body: one solid per group, a compound when there are several.
Result<ShapeHandle> build_sheet_body(const SheetState& sheet);

// Bends a leg of length `length` off edge `edge` of face piece `face`: on its frame face (side true)
// or the opposite one, by `angle` degrees around the inner radius `radius`. The leg and the bend are named after
// the running feature and `on`, what they stand on where the feature bends several (empty for its one flange).
Result<void> build_flange(SheetState& sheet, size_t face, size_t edge, bool side, double angle, double length,
                          double radius, std::string_view on = {});

// build_flange on the outline edge of any face piece, on either face of the sheet, nearest to `p`.
Result<void> find_flange_edge(SheetState& sheet, const Vec3& p, double angle, double length, double radius);

// Records the cut loops as holes of every face piece whose face the cut plane lies on.
Result<void> build_sheet_cut(SheetState& sheet, const PlaneDef& plane, const std::vector<std::vector<Seg>>& loops,
                             const std::vector<std::vector<std::string>>& sides = {});

// Develops rows of model-space points (rows at corresponding stations) strip by strip into the plane,
// and returns the developed outline; empty with fewer than two rows or two points per row.
std::vector<Vec2> develop_sheet_rows(const std::vector<std::vector<Vec3>>& rows);

}  // namespace korvel
