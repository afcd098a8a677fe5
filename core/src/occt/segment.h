// Seg: a solved sketch segment as the core hands it to the kernel layer, and its buffer encoding.
#pragma once

#include <array>
#include <variant>
#include <vector>

namespace korvel {

using Vec2 = std::array<double, 2>;
using Vec3 = std::array<double, 3>;

namespace seg {
struct Line {
  Vec2 a, b;
};
struct Arc {
  Vec2 a, b, m;  // start, end, a point on the arc between them
};
struct Circle {
  Vec2 c;
  double r;
};
struct Ellipse {
  Vec2 c;
  double r, r2, rot;  // rot in radians
};
struct Spline {
  std::vector<Vec2> pts;  // fit points
};
struct Bezier {
  std::vector<Vec2> poles;  // 3n + 1 cubic poles
};
}  // namespace seg

// The variant's index is the segment's kind in the buffer.
using Seg = std::variant<seg::Line, seg::Arc, seg::Circle, seg::Ellipse, seg::Spline, seg::Bezier>;

// Appends [kind, value count, values...] to buf.
void encode_segment(const Seg& segment, std::vector<double>& buf);

// The segment's defining points: a line's ends, an arc's start, middle and end, a circle's or an
// ellipse's centre, a spline's fit points, a Bezier chain's poles.
std::vector<Vec2> segment_points(const Seg& segment);

}  // namespace korvel
