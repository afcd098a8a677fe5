// Encoding of sketch segments into the kernel layer's segment buffer.
#include "occt/segment.h"

#include <initializer_list>

namespace korvel {
namespace {

// Flattens a sketch segment into a run of doubles for the kernel, or lists its defining points.
// Both are visitors applied with std::visit, which needs an overload for each alternative of Seg,
// so a new kind of segment does not compile until Encoder and Points both handle it.
struct Encoder {
  std::vector<double>& buf;

  // n counts the numbers that follow the two of the header, not points: a spline through 3 points
  // writes 4, 6 and then six coordinates.
  void head(double kind, std::size_t n) {
    buf.push_back(kind);
    buf.push_back(static_cast<double>(n));
  }
  void put(std::initializer_list<double> values) { buf.insert(buf.end(), values); }
  void points(double kind, const std::vector<Vec2>& pts) {
    head(kind, 2 * pts.size());
    for (const Vec2& p : pts) put({p[0], p[1]});
  }

  void operator()(const seg::Line& s) { head(0, 4), put({s.a[0], s.a[1], s.b[0], s.b[1]}); }
  // The middle point goes last here, whereas Points lists it between the ends, in order along the
  // arc.
  void operator()(const seg::Arc& s) { head(1, 6), put({s.a[0], s.a[1], s.b[0], s.b[1], s.m[0], s.m[1]}); }
  void operator()(const seg::Circle& s) { head(2, 3), put({s.c[0], s.c[1], s.r}); }
  void operator()(const seg::Ellipse& s) { head(3, 5), put({s.c[0], s.c[1], s.r, s.r2, s.rot}); }
  void operator()(const seg::Spline& s) { points(4, s.pts); }
  void operator()(const seg::Bezier& s) { points(5, s.poles); }
};

struct Points {
  std::vector<Vec2> operator()(const seg::Line& s) const { return {s.a, s.b}; }
  std::vector<Vec2> operator()(const seg::Arc& s) const { return {s.a, s.m, s.b}; }
  std::vector<Vec2> operator()(const seg::Circle& s) const { return {s.c}; }
  std::vector<Vec2> operator()(const seg::Ellipse& s) const { return {s.c}; }
  std::vector<Vec2> operator()(const seg::Spline& s) const { return s.pts; }
  std::vector<Vec2> operator()(const seg::Bezier& s) const { return s.poles; }
};

}  // namespace

// Appends to buf and leaves what it holds, so several segments can be encoded one after another.
void encode_segment(const Seg& segment, std::vector<double>& buf) { std::visit(Encoder{buf}, segment); }

std::vector<Vec2> segment_points(const Seg& segment) { return std::visit(Points{}, segment); }

}  // namespace korvel
