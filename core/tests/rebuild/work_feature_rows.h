// Edits after which a work plane, a work axis or a sketch's projected edge ("x") stands on an element whose pick is
// stored with the name its first rebuild reported: the plane, axis or edge on a mirror's copy when the mirror
// plane moves, and a work plane on a top a slot cut in two, picked in the gap. After the edit it must stand where
// the same pick placed fresh puts it. The rows are rebuilt directly and through the real worker.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plate_doc.h"

namespace korvel::work_rows {

using Point = std::array<double, 3>;

// A pick as the page stores it after a rebuild reported it: its point, its name and its body's place and key.
struct Stored {
  Point p{};
  std::string name, body_key;
  std::optional<int> body;
};

inline std::string pick_json(const Point& p, const Point& d, int body, const Stored* stored) {
  std::string s = R"({"body":)" + std::to_string(stored && stored->body ? *stored->body : body);
  if (stored && !stored->body_key.empty()) s += R"(,"bodyKey":")" + stored->body_key + "\"";
  const Point& at = stored ? stored->p : p;
  s += R"(,"p":)" + vec_text(at[0], at[1], at[2]) + R"(,"d":)" + vec_text(d[0], d[1], d[2]);
  if (stored && !stored->name.empty()) s += R"(,"name":")" + stored->name + "\"";
  return s + "}";
}

// A plate 80 x 40 x 10, a boss [x0, x1] x [15, 25] of the given height on it (its sketch's curves named) mirrored
// about x = plane, then x.
inline std::string mirrored_boss(double x0, double x1, double height, double plane, const std::string& x) {
  return features_doc(
      {curved_plate_features(80, 40, 10),
       R"({"id":"s2","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},)"
       R"("geom":[{"id":"ba","k":"line","a":[)" +
           num_text(x0) + R"(,15],"b":[)" + num_text(x1) + R"(,15]},{"id":"bb","k":"line","a":[)" + num_text(x1) +
           R"(,15],"b":[)" + num_text(x1) + R"(,25]},{"id":"bc","k":"line","a":[)" + num_text(x1) + R"(,25],"b":[)" +
           num_text(x0) + R"(,25]},{"id":"bd","k":"line","a":[)" + num_text(x0) + R"(,25],"b":[)" + num_text(x0) +
           R"(,15]}],"regions":[{"loops":[[{"k":"line","a":[)" + num_text(x0) + R"(,15],"b":[)" + num_text(x1) +
           R"(,15]},{"k":"line","a":[)" + num_text(x1) + R"(,15],"b":[)" + num_text(x1) + R"(,25]},{"k":"line","a":[)" +
           num_text(x1) + R"(,25],"b":[)" + num_text(x0) + R"(,25]},{"k":"line","a":[)" + num_text(x0) +
           R"(,25],"b":[)" + num_text(x0) + R"(,15]}]]}]})",
       R"({"id":"e2","type":"extrude","sketch":"s2","distance":)" + num_text(height) + R"(,"operation":"join"})",
       R"({"id":"m1","type":"mirror","body":0,"features":["e2"],"origin":[)" + num_text(plane) +
           R"(,0,0],"normal":[1,0,0],"merge":true})",
       x});
}

inline std::string src_json(const char* el, const Point& p, const Point& d, const Stored* stored) {
  return R"({"el":")" + std::string(el) + "\"," + pick_json(p, d, 0, stored).substr(1);
}

inline std::string work_plane(const std::string& src) {
  return R"({"id":"x","type":"workPlane","baseSrc":)" + src + R"(,"axisSrc":null,"origin":[0,0,0],"normal":[0,0,1]})";
}
inline std::string work_axis(const std::string& src) {
  return R"({"id":"x","type":"workAxis","refs":[{"src":)" + src + "}]}";
}

// A sketch above the part projecting the picked edge.
inline std::string projection(const std::string& src) {
  return R"({"id":"x","type":"sketch","plane":{"origin":[0,0,40],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[],)"
         R"("sketch":{"entities":[{"srcM":)" +
         src + "}]}}";
}

// A plate 80 x 40 x 10 and, after the edit, a slot 10 wide cut 3 deep across its top, where the pick lies.
inline std::string slotted(bool slot, const std::string& x) {
  std::vector<std::string> features{curved_plate_features(80, 40, 10)};
  if (slot)
    features.push_back(
        R"({"id":"s9","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[)"
        R"({"loops":[[{"k":"line","a":[35,-5],"b":[45,-5]},{"k":"line","a":[45,-5],"b":[45,45]},)"
        R"({"k":"line","a":[45,45],"b":[35,45]},{"k":"line","a":[35,45],"b":[35,-5]}]]}]},)"
        R"({"id":"cut","type":"extrude","sketch":"s9","distance":3,"reverse":true,"operation":"cut"})");
  features.push_back(x);
  return features_doc(features);
}

struct WorkRow {
  const char* name;
  // The part before and after the edit, with the work feature or sketch "x" made of the source's text.
  std::function<std::string(const std::string&src)> before, after;
  const char* el;  // "face" or "edge"
  Point p_before, p_after, d;
};
inline void PrintTo(const WorkRow& r, std::ostream* os) { *os << r.name; }

inline const std::vector<WorkRow>& work_rows() {
  static const std::vector<WorkRow> rows{
      {"work_plane_on_the_mirror_copy_s_top_plane_40_to_45",
       [](const std::string& src) { return mirrored_boss(10, 20, 10, 40, work_plane(src)); },
       [](const std::string& src) { return mirrored_boss(10, 20, 15, 45, work_plane(src)); },
       "face",
       {65, 20, 20},
       {75, 20, 25},
       {0, 0, 1}},
      {"work_axis_on_the_mirror_copy_s_outer_top_edge_plane_40_to_47",
       [](const std::string& src) { return mirrored_boss(10, 20, 10, 40, work_axis(src)); },
       [](const std::string& src) { return mirrored_boss(10, 20, 10, 47, work_axis(src)); },
       "edge",
       {70, 20, 20},
       {84, 20, 20},
       {0, 1, 0}},
      {"projected_edge_of_the_mirror_copy_s_outer_top_edge_plane_40_to_47",
       [](const std::string& src) { return mirrored_boss(10, 20, 10, 40, projection(src)); },
       [](const std::string& src) { return mirrored_boss(10, 20, 10, 47, projection(src)); },
       "edge",
       {70, 20, 20},
       {84, 20, 20},
       {0, 1, 0}},
      // Both pieces of the top lie on one plane: the plane stands on it, picked in the gap between them.
      {"work_plane_on_a_top_a_slot_cut_in_two_picked_in_the_gap",
       [](const std::string& src) { return slotted(false, work_plane(src)); },
       [](const std::string& src) { return slotted(true, work_plane(src)); },
       "face",
       {40, 20, 10},
       {20, 20, 10},
       {0, 0, 1}},
  };
  return rows;
}

// Edits after which another element lies where the picked one stood: a boss 6 wide mirrored about x = 40, the mirror
// plane moved by the copy's width, so the copy's inner top edge stands where its outer one stood, and the outer one
// stands clear of the plate's side. The reference fails as ambiguous.
inline const std::vector<WorkRow>& ambiguous_work_rows() {
  static const std::vector<WorkRow> rows{
      {"work_axis_on_the_mirror_copy_s_outer_top_edge_plane_40_to_43",
       [](const std::string& src) { return mirrored_boss(12, 18, 10, 40, work_axis(src)); },
       [](const std::string& src) { return mirrored_boss(12, 18, 10, 43, work_axis(src)); },
       "edge",
       {68, 20, 20},
       {74, 20, 20},
       {0, 1, 0}},
      {"projected_edge_of_the_mirror_copy_s_outer_top_edge_plane_40_to_43",
       [](const std::string& src) { return mirrored_boss(12, 18, 10, 40, projection(src)); },
       [](const std::string& src) { return mirrored_boss(12, 18, 10, 43, projection(src)); },
       "edge",
       {68, 20, 20},
       {74, 20, 20},
       {0, 1, 0}},
  };
  return rows;
}
inline constexpr const char* kAmbiguousEdge = "the picked edge is ambiguous after an earlier change; pick it again";

// Of a reference's numbers as the page reads them (its kind, point, direction, radius, start and end), those the
// pick decides: a plane's height and normal (its origin lies where it was picked), a line's two ends.
inline std::vector<double> decided_by_the_pick(const std::vector<double>& n) {
  if (n.size() != 14) return {};
  if (n[0] == 3) return {3, n[3], n[4], n[5], n[6]};
  if (n[0] == 1) return {1, n[8], n[9], n[10], n[11], n[12], n[13]};
  return {-1};
}

}  // namespace korvel::work_rows
