// Small documents written in the test: rectangles sketched on the XY plane and extruded, and the feature
// records placed after them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace korvel {

inline std::string num_text(double v) {
  std::ostringstream o;
  o.precision(17);
  o << v;
  return o.str();
}

// A sketch with the rectangle [x0, x1] x [y0, y1] on the XY plane, and its extrusion by `height` along +z.
// With `curves`, the sketch also holds its four lines ("front" from (x0, y0) to (x1, y0), "right", "back",
// "left"), so the sides are named after them; without, after the region's loop.
inline std::string rect_extrusion(const std::string& sketch_id, const std::string& id, double x0, double y0, double x1,
                                  double y1, double height, const std::string& operation = "new", bool curves = false) {
  const auto pt = [](double x, double y) { return "[" + num_text(x) + "," + num_text(y) + "]"; };
  const auto line = [](const std::string& a, const std::string& b) {
    return R"({"k":"line","a":)" + a + R"(,"b":)" + b + "}";
  };
  const auto curve = [](const std::string& curve_id, const std::string& a, const std::string& b) {
    return R"({"id":")" + curve_id + R"(","k":"line","a":)" + a + R"(,"b":)" + b + "}";
  };
  const std::string p0 = pt(x0, y0), p1 = pt(x1, y0), p2 = pt(x1, y1), p3 = pt(x0, y1);
  const std::string geom = curves ? curve("front", p0, p1) + "," + curve("right", p1, p2) + "," +
                                        curve("back", p2, p3) + "," + curve("left", p3, p0)
                                  : "";
  return R"({"id":")" + sketch_id +
         R"(","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},"geom":[)" + geom +
         "],"
         R"("regions":[{"loops":[[)" +
         line(p0, p1) + "," + line(p1, p2) + "," + line(p2, p3) + "," + line(p3, p0) + R"(]]}]},{"id":")" + id +
         R"(","type":"extrude","sketch":")" + sketch_id + R"(","distance":)" + num_text(height) + R"(,"operation":")" +
         operation + R"("})";
}

// A w x h plate `height` thick, standing on z = 0.
inline std::string plate_features(double w, double h, double height) {
  return rect_extrusion("s1", "e1", 0, 0, w, h, height);
}

// The same plate whose sketch holds its curves: its sides' names are identities, which a pick may follow.
inline std::string curved_plate_features(double w, double h, double height) {
  return rect_extrusion("s1", "e1", 0, 0, w, h, height, "new", true);
}

inline std::string vec_text(double x, double y, double z) {
  return "[" + num_text(x) + "," + num_text(y) + "," + num_text(z) + "]";
}

inline std::string features_doc(const std::vector<std::string>& features) {
  std::string s = R"({"features":[)";
  for (size_t i = 0; i < features.size(); ++i) s += (i ? "," : "") + features[i];
  return s + "]}";
}

}  // namespace korvel
