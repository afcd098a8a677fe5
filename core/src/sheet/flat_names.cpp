// The names of the flat pattern's lines: each outline polyline after the pieces' sides it lies on, each end after the
// sides meeting at its corner, found where the laid-out pieces put them; and each bend's line.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <variant>

#include "geom/segment_map.h"
#include "kernel/naming/name_reading.h"
#include "kernel/naming/names.h"
#include "sheet/flat_pattern.h"
#include "sheet/sheet.h"

namespace korvel {
namespace {

// How far (mm) a drawn point may lie from a side or a corner and still be on it: the projection's points are 32-bit
// numbers, and its curves are drawn to 0.01 mm.
constexpr double kOnLine = 1e-3;
constexpr double kOnCurve = 0.02;

// One side of a laid-out piece, and the corners it has.
struct Side {
  Seg seg;
  std::string name;
};
struct Corner {
  Vec2 at;
  std::string sides[2];
};

double dist(const Vec2& a, const Vec2& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

double segment_distance(const Vec2& q, const Vec2& a, const Vec2& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(q[0] - a[0] - t * dx, q[1] - a[1] - t * dy);
}

// The circle through three points; false when they lie on a line.
bool circle_through(const Vec2& a, const Vec2& b, const Vec2& c, Vec2& centre, double& r) {
  const double d = 2 * (a[0] * (b[1] - c[1]) + b[0] * (c[1] - a[1]) + c[0] * (a[1] - b[1]));
  if (std::abs(d) < 1e-12) return false;
  const double a2 = a[0] * a[0] + a[1] * a[1], b2 = b[0] * b[0] + b[1] * b[1], c2 = c[0] * c[0] + c[1] * c[1];
  centre = {(a2 * (b[1] - c[1]) + b2 * (c[1] - a[1]) + c2 * (a[1] - b[1])) / d,
            (a2 * (c[0] - b[0]) + b2 * (a[0] - c[0]) + c2 * (b[0] - a[0])) / d};
  r = dist(a, centre);
  return true;
}

// Whether the point lies on the side: lines and circles (an arc on its circle); no other curve is named.
bool on_side(const Vec2& q, const Seg& s) {
  if (const auto* line = std::get_if<seg::Line>(&s)) return segment_distance(q, line->a, line->b) <= kOnLine;
  if (const auto* circle = std::get_if<seg::Circle>(&s)) return std::abs(dist(q, circle->c) - circle->r) <= kOnCurve;
  if (const auto* arc = std::get_if<seg::Arc>(&s)) {
    Vec2 c{};
    double r = 0;
    return circle_through(arc->a, arc->m, arc->b, c, r) && std::abs(dist(q, c) - r) <= kOnCurve;
  }
  return false;
}

// Where a segment starts, for the corners of a loop; none for a whole circle.
std::optional<Vec2> start_of(const Seg& s) {
  if (const auto* line = std::get_if<seg::Line>(&s)) return line->a;
  if (const auto* arc = std::get_if<seg::Arc>(&s)) return arc->a;
  return std::nullopt;
}

std::string side_name(const std::string& piece, const std::vector<std::string>& sides, std::size_t k, std::size_t loop,
                      std::size_t segment) {
  const std::string own = k < sides.size() ? sides[k] : std::string();
  return piece + ":side:" + (own.empty() ? name_of::loop_segment("", loop, segment) : own);
}

// Adds a closed loop of sides and its corners (each where a side starts, between it and the one before).
void add_loop(const std::vector<Seg>& loop, const std::vector<std::string>& names, std::vector<Side>& sides,
              std::vector<Corner>& corners) {
  const std::size_t n = loop.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (const auto at = start_of(loop[k])) corners.push_back({*at, {names[(k + n - 1) % n], names[k]}});
    sides.push_back({loop[k], names[k]});
  }
}

// The sides of every face piece and bend zone where the layout puts them, and their corners.
void collect(const SheetState& sheet, const std::vector<Vec2>& offsets, std::vector<Side>& sides,
             std::vector<Corner>& corners) {
  for (const FacePiece& piece : sheet.faces) {
    const Vec2 off = piece.index < offsets.size() ? offsets[piece.index] : Vec2{0, 0};
    const auto placed = [&](const Vec2& p) -> Vec2 {
      return {piece.flat_origin[0] + p[0] * piece.flat_x[0] + p[1] * piece.flat_y[0] + off[0],
              piece.flat_origin[1] + p[0] * piece.flat_x[1] + p[1] * piece.flat_y[1] + off[1]};
    };
    const std::size_t n = piece.outline.size();
    std::vector<Seg> loop;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < n; ++k) {
      loop.push_back(seg::Line{placed(piece.outline[k]), placed(piece.outline[(k + 1) % n])});
      names.push_back(side_name(piece.name, piece.sides, k, 0, k));
    }
    add_loop(loop, names, sides, corners);
    const Frame2 frame{{piece.flat_origin[0] + off[0], piece.flat_origin[1] + off[1]}, piece.flat_x, piece.flat_y};
    const double angle = std::atan2(piece.flat_x[1], piece.flat_x[0]);
    std::size_t k = n;
    for (std::size_t h = 0; h < piece.holes.size(); ++h) {
      std::vector<Seg> hole;
      std::vector<std::string> hole_names;
      for (std::size_t j = 0; j < piece.holes[h].size(); ++j, ++k) {
        hole.push_back(map_segment_in_frame(piece.holes[h][j], frame, angle));
        hole_names.push_back(side_name(piece.name, piece.sides, k, h + 1, j));
      }
      add_loop(hole, hole_names, sides, corners);
    }
  }
  for (const BendRecord& bend : sheet.bends) {
    const Vec2 off = bend.index < offsets.size() ? offsets[bend.index] : Vec2{0, 0};
    std::vector<Seg> loop;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < 4; ++k) {
      const Vec2& a = bend.corners[k];
      const Vec2& b = bend.corners[(k + 1) % 4];
      loop.push_back(seg::Line{{a[0] + off[0], a[1] + off[1]}, {b[0] + off[0], b[1] + off[1]}});
      names.push_back(side_name(bend.name, {}, k, 0, k));
    }
    add_loop(loop, names, sides, corners);
  }
}

// One name for what several elements share: itself when one, else the elements' names together.
std::string joined(const std::set<std::string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return *names.begin();
  return name_of::between({names.begin(), names.end()});
}

bool ordinal(const std::string& name) {
  return !name.empty() && name_of::read_name(name).kind == name_of::NameKind::ordinal;
}

// The straight sides lying wholly on the polyline, when together they cover it: the pieces' sides the fuse joined
// into the one edge it is drawn from. Empty when they leave some of it uncovered.
std::set<std::string> parts_of(const std::vector<std::array<float, 2>>& line, const std::vector<Side>& sides) {
  const auto on_line = [&](const Vec2& q) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
      if (segment_distance(q, {line[i][0], line[i][1]}, {line[i + 1][0], line[i + 1][1]}) <= kOnLine) return true;
    return false;
  };
  double length = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i)
    length += dist({line[i][0], line[i][1]}, {line[i + 1][0], line[i + 1][1]});
  std::set<std::string> parts;
  double covered = 0;
  for (const Side& side : sides) {
    const auto* straight = std::get_if<seg::Line>(&side.seg);
    if (!straight || dist(straight->a, straight->b) <= kOnLine) continue;
    if (!on_line(straight->a) || !on_line(straight->b)) continue;
    // sides of two pieces along one seam cover the same stretch twice: it counts once
    if (parts.insert(side.name).second) covered += dist(straight->a, straight->b);
  }
  if (parts.empty() || covered + kOnLine < length) return {};
  return parts;
}

std::string corner_at(const Vec2& p, const std::vector<Corner>& corners) {
  std::set<std::string> meeting;
  for (const Corner& c : corners)
    if (dist(c.at, p) <= kOnLine) meeting.insert({c.sides[0], c.sides[1]});
  return joined(meeting);
}

}  // namespace

std::vector<FlatLineName> name_flat_outline(const SheetState& sheet, const std::vector<Vec2>& offsets,
                                            const std::vector<std::vector<std::array<float, 2>>>& outline) {
  std::vector<Side> sides;
  std::vector<Corner> corners;
  collect(sheet, offsets, sides, corners);
  std::vector<FlatLineName> names;
  names.reserve(outline.size());
  for (const auto& line : outline) {
    FlatLineName name;
    if (line.size() >= 2) {
      std::set<std::string> carrying;
      for (const Side& side : sides) {
        const bool all_on = std::all_of(line.begin(), line.end(), [&](const std::array<float, 2>& p) {
          return on_side({p[0], p[1]}, side.seg);
        });
        if (all_on) carrying.insert(side.name);
      }
      // the fuse joins sides of several pieces that run on in one line into one edge: it is named after all of them
      if (carrying.empty()) carrying = parts_of(line, sides);
      name.edge = joined(carrying);
      name.start = corner_at({line.front()[0], line.front()[1]}, corners);
      name.end = corner_at({line.back()[0], line.back()[1]}, corners);
      name.edge_ordinal = ordinal(name.edge);
      name.start_ordinal = ordinal(name.start);
      name.end_ordinal = ordinal(name.end);
    }
    names.push_back(std::move(name));
  }
  return names;
}

FlatLineName name_bend_line(const BendRecord& bend) {
  if (bend.name.empty()) return {};
  // the line runs across the zone halfway, from the side at the zone's first corner to the side at its second
  const std::string line = bend.name + ":line";
  FlatLineName name{line, name_of::between({line, side_name(bend.name, {}, 3, 0, 3)}),
                    name_of::between({line, side_name(bend.name, {}, 1, 0, 1)})};
  name.edge_ordinal = ordinal(name.edge);
  name.start_ordinal = ordinal(name.start);
  name.end_ordinal = ordinal(name.end);
  return name;
}

}  // namespace korvel
