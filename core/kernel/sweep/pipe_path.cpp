// The path check of the pipe: a tube follows its path as a disc square to it, and it folds through itself
// where two of those discs meet. That happens where the path bends tighter than the disc's radius, where
// a sharp corner's mitre or round joint runs past the next corner or the end, and where two stretches of
// the path that are not neighbours come closer than the disc's diameter: at a pair of points nearer to
// each other than to any point beside them (each line between them square to the path at both ends).
#include "kernel/sweep/pipe_path.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepLProp_CLProps.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "kernel/base/tolerances.h"

namespace korvel::kernel {
namespace {

// Points a free-form edge is read at for its tightest bend.
constexpr int kCurvatureSamples = 64;
// The polyline the path is followed as: at most this many points, else a quarter of the radius apart.
constexpr int kMostPathPoints = 2000;
// Radians: a turn smaller than this between two pieces is no corner.
constexpr double kSmoothTurn = 1e-7;
// A turn this close to a half turn sends the tube straight back along itself.
constexpr double kHalfTurnLeft = 1e-6;

// One piece of the path, read in the wire's order.
struct Piece {
  BRepAdaptor_Curve curve;
  bool reversed;
  double length;

  double parameter(double f) const {
    const double a = curve.FirstParameter(), b = curve.LastParameter();
    return reversed ? b - f * (b - a) : a + f * (b - a);
  }
  // The point and unit direction of travel at the fraction f of the piece.
  void at(double f, gp_Pnt& p, gp_Vec& t) const {
    curve.D1(parameter(f), p, t);
    if (reversed) t.Reverse();
    if (t.Magnitude() > 0) t.Normalize();
  }
};

// The radius of the tightest bend of a piece (infinite for a straight one).
double tightest_bend(const Piece& piece) {
  switch (piece.curve.GetType()) {
    case GeomAbs_Line:
      return std::numeric_limits<double>::infinity();
    case GeomAbs_Circle:
      return piece.curve.Circle().Radius();
    default:
      break;
  }
  double least = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= kCurvatureSamples; ++i) {
    BRepLProp_CLProps props(piece.curve, piece.parameter(static_cast<double>(i) / kCurvatureSamples), 2,
                            tolerance::kConfusion);
    if (!props.IsTangentDefined()) continue;
    const double k = props.Curvature();
    if (k > 0) least = std::min(least, 1 / k);
  }
  return least;
}

struct Sample {
  gp_Pnt p;
  gp_Vec t;
  double s;  // the length along the path from its start
};

// The least distance between the end disc of the tube (centre e, square to t) and the point q.
double cap_distance(const Sample& e, const gp_Pnt& q, double radius) {
  const gp_Vec v(e.p, q);
  const double along = std::abs(v.Dot(e.t));
  const double across = (v - e.t * v.Dot(e.t)).Magnitude();
  return std::hypot(along, std::max(0.0, across - radius));
}

}  // namespace

bool pipe_path_fits(const TopoDS_Wire& path, double radius) {
  std::vector<Piece> pieces;
  double total = 0;
  for (BRepTools_WireExplorer ex(path); ex.More(); ex.Next()) {
    Piece piece{BRepAdaptor_Curve(ex.Current()), ex.Current().Orientation() == TopAbs_REVERSED, 0};
    piece.length = GCPnts_AbscissaPoint::Length(piece.curve);
    total += piece.length;
    pieces.push_back(std::move(piece));
  }
  if (pieces.empty() || !(total > 0)) return true;

  for (const Piece& piece : pieces) {
    const double bend = tightest_bend(piece);
    if (bend <= radius * (1 + 1e-9)) return false;
  }

  // Each corner's joint reaches back along both of its pieces by r tan(turn / 2).
  gp_Pnt start, end;
  gp_Vec t0, t1;
  pieces.front().at(0, start, t0);
  pieces.back().at(1, end, t1);
  const bool closed = start.Distance(end) < tolerance::kConfusion;
  const size_t n = pieces.size();
  std::vector<double> reach_in(n, 0), reach_out(n, 0);
  for (size_t k = 0; k < n; ++k) {
    if (k + 1 == n && !closed) break;
    const size_t next = (k + 1) % n;
    gp_Pnt p;
    gp_Vec out, in;
    pieces[k].at(1, p, out);
    pieces[next].at(0, p, in);
    if (out.Magnitude() == 0 || in.Magnitude() == 0) continue;
    const double turn = out.Angle(in);
    if (turn < kSmoothTurn) continue;
    if (turn > std::numbers::pi - kHalfTurnLeft) return false;  // straight back along itself
    const double reach = radius * std::tan(turn / 2);
    reach_out[k] = reach;
    reach_in[next] = reach;
  }
  for (size_t k = 0; k < n; ++k) {
    const double needs = reach_in[k] + reach_out[k];
    if (pieces[k].length + tolerance::kConfusion < needs) return false;
  }

  // The path as a polyline, each corner point once.
  const double step = std::max(radius / 4, total / kMostPathPoints);
  std::vector<Sample> samples;
  double s = 0;
  for (size_t k = 0; k < n; ++k) {
    const int intervals = std::max(2, static_cast<int>(std::ceil(pieces[k].length / step)));
    const bool last = k + 1 == n && !closed;
    for (int i = 0; i < intervals + (last ? 1 : 0); ++i) {
      const double f = static_cast<double>(i) / intervals;
      Sample sample;
      pieces[k].at(f, sample.p, sample.t);
      sample.s = s + f * pieces[k].length;
      samples.push_back(sample);
    }
    s += pieces[k].length;
  }
  const int count = static_cast<int>(samples.size());
  auto index = [&](int i) { return closed ? (i + count) % count : i; };
  auto valid = [&](int i) { return closed || (i >= 0 && i < count); };
  auto dist = [&](int i, int j) { return samples[index(i)].p.Distance(samples[index(j)].p); };
  const double diameter = 2 * radius;
  for (int i = 0; i < count; ++i) {
    for (int j = i + 2; j < count; ++j) {
      if (closed && i == 0 && j == count - 1) continue;
      const double d = samples[i].p.Distance(samples[j].p);
      if (d >= diameter) continue;
      // Only a pair nearer to each other than to the points beside them: along a bend every point has
      // nearer neighbours on the way.
      bool nearest = true;
      for (const int di : {-1, 1}) {
        if (valid(i + di) && index(i + di) != j && dist(i + di, j) < d) nearest = false;
        if (valid(j + di) && index(j + di) != i && dist(i, j + di) < d) nearest = false;
      }
      if (!nearest) continue;
      double apart = samples[j].s - samples[i].s;
      if (closed) apart = std::min(apart, total - apart);
      if (apart <= d + 4 * step) continue;
      const bool end_i = !closed && i == 0, end_j = !closed && j == count - 1;
      if (end_i && end_j) continue;  // two end caps facing each other: left to the check of the tube
      if (end_i || end_j) {
        const Sample& cap = end_i ? samples[i] : samples[j];
        const gp_Pnt& other = end_i ? samples[j].p : samples[i].p;
        if (cap_distance(cap, other, radius) >= radius) continue;
      }
      return false;
    }
  }
  return true;
}

}  // namespace korvel::kernel
