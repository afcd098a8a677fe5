// The flat pattern: every group of the sheet laid flat, the groups arranged in rows, their flat faces
// projected to the cut outline, and the bend lines.
#include "sheet/flat_pattern.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "geom/segment_map.h"
#include "occt/bindings.h"
#include "occt/refs.h"
#include "sheet/sheet.h"

namespace korvel {
namespace {

constexpr double kGap = 40;  // mm between parts, across and down

using Box = std::array<double, 4>;

// Box bounds run xmin, ymin, xmax, ymax. A box must start inverted, so that its first finite point
// sets all four; a NaN or infinite coordinate is skipped because it would spoil the whole layout.
void widen(Box& box, const Vec2& p) {
  if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return;
  box[0] = std::min(box[0], p[0]);
  box[1] = std::min(box[1], p[1]);
  box[2] = std::max(box[2], p[0]);
  box[3] = std::max(box[3], p[1]);
}

// Takes a point from the piece's own plane to the layout: with flat_origin (10, 0), flat_x (0, 1),
// flat_y (-1, 0) and offset (100, 0), the point (5, 2) lands at (108, 5).
Vec2 placed(const FacePiece& f, const Vec2& p, const Vec2& offset) {
  return {f.flat_origin[0] + p[0] * f.flat_x[0] + p[1] * f.flat_y[0] + offset[0],
          f.flat_origin[1] + p[0] * f.flat_x[1] + p[1] * f.flat_y[1] + offset[1]};
}

Vec2 shifted(const Vec2& p, const Vec2& offset) { return {p[0] + offset[0], p[1] + offset[1]}; }

// Shoelace sum, signed by the winding of the corners, so a caller after the size alone takes the
// absolute value.
double quad_area(const std::array<Vec2, 4>& q) {
  double sum = 0;
  for (size_t i = 0; i < 4; ++i) sum += q[i][0] * q[(i + 1) % 4][1] - q[(i + 1) % 4][0] * q[i][1];
  return sum / 2;
}

// Origin, x direction and normal of the plane z = 0. Layout coordinates are thus model x and y,
// which lets the projected outline be compared with the sides name_flat_outline places by the same
// offsets.
const PlaneFrame kLayoutPlane{0, 0, 0, 1, 0, 0, 0, 0, 1};

// Fuses the group's flat faces one after the other; an empty handle when the group has none.
Result<ShapeHandle> group_face(const SheetState& sheet, unsigned index, const Vec2& offset) {
  std::vector<ShapeHandle> faces;
  for (const FacePiece& piece : sheet.faces) {
    if (piece.index != index) continue;
    std::vector<Vec2> outline;
    outline.reserve(piece.outline.size());
    for (const Vec2& p : piece.outline) outline.push_back(placed(piece, p, offset));
    std::vector<std::vector<Seg>> loops{outline_segments(outline)};
    // Holes can hold arcs and circles, so whole segments are mapped instead of points. The group's
    // offset goes into the frame's origin, and the angle is the turn of flat_x, a quarter turn for
    // (0, 1).
    Frame2 frame{shifted(piece.flat_origin, offset), piece.flat_x, piece.flat_y};
    const double angle = std::atan2(piece.flat_x[1], piece.flat_x[0]);
    for (const auto& hole : piece.holes) {
      auto& loop = loops.emplace_back();
      for (const Seg& s : hole) loop.push_back(map_segment_in_frame(s, frame, angle));
    }
    auto face = profile_face(kLayoutPlane, loops);
    if (!face) return std::move(face).take_error();
    faces.push_back(std::move(*face));
  }
  for (const LoftPiece& loft : sheet.lofts) {
    if (loft.index != index) continue;
    std::vector<Vec2> outline;
    for (const Vec2& p : loft.flat) outline.push_back(shifted(p, offset));
    auto face = profile_face(kLayoutPlane, {outline_segments(outline)});
    if (!face) return std::move(face).take_error();
    faces.push_back(std::move(*face));
  }
  for (const BendRecord& bend : sheet.bends) {
    // A flange of angle 0 still leaves a bend record, but its corners coincide in pairs and bound
    // no face. Otherwise the strip fills the gap between parent and leg: 90 degrees, radius 2,
    // thickness 1 and k_factor 0.5 make it about 3.93 wide.
    if (bend.index != index || std::abs(quad_area(bend.corners)) < 1e-9) continue;
    std::vector<Vec2> corners;
    for (const Vec2& p : bend.corners) corners.push_back(shifted(p, offset));
    auto face = profile_face(kLayoutPlane, {outline_segments(corners)});
    if (!face) return std::move(face).take_error();
    faces.push_back(std::move(*face));
  }
  ShapeHandle group;
  for (ShapeHandle& face : faces) {
    if (!group) {
      group = std::move(face);
      continue;
    }
    auto fused = fuse_shapes(group, face);
    face.reset();
    if (!fused) return std::move(fused).take_error();
    group = std::move(*fused);
  }
  return group;
}

}  // namespace

// Fills rows from left to right, tallest group first, and stacks the rows downwards. Offsets come
// back in the order of the input boxes, and a lone group stays where it is.
std::vector<Vec2> arrange_flat_groups(const std::vector<Box>& boxes) {
  std::vector<Vec2> offsets(boxes.size(), Vec2{0, 0});
  if (boxes.size() < 2) return offsets;
  // A group without a point has nothing to place: it takes no room.
  std::vector<Box> b = boxes;
  // An untouched inverted box would have an infinite negative width and ruin the area sum.
  for (Box& box : b)
    if (!(box[0] <= box[2] && box[1] <= box[3])) box = {0, 0, 0, 0};
  const auto w = [&](size_t i) { return b[i][2] - b[i][0]; };
  const auto h = [&](size_t i) { return b[i][3] - b[i][1]; };
  double widest = 0, area = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    widest = std::max(widest, w(i));
    area += (w(i) + kGap) * (h(i) + kGap);
  }
  // Three 100 x 60 groups give an area of 42000 with gaps, so a row may be about 328 wide. The
  // third would end at 380 and opens a second row at y = -100.
  const double row_width = std::max(widest, 1.6 * std::sqrt(area));
  std::vector<size_t> order(b.size());
  std::iota(order.begin(), order.end(), 0);
  // Going by falling height, the first group of a row sets its height; the stable sort keeps
  // groups of equal height in index order.
  std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) { return h(i) > h(j); });
  double x = 0, y = 0, row = 0;
  for (const size_t i : order) {
    if (x > 0 && x + w(i) > row_width) {
      x = 0;
      y = y - row - kGap;
      row = 0;
    }
    // Moves the box's left edge to x and its top edge to y, so the tops of a row line up.
    offsets[i] = {x - b[i][0], y - h(i) - b[i][1]};
    row = std::max(row, h(i));
    x += w(i) + kGap;
  }
  return offsets;
}

// Measures each group unshifted, arranges the boxes, then builds, projects and names everything
// with the same offsets. The index of each piece, bend and loft must be below sheet.next_index, as
// it picks the entry in boxes and offsets.
Result<FlatPattern> develop_flat_pattern(const SheetState& sheet) {
  // The flat pattern's lines are named from the pieces it is laid out from (name_flat_outline), not from its faces.
  const NamingOff unnamed;
  const double big = std::numeric_limits<double>::max();
  std::vector<Box> boxes(sheet.next_index, Box{big, big, -big, -big});
  for (const FacePiece& piece : sheet.faces)
    for (const Vec2& p : piece.outline) widen(boxes[piece.index], placed(piece, p, {0, 0}));
  // Bend corners and loft points are already in layout coordinates, so they need no frame.
  for (const BendRecord& bend : sheet.bends)
    for (const Vec2& p : bend.corners) widen(boxes[bend.index], p);
  for (const LoftPiece& loft : sheet.lofts)
    for (const Vec2& p : loft.flat) widen(boxes[loft.index], p);
  const std::vector<Vec2> offsets = arrange_flat_groups(boxes);

  std::vector<ShapeHandle> groups;
  for (unsigned index = 0; index < sheet.next_index; ++index) {
    auto face = group_face(sheet, index, offsets[index]);
    if (!face) return std::move(face).take_error();
    // An index with no faces yields an empty handle, which is no error and is passed over.
    if (*face) groups.push_back(std::move(*face));
  }
  if (groups.empty()) return fail("empty sheet");
  auto whole = one_or_compound(std::move(groups));
  if (!whole) return std::move(whole).take_error();
  ShapeHandle flat = std::move(*whole);

  auto lines = project_edges_hlr(flat, {0, 0, 1}, {1, 0, 0}, 0.01);
  flat.reset();
  if (!lines) return std::move(lines).take_error();
  FlatPattern pattern;
  for (auto& line : *lines)
    if (line.kind != 3) pattern.outline.push_back(std::move(line.points));
  // Must follow the filtering above, so that names and outline match entry for entry.
  pattern.names = name_flat_outline(sheet, offsets, pattern.outline);
  for (const BendRecord& bend : sheet.bends) {
    const Vec2& off = offsets[bend.index];
    BendLine b;
    b.a = shifted(bend.centre[0], off);
    b.b = shifted(bend.centre[1], off);
    b.angle = bend.angle;
    b.radius = bend.radius;
    b.up = bend.up;
    b.name = name_bend_line(bend);
    pattern.bends.push_back(b);
  }
  pattern.thickness = sheet.thickness;
  return pattern;
}

}  // namespace korvel
