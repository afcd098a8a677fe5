// A compact text of a segment, so tables of expected segments read like the sketches they come from.
#pragma once

#include <cmath>
#include <sstream>
#include <string>

#include "occt/segment.h"

namespace korvel {

// Writes a segment as its kind followed by its points and sizes, so a test can compare whole
// segments as plain strings, with coordinates rounded to six decimals to hide rounding noise.
inline std::string seg_text(const Seg& s) {
  std::ostringstream o;
  o.precision(10);
  const auto pt = [&](const Vec2& p) {
    // Noise such as 6e-17 and a negative zero both print as 0, and 7.0710678 prints as 7.071068.
    const auto clean = [](double v) { return std::abs(v) < 5e-10 ? 0.0 : std::round(v * 1e6) / 1e6; };
    o << " " << clean(p[0]) << "," << clean(p[1]);
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, seg::Line>) {
          o << "line";
          pt(v.a);
          pt(v.b);
        } else if constexpr (std::is_same_v<T, seg::Arc>) {
          o << "arc";
          pt(v.a);
          pt(v.b);
          pt(v.m);
        } else if constexpr (std::is_same_v<T, seg::Circle>) {
          o << "circle";
          pt(v.c);
          o << " r" << v.r;
        } else if constexpr (std::is_same_v<T, seg::Ellipse>) {
          o << "ellipse";
          pt(v.c);
          // Radii keep up to ten digits; only the turn is rounded, so a quarter turn reads
          // rot1.570796.
          o << " r" << v.r << " r" << v.r2 << " rot" << std::round(v.rot * 1e6) / 1e6;
        } else if constexpr (std::is_same_v<T, seg::Spline>) {
          o << "spline";
          for (const auto& p : v.pts) pt(p);
        } else {
          // Takes whatever kind is left, so a new kind without poles stops compiling here.
          o << "bezier";
          for (const auto& p : v.poles) pt(p);
        }
      },
      s);
  return o.str();
}

inline std::vector<std::string> seg_texts(const std::vector<Seg>& segs) {
  std::vector<std::string> out;
  for (const auto& s : segs) out.push_back(seg_text(s));
  return out;
}

}  // namespace korvel
