// Kernel documents for the tests: blocks from rectangles (with optional round holes) extruded along +z.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/json/literals.h"

namespace korvel::testing {

// Builds JSON text by concatenation: a block becomes a sketch and the extrusion that refers to it,
// and document() joins these pairs in list order. block_features() leaves its pair unwrapped, so
// it can also be spliced into another feature list.
inline std::string num(double v) { return json::format_float(v); }

struct Block {
  double x0, y0, x1, y1, z0, height;
  std::vector<std::array<double, 3>> holes;  // cx, cy, r
  const char* operation = "new";
};

// `i` makes the ids, so it must differ between blocks of one document: 2 gives s2 and e2.
inline std::string block_features(const Block& b, int i) {
  auto pt = [](double x, double y) { return "[" + num(x) + "," + num(y) + "]"; };
  auto line = [&](double ax, double ay, double bx, double by) {
    return R"({"k":"line","a":)" + pt(ax, ay) + R"(,"b":)" + pt(bx, by) + "}";
  };
  std::string loops = "[" + line(b.x0, b.y0, b.x1, b.y0) + "," + line(b.x1, b.y0, b.x1, b.y1) + "," +
                      line(b.x1, b.y1, b.x0, b.y1) + "," + line(b.x0, b.y1, b.x0, b.y0) + "]";
  // Holes follow the outline as further loops of its region, centred in sketch coordinates, not
  // relative to (x0, y0).
  for (const auto& h : b.holes) loops += R"(,[{"k":"circle","c":)" + pt(h[0], h[1]) + R"(,"r":)" + num(h[2]) + "}]";
  const std::string s = "s" + std::to_string(i), e = "e" + std::to_string(i);
  // The plane sits at z0, so z0 = 5 with height 10 spans z 5 to 15.
  return R"({"id":")" + s + R"(","type":"sketch","plane":{"origin":[0,0,)" + num(b.z0) +
         R"(],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[{"loops":[)" + loops + R"(]}]},{"id":")" + e +
         R"(","type":"extrude","sketch":")" + s + R"(","distance":)" + num(b.height) + R"(,"operation":")" +
         b.operation + R"("})";
}

inline std::string document(const std::vector<Block>& blocks) {
  std::string f;
  for (std::size_t i = 0; i < blocks.size(); ++i) f += (i ? "," : "") + block_features(blocks[i], static_cast<int>(i));
  return R"({"features":[)" + f + "]}";
}

}  // namespace korvel::testing
