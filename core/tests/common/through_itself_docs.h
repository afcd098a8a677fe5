// Documents of bodies that can run through themselves: pipes along arcs, sketch polylines and 3D paths,
// tapered prisms of a rectangle or a circle, and a sheet with one flange; with the volumes of those that do not.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace korvel::testing::through_itself {

constexpr double pi = std::numbers::pi;

inline std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

inline std::string point2(double x, double y) { return "[" + num(x) + "," + num(y) + "]"; }

inline std::string xy_sketch(const std::string& id, const std::string& geom, const std::string& regions = "") {
  return R"({"id":")" + id + R"(","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)" +
         R"("geom":[)" + geom + R"(],"regions":[)" + regions + "]}";
}

inline std::string line_geom(const std::string& id, double ax, double ay, double bx, double by) {
  return R"({"id":")" + id + R"(","k":"line","a":)" + point2(ax, ay) + R"(,"b":)" + point2(bx, by) + "}";
}

inline std::string doc(const std::vector<std::string>& features) {
  std::string out = R"({"features":[)";
  for (size_t i = 0; i < features.size(); ++i) out += (i ? "," : "") + features[i];
  return out + "]}";
}

inline std::string pipe(const std::string& path, double diameter, double thickness = 0) {
  return R"({"id":"p","type":"pipe","path":{"sketch":")" + path + R"(","geom":[]},"diameter":)" + num(diameter) +
         R"(,"thickness":)" + num(thickness) + "}";
}

// A pipe along an arc of the given radius from angle 0 counter-clockwise by `degrees`.
inline std::string arc_pipe(double radius, double degrees, double diameter, double thickness = 0) {
  const double a = degrees * pi / 180;
  const std::string arc = R"({"id":"a","k":"arc","c":[0,0],"a":)" + point2(radius, 0) + R"(,"b":)" +
                          point2(radius * std::cos(a), radius * std::sin(a)) + R"(,"r":)" + num(radius) + "}";
  return doc({xy_sketch("s", arc), pipe("s", diameter, thickness)});
}

// A pipe along a 2D sketch polyline (mitred corners).
inline std::string polyline_pipe(const std::vector<std::array<double, 2>>& points, double diameter) {
  std::string geom;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    geom += (i ? "," : "") +
            line_geom("l" + std::to_string(i), points[i][0], points[i][1], points[i + 1][0], points[i + 1][1]);
  }
  return doc({xy_sketch("s", geom), pipe("s", diameter)});
}

// A pipe along a 3D sketch's points (round corners).
inline std::string path3d_pipe(const std::vector<std::array<double, 3>>& points, double diameter) {
  std::string pts;
  for (size_t i = 0; i < points.size(); ++i) {
    pts +=
        (i ? "," : "") + std::string("[") + num(points[i][0]) + "," + num(points[i][1]) + "," + num(points[i][2]) + "]";
  }
  return doc({R"({"id":"k","type":"sketch3d","points":[)" + pts + "]}", pipe("k", diameter)});
}

inline std::string rectangle_region(double w, double h) {
  const std::string loop = line_geom("r0", 0, 0, w, 0) + "," + line_geom("r1", w, 0, w, h) + "," +
                           line_geom("r2", w, h, 0, h) + "," + line_geom("r3", 0, h, 0, 0);
  return R"({"loops":[[)" + loop + "]]}";
}

inline std::string tapered_rectangle(double w, double h, double height, double taper) {
  return doc({xy_sketch("s", "", rectangle_region(w, h)), R"({"id":"e","type":"extrude","sketch":"s","distance":)" +
                                                              num(height) + R"(,"taper":)" + num(taper) + "}"});
}

inline std::string tapered_circle(double radius, double height, double taper) {
  const std::string region = R"({"loops":[[{"k":"circle","c":[0,0],"r":)" + num(radius) + "}]]}";
  return doc({xy_sketch("s", "", region), R"({"id":"e","type":"extrude","sketch":"s","distance":)" + num(height) +
                                              R"(,"taper":)" + num(taper) + "}"});
}

// A sheet w by d, t thick, with one flange on its far edge (y = d).
inline std::string flanged_sheet(double w, double d, double t, double bend_radius, double angle, double length) {
  return doc({xy_sketch("s", "", rectangle_region(w, d)),
              R"({"id":"f","type":"smFace","sketch":"s","thickness":)" + num(t) + R"(,"bendRadius":)" +
                  num(bend_radius) + R"(,"kFactor":0.44})",
              R"({"id":"fl","type":"smFlange","edge":{"body":0,"p":)" + std::string("[") + num(w / 2) + "," + num(d) +
                  "," + num(t) + R"(]},"angle":)" + num(angle) + R"(,"length":)" + num(length) + "}"});
}

inline double flanged_volume(double w, double d, double t, double bend_radius, double angle, double length) {
  const double a = angle * pi / 180;
  return w * d * t + a / 2 * ((bend_radius + t) * (bend_radius + t) - bend_radius * bend_radius) * w + w * length * t;
}

}  // namespace korvel::testing::through_itself
