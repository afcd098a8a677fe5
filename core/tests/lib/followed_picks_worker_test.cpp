// Picks that follow their edge or face through an edit of an earlier feature, as a user meets them in the
// open program: one worker rebuilds a part and the names its picks resolved to are stored in the document as
// the page stores them; then the part after one change is rebuilt with its picks as stored, in that warm
// worker, in a worker that never saw the part, and in the first worker after it was restarted. All three answer
// the same bundle, byte for byte: the document alone decides. Each either keeps its element (the volume and
// area of the edited part built with its picks placed fresh) or fails loudly, never on another element.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/json/json_text.h"
#include "edited_parts.h"
#include "json.h"
#include "kernel_worker.h"
#include "model/document.h"
#include "occt/exchange.h"
#include "rebuild/rebuild.h"
#include "worker_rebuild.h"

namespace korvel {
namespace {

using testing::member;
using testing::with_hooks;

struct Built {
  std::vector<std::string> failed;  // "id: error"
  std::vector<double> volumes, areas;
  Value features;  // the statuses as sent
};

Built rebuild(KernelWorker& worker, const std::string& doc) {
  Built out;
  const Reply r = testing::rebuild_in(worker, doc);
  EXPECT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  if (r.kind != Reply::Kind::Bytes || r.body.size() < 4) return out;
  auto header = json::parse_value(testing::bundle_summary(r.body));
  EXPECT_TRUE(header.ok());
  if (!header.ok()) return out;
  out.features = *member(*header, "features");
  for (const Value& s : out.features.items)
    if (!member(s, "ok")->b) out.failed.push_back(member(s, "id")->s + ": " + member(s, "error")->s);
  for (const Value& b : member(*header, "bodies")->items) {
    out.volumes.push_back(member(b, "volume")->number());
    out.areas.push_back(member(b, "area")->number());
  }
  return out;
}

// ---------------------------------------------------------------- documents

using testing::num;
using testing::vec;

using Pt = std::pair<double, double>;

// How a sketch's region comes: drawn as lines with ids, as the page stores every sketch, so its sides are named
// after their curves; or as a bare loop, as a hand-made document holds it, its sides named by their place in it.
enum class Sides { drawn, bare };

// The lines of a closed polygon, "a" and "b" members each, in the polygon's order.
std::vector<std::string> polygon_lines(const std::vector<Pt>& pts) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Pt& a = pts[i];
    const Pt& b = pts[(i + 1) % pts.size()];
    lines.push_back(R"("k":"line","a":[)" + num(a.first) + "," + num(a.second) + R"(],"b":[)" + num(b.first) + "," +
                    num(b.second) + "]");
  }
  return lines;
}

// A closed polygon sketched on a plane given by origin, x direction and normal; `geom` holds curves besides the
// sides (an axis). Drawn, side i is the line "<id>e<i>".
std::string polygon_sketch(const std::string& id, const std::vector<Pt>& pts, const std::string& plane,
                           const std::string& geom = "[]", Sides sides = Sides::drawn) {
  std::string loop, curves = geom.substr(1, geom.size() - 2);
  const std::vector<std::string> lines = polygon_lines(pts);
  for (size_t i = 0; i < lines.size(); ++i) {
    loop += std::string(i ? "," : "") + "{" + lines[i] + "}";
    if (sides == Sides::drawn)
      curves +=
          std::string(curves.empty() ? "" : ",") + R"({"id":")" + id + "e" + std::to_string(i) + "\"," + lines[i] + "}";
  }
  return R"({"id":")" + id + R"(","type":"sketch","plane":)" + plane + R"(,"geom":[)" + curves +
         R"(],"regions":[{"loops":[[)" + loop + "]]}]}";
}

const std::string kXY = R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]})";

std::string rect(double x0, double y0, double x1, double y1, Sides sides = Sides::drawn) {
  return polygon_sketch("s1", {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, kXY, "[]", sides);
}

std::string extrude(const std::string& id, const std::string& sketch, double distance, const std::string& op = "new",
                    const std::string& more = "") {
  return R"({"id":")" + id + R"(","type":"extrude","sketch":")" + sketch + R"(","distance":)" + num(distance) +
         R"(,"operation":")" + op + "\"" + more + "}";
}

std::string doc(const std::vector<std::string>& features) {
  std::string s = R"({"features":[)";
  for (size_t i = 0; i < features.size(); ++i) s += (i ? "," : "") + features[i];
  return s + "]}";
}

std::string subref(double x, double y, double z, double dx, double dy, double dz) {
  return R"({"body":0,"p":)" + vec(x, y, z) + R"(,"d":)" + vec(dx, dy, dz) + "}";
}

// The same pick on another body.
std::string on_body(int body, const std::string& pick) {
  return R"({"body":)" + std::to_string(body) + pick.substr(pick.find(','));
}

std::string fillet(const std::string& picks, double r) {
  return R"({"id":"x","type":"fillet","edges":[)" + picks + R"(],"radius":)" + num(r) + "}";
}
std::string chamfer(const std::string& picks, double d) {
  return R"({"id":"x","type":"chamfer","edges":[)" + picks + R"(],"distance":)" + num(d) + "}";
}
std::string shell(const std::string& picks, const std::string& id = "x") {
  return R"({"id":")" + id + R"(","type":"shell","faces":[)" + picks + R"(],"thickness":1})";
}
std::string hole(const std::string& positions, const std::string& normal) {
  return R"({"id":"x","type":"hole","body":0,"normal":)" + normal +
         R"(,"diameter":6,"depth":0,"through":true,"positions":[)" + positions + "]}";
}

// The L bracket of the walk-through: a foot along x and a wall along y, both `t` thick, extruded 30 along z.
std::string bracket(double foot, double wall, double t) {
  return polygon_sketch("s1", {{0, 0}, {foot, 0}, {foot, t}, {t, t}, {t, wall}, {0, wall}}, kXY);
}

// An 80 x 40 x 10 plate with a 10 high boss from x0 to x1 (y 15 to 25), repeated by `copies`, and a fillet.
std::string bossed_plate(double x0, double x1, const std::string& copies, const std::string& picks) {
  return doc({rect(0, 0, 80, 40), extrude("e1", "s1", 10),
              polygon_sketch("s2", {{x0, 15}, {x1, 15}, {x1, 25}, {x0, 25}},
                             R"({"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]})"),
              extrude("e2", "s2", 10, "join"), copies, fillet(picks, 1)});
}

std::string pattern(double count, double spacing) {
  return R"({"id":"p1","type":"patternRect","body":0,"features":["e2"],"dir1":[1,0,0],"count1":)" + num(count) +
         R"(,"spacing1":)" + num(spacing) + "}";
}

// A 2 mm sheet on the rectangle [0, 40] x [0, depth] (top face at z 2) with a 90° flange of `length` bent up
// off its edge y = 0: the flange's inner face lies at y -2, from z 4 up, its outer face at y -4.
std::string flanged_sheet(double depth, double length, const std::string& dependent) {
  return doc({rect(0, 0, 40, depth),
              R"({"id":"f1","type":"smFace","sketch":"s1","thickness":2,"bendRadius":2,"kFactor":0.44})",
              R"({"id":"fl","type":"smFlange","edge":{"body":0,"p":[20,0,2]},"angle":90,"length":)" + num(length) + "}",
              dependent});
}

// A STEP file of a 40 x 30 box of that height, as another program would write it again after a change; the
// same path every time, as a derive feature names it.
std::string box_step(double height) {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("korvel-followed-picks-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() { std::filesystem::remove_all(path); }
  };
  static const Folder folder;
  const std::string path = (folder.path / "source.step").string();
  auto box = document_from_json(doc({rect(0, 0, 40, 30), extrude("e1", "s1", height)}));
  EXPECT_TRUE(box.ok());
  if (!box.ok()) return path;
  const RebuildOutput built = rebuild_document(*box);
  EXPECT_EQ(built.bodies.size(), 1u);
  const auto written = write_step_iges(built.bodies, {"Box"}, {}, "Box", false, path);
  EXPECT_TRUE(written.ok()) << written.error();
  return path;
}

// A plate of height h with two square bosses joined on top from one sketch of two regions.
std::string two_bosses(double h, const std::string& picks) {
  const std::string top = R"({"origin":[0,0,)" + num(h) + R"(],"xDir":[1,0,0],"normal":[0,0,1]})";
  const std::string first = polygon_sketch("s2", {{5, 5}, {15, 5}, {15, 15}, {5, 15}}, top);
  const std::string second = polygon_sketch("s2b", {{25, 5}, {35, 5}, {35, 15}, {25, 15}}, top);
  // the second sketch's curves and region joined into the first's
  const auto geom = [](const std::string& s) {
    const size_t at = s.find(R"("geom":[)") + 8;
    return s.substr(at, s.find(R"(],"regions")") - at);
  };
  const auto regions = [](const std::string& s) {
    const size_t at = s.find(R"("regions":[)") + 11;
    return s.substr(at, s.size() - 2 - at);
  };
  const std::string s2 = first.substr(0, first.find(R"(,"geom")")) + R"(,"geom":[)" + geom(first) + "," + geom(second) +
                         R"(],"regions":[)" + regions(first) + "," + regions(second) + "]}";
  return doc({rect(0, 0, 40, 20), extrude("e1", "s1", h), s2, extrude("e2", "s2", 5, "join"), fillet(picks, 1)});
}

// The L bracket drawn as sketch curves (foot 60, wall 40, thickness 6), its foot's outer corner cut off by a
// line `corner` long when that is not 0, as a sketch chamfer would: the lines beside it are trimmed and a new
// one comes between them.
std::string bracket_curves(double corner) {
  std::vector<std::pair<std::string, std::pair<Pt, Pt>>> lines{{"foot", {{0, 0}, {60, 0}}},
                                                               {"end", {{60, 0}, {60, 6 - corner}}}};
  if (corner > 0) lines.push_back({"corner", {{60, 6 - corner}, {60 - corner, 6}}});
  lines.push_back({"footTop", {{60 - corner, 6}, {6, 6}}});
  lines.push_back({"inner", {{6, 6}, {6, 40}}});
  lines.push_back({"wallTop", {{6, 40}, {0, 40}}});
  lines.push_back({"back", {{0, 40}, {0, 0}}});
  std::string geom, loop;
  for (const auto& [id, ends] : lines) {
    const std::string ab = R"("a":[)" + num(ends.first.first) + "," + num(ends.first.second) + R"(],"b":[)" +
                           num(ends.second.first) + "," + num(ends.second.second) + "]";
    geom += std::string(geom.empty() ? "" : ",") + R"({"id":")" + id + R"(","k":"line",)" + ab + "}";
    loop += std::string(loop.empty() ? "" : ",") + R"({"k":"line",)" + ab + "}";
  }
  return R"({"id":"s1","type":"sketch","plane":)" + kXY + R"(,"geom":[)" + geom + R"(],"regions":[{"loops":[[)" + loop +
         "]]}]}";
}

// A 40 x 20 block, extruded 10 ("e1"), with a notch 10 wide and 5 deep in its top, drawn as sketch curves: the
// line "top" runs the whole width from (40, 20) to (0, 20) and the notch's three lines cut it in three. With
// `redrawn` 1 the notch's first line was deleted and drawn again: it comes last among the curves, so the page's
// region finder starts the block's loop at another side (the top's right piece now before its left one) and lists
// the block as region 0 instead of 1. The regions are as the page computes them.
std::string notched_block(double redrawn, const std::string& picks) {
  const std::string n1 = R"({"id":"n1","k":"line","a":[10,20],"b":[10,15]})";
  const std::string outline =
      R"({"id":"bottom","k":"line","a":[0,0],"b":[40,0]},{"id":"right","k":"line","a":[40,0],"b":[40,20]},)"
      R"({"id":"top","k":"line","a":[40,20],"b":[0,20]},{"id":"left","k":"line","a":[0,20],"b":[0,0]},)"
      R"({"id":"n2","k":"line","a":[10,15],"b":[20,15]},{"id":"n3","k":"line","a":[20,15],"b":[20,20]})";
  const auto region = [](const std::vector<Pt>& pts) {
    const std::string one = polygon_sketch("", pts, kXY);
    return one.substr(one.find(R"({"loops")"), one.rfind(']') - one.find(R"({"loops")"));
  };
  const std::string notch = region(redrawn != 0 ? std::vector<Pt>{{20, 20}, {10, 20}, {10, 15}, {20, 15}}
                                                : std::vector<Pt>{{10, 20}, {10, 15}, {20, 15}, {20, 20}});
  const std::string block = region(
      redrawn != 0 ? std::vector<Pt>{{0, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 15}, {10, 15}, {10, 20}, {0, 20}}
                   : std::vector<Pt>{{10, 15}, {10, 20}, {0, 20}, {0, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 15}});
  const std::string geom = redrawn != 0 ? outline + R"(,{"id":"n1b")" + n1.substr(n1.find(',')) : n1 + "," + outline;
  const std::string regions = redrawn != 0 ? block + "," + notch : notch + "," + block;
  return doc(
      {R"({"id":"s1","type":"sketch","plane":)" + kXY + R"(,"geom":[)" + geom + R"(],"regions":[)" + regions + "]}",
       extrude("e1", "s1", 10, "new", redrawn != 0 ? R"(,"regions":[0])" : R"(,"regions":[1])"), fillet(picks, 2)});
}

// ---- picks on surface bodies swept from sketch curves

// An open L of two sketch lines in the XY plane: a floor from the origin to (w, 0), a wall from there to (w, 20),
// extruded 10 up as a surface ("e1").
std::string surface_l(double w) {
  return R"({"id":"s1","type":"sketch","plane":)" + kXY +
         R"(,"regions":[],"geom":[{"id":"floor","k":"line","a":[0,0],"b":[)" + num(w) +
         R"(,0]},{"id":"wall","k":"line","a":[)" + num(w) + R"(,0],"b":[)" + num(w) + R"(,20]}]})" + "," +
         extrude("e1", "s1", 10, "new", R"(,"surface":true)");
}

// ---------------------------------------------------------------- coil, thread, rib, emboss, sewn mesh

// A coil of a 2 x 2 square section centred 10 from the z axis, wound `turns` times at `pitch`: with whole
// turns its end section is the start section raised by pitch x turns, in the plane y = 0.
std::string coil_part(double pitch, double turns, const std::string& dependent) {
  return doc({polygon_sketch("s1", {{9, -1}, {11, -1}, {11, 1}, {9, 1}},
                             R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]})",
                             R"([{"id":"ax","k":"line","a":[0,0],"b":[0,1],"construction":true}])"),
              R"({"id":"c1","type":"coil","sketch":"s1","axis":"ax","pitch":)" + num(pitch) + R"(,"turns":)" +
                  num(turns) + "}",
              dependent});
}

// A bolt of radius 5 and 20 long up the z axis with a modelled thread of pitch 1 cut `length` up from its end:
// with a whole number of turns the groove runs out in a wall in the plane x = 0 on the side y > 0, whose edge
// on the bolt's face is the line x = 0, y = 5 about z = length. The bolt's circle drawn with its curve, or bare.
std::string threaded_bolt(double length, const std::string& dependent, Sides sides = Sides::drawn) {
  return doc({R"({"id":"s1","type":"sketch","plane":)" + kXY + R"(,"geom":[)" +
                  (sides == Sides::drawn ? R"({"id":"rod","k":"circle","c":[0,0],"r":5})" : "") +
                  "],"
                  R"("regions":[{"loops":[[{"k":"circle","c":[0,0],"r":5}]]}]})",
              extrude("e1", "s1", 20),
              R"({"id":"t1","type":"thread","body":0,"origin":[0,0,0],"axis":[0,0,1],"radius":5,"pitch":1,)"
              R"("length":)" +
                  num(length) + R"(,"external":true,"modeled":true})",
              dependent});
}

// A 40 x 20 plate 5 thick with a 5 thick wall of `wall` height along its edge x = 0, and a rib of `t` in the
// plane y = 10, its line running from the wall 5 below its top down to the plate at x = 35.
std::string ribbed_part(double wall, double t, const std::string& dependent) {
  return doc({polygon_sketch("s1", {{0, 0}, {40, 0}, {40, 20}, {0, 20}}, kXY), extrude("e1", "s1", 5),
              polygon_sketch("s2", {{0, 0}, {5, 0}, {5, 20}, {0, 20}},
                             R"({"origin":[0,0,5],"xDir":[1,0,0],"normal":[0,0,1]})"),
              extrude("e2", "s2", wall, "join"),
              R"({"id":"s3","type":"sketch","plane":{"origin":[0,10,0],"xDir":[1,0,0],"normal":[0,-1,0]},)"
              R"("geom":[{"id":"r","k":"line","a":[5,)" +
                  num(wall) + R"(],"b":[35,5]}],"regions":[]})",
              R"({"id":"r1","type":"rib","body":0,"path":{"sketch":"s3","geom":[]},"thickness":)" + num(t) + "}",
              dependent});
}

// The 40 x 30 x 10 plate with the square [x, x + 10] x [5, 15] of its top raised (or engraved) by `depth`.
std::string embossed_plate(double x, double depth, bool engrave, const std::string& dependent) {
  return doc({rect(0, 0, 40, 30), extrude("e1", "s1", 10),
              polygon_sketch("s2", {{x, 5}, {x + 10, 5}, {x + 10, 15}, {x, 15}},
                             R"({"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]})"),
              R"({"id":"m1","type":"emboss","sketch":"s2","depth":)" + num(depth) + R"(,"body":0)" +
                  (engrave ? R"(,"engrave":true)" : "") + "}",
              dependent});
}

// A 40 x 30 box of height h as a triangle mesh whose side x = 40 is split at the midpoint of its top edge,
// which the top's triangle does not share: the edge has three triangles on one side, so no clean mesh
// topology closes it and the solid comes of sewing.
std::string sewn_mesh_box(double h, const std::string& dependent) {
  const std::string positions = "0,0,0,40,0,0,40,30,0,0,30,0,0,0," + num(h) + ",40,0," + num(h) + ",40,30," + num(h) +
                                ",0,30," + num(h) + ",40,15," + num(h);
  return R"({"features":[{"id":"ms","type":"meshSolid","mesh":"m"},)" + dependent +
         R"(],"meshes":[{"id":"m","positions":[)" + positions +
         R"(],"indices":[0,2,1,0,3,2,4,5,6,4,6,7,0,1,5,0,5,4,2,3,7,2,7,6,3,0,4,3,4,7,1,2,6,1,6,8,1,8,5]}]})";
}

// An 80 x 40 x 10 plate with, when `notch` is set, a notch from x 30 to 50 and 10 deep cut through it at its
// front, which splits the front edges in two.
std::string notched_plate(bool notch, const std::string& dependent) {
  std::vector<std::string> features{rect(0, 0, 80, 40), extrude("e1", "s1", 10)};
  if (notch) {
    features.push_back(polygon_sketch("s2", {{30, 0}, {50, 0}, {50, 10}, {30, 10}}, kXY));
    features.push_back(extrude("e2", "s2", 10, "cut"));
  }
  features.push_back(dependent);
  return doc(features);
}

// The 80 x 40 x 10 plate with a slot 10 wide (x 35 to 45) and 5 deep cut into its top from its front edge,
// `length` long: 40 takes it across the whole top, which it splits in two.
std::string slotted_plate(double length, const std::string& dependent) {
  return doc({rect(0, 0, 80, 40), extrude("e1", "s1", 10),
              polygon_sketch("s2", {{35, 0}, {45, 0}, {45, length}, {35, length}},
                             R"({"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]})"),
              extrude("e2", "s2", 5, "cut", R"(,"reverse":true)"), dependent});
}

// The plate with a 60 x 30 layer 5 high joined on its top, flush with its front, suppressed when `suppressed` is
// set: the plate's own front top edge then lies 5 below the layer's, the nearest edge along it by far.
std::string layered_plate(bool suppressed, const std::string& dependent) {
  std::string layer = extrude("e2", "s2", 5, "join");
  if (suppressed) layer = layer.substr(0, layer.size() - 1) + R"(,"suppressed":true})";
  return doc({rect(0, 0, 80, 40), extrude("e1", "s1", 10),
              polygon_sketch("s2", {{10, 0}, {70, 0}, {70, 30}, {10, 30}},
                             R"({"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]})"),
              layer, dependent});
}

// A 40 x 30 plate of height h with two holes drilled up through it from the bottom at x 10 and 30, their centres
// given ids as the page gives them (`ids`), or none as an older file keeps them.
std::string drilled_plate(double h, bool ids, const std::string& dependent) {
  return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h),
              R"({"id":"h1","type":"hole","body":0,"normal":[0,0,-1],"diameter":6,"depth":0,"through":true,)"
              R"("positions":[[10,15,0],[30,15,0]])" +
                  std::string(ids ? R"(,"positionIds":["left","right"]})" : "}"),
              dependent});
}

// ---------------------------------------------------------------- the table

const std::string kEdgeSplit = "the picked edge was split by an earlier change; pick it again";
// A pick whose name holds a place in a list (a sheet piece's, a file's face's, a mesh triangle's, a copy's) only
// confirms the element under its point; when the edit moved its element away it fails rather than follow.
const std::string kEdgeChanged = "the picked edge changed with an earlier edit; pick it again";
const std::string kFaceChanged = "the picked face changed with an earlier edit; pick it again";
const std::string kEdgeAmbiguous = "the picked edge is ambiguous after an earlier change; pick it again";
const std::string kFaceSplit = "the picked face was split by an earlier change; pick it again";

struct Case {
  const char* name;
  // The part for the edit's value, with the dependent feature's picks.
  std::function<std::string(double, const std::string&)> part;
  double before, after;
  std::string pick;   // as stored when the part had the first value, before it was ever rebuilt
  std::string fresh;  // the same element picked on the edited part
  // The text the dependent feature fails with after the edit; empty: it keeps its element.
  std::string error = {};
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"fillet_top_edge_extrusion_10_to_20",
     [](double h, const std::string& p) { return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h), fillet(p, 3)}); },
     10, 20, subref(20, 0, 10, 1, 0, 0), subref(20, 0, 20, 1, 0, 0)},
    {"chamfer_top_edge_extrusion_10_to_30",
     [](double h, const std::string& p) { return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h), chamfer(p, 2)}); },
     10, 30, subref(20, 0, 10, 1, 0, 0), subref(20, 0, 30, 1, 0, 0)},
    {"fillet_vertical_edge_width_40_to_60",
     [](double w, const std::string& p) { return doc({rect(0, 0, w, 30), extrude("e1", "s1", 10), fillet(p, 3)}); },
     40, 60, subref(40, 0, 5, 0, 0, 1), subref(60, 0, 5, 0, 0, 1)},
    {"shell_top_face_extrusion_10_to_20",
     [](double h, const std::string& p) { return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h), shell(p)}); },
     10, 20, subref(20, 15, 10, 0, 0, 1), subref(20, 15, 20, 0, 0, 1)},
    {"chamfer_bracket_foot_end_foot_60_to_80",
     [](double foot, const std::string& p) {
       return doc({bracket(foot, 40, 6), extrude("e1", "s1", 30), R"({"id":"f1","type":"fillet","edges":[)" +
                                                                      subref(6, 40, 15, 0, 0, 1) + R"(],"radius":2})",
                   chamfer(p, 2)});
     },
     60, 80, subref(60, 6, 15, 0, 0, 1), subref(80, 6, 15, 0, 0, 1)},
    {"fillet_between_foot_and_wall_thickness_6_to_8",
     [](double t, const std::string& p) { return doc({bracket(60, 40, t), extrude("e1", "s1", 30), fillet(p, 4)}); },
     6, 8, subref(6, 6, 15, 0, 0, 1), subref(8, 8, 15, 0, 0, 1)},
    {"fillet_pocket_rim_pocket_moved_10",
     [](double x, const std::string& p) {
       return doc({rect(0, 0, 80, 40), extrude("e1", "s1", 10),
                   polygon_sketch("s2", {{x, 10}, {x + 20, 10}, {x + 20, 30}, {x, 30}},
                                  R"({"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]})"),
                   extrude("e2", "s2", 5, "cut", R"(,"reverse":true)"), fillet(p, 1)});
     },
     20, 30, subref(30, 10, 10, 1, 0, 0), subref(40, 10, 10, 1, 0, 0)},
    {"hole_top_face_extrusion_10_to_20",
     [](double h, const std::string& p) {
       return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h), hole(p, "[0,0,1]")});
     },
     10, 20, vec(20, 15, 10), vec(20, 15, 20)},
    // Beyond the walk-through.
    {"draft_side_face_width_40_to_60",
     [](double w, const std::string& p) {
       return doc({rect(0, 0, w, 30), extrude("e1", "s1", 10),
                   R"({"id":"x","type":"draft","faces":[)" + p +
                       R"(],"pull":[0,0,1],"angle":5,"fixedOrigin":[0,0,0],"fixedNormal":[0,0,1]})"});
     },
     40, 60, subref(40, 15, 5, 1, 0, 0), subref(60, 15, 5, 1, 0, 0)},
    {"chamfer_wall_top_wall_40_to_50",
     [](double wall, const std::string& p) {
       return doc({bracket(60, wall, 6), extrude("e1", "s1", 30), chamfer(p, 1)});
     },
     40, 50, subref(3, 40, 30, 1, 0, 0), subref(3, 50, 30, 1, 0, 0)},
    {"shell_after_a_fillet_extrusion_10_to_20",
     [](double h, const std::string& p) {
       return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h),
                   R"({"id":"f1","type":"fillet","edges":[)" + subref(40, 0, h / 2, 0, 0, 1) + R"(],"radius":3})",
                   shell(p)});
     },
     10, 20, subref(20, 15, 10, 0, 0, 1), subref(20, 15, 20, 0, 0, 1)},
    {"fillet_revolved_rim_height_10_to_15",
     [](double h, const std::string& p) {
       return doc({polygon_sketch("s1", {{5, 0}, {20, 0}, {20, h}, {5, h}},
                                  R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]})",
                                  R"([{"id":"ax","k":"line","a":[0,0],"b":[0,10]}])"),
                   R"({"id":"r1","type":"revolve","sketch":"s1","axis":"ax","angle":360})", fillet(p, 2)});
     },
     10, 15, subref(0, 20, 10, 0, 0, 1), subref(0, 20, 15, 0, 0, 1)},
    {"fillet_top_edge_symmetric_extrusion_10_to_20",
     [](double h, const std::string& p) {
       return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h, "new", R"(,"direction":"symmetric")"), fillet(p, 3)});
     },
     10, 20, subref(20, 0, 5, 1, 0, 0), subref(20, 0, 10, 1, 0, 0)},
    {"fillet_two_top_edges_extrusion_10_to_20",
     [](double h, const std::string& p) { return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h), fillet(p, 3)}); },
     10, 20, subref(20, 0, 10, 1, 0, 0) + "," + subref(40, 15, 10, 0, 1, 0),
     subref(20, 0, 20, 1, 0, 0) + "," + subref(40, 15, 20, 0, 1, 0)},
    {"hole_on_bracket_foot_thickness_6_to_8",
     [](double t, const std::string& p) {
       return doc({bracket(60, 40, t), extrude("e1", "s1", 30), hole(p, "[0,1,0]")});
     },
     6, 8, vec(40, 6, 15), vec(40, 8, 15)},
    // The boss rose with the plate, and its foot's edge now lies where its top edge lay: the name says one edge, the
    // point another.
    {"fillet_boss_top_edge_plate_10_to_20",
     [](double h, const std::string& p) {
       return doc({rect(0, 0, 80, 40), extrude("e1", "s1", h),
                   polygon_sketch("s2", {{20, 10}, {40, 10}, {40, 30}, {20, 30}},
                                  R"({"origin":[0,0,)" + num(h) + R"(],"xDir":[1,0,0],"normal":[0,0,1]})"),
                   extrude("e2", "s2", 10, "join"), fillet(p, 2)});
     },
     10, 20, subref(30, 10, 20, 1, 0, 0), "", kEdgeAmbiguous},
    // Risen by half its height, the boss's side lies where its top edge lay: the fillet follows the edge.
    {"fillet_boss_top_edge_plate_10_to_15",
     [](double h, const std::string& p) {
       return doc({rect(0, 0, 80, 40), extrude("e1", "s1", h),
                   polygon_sketch("s2", {{20, 10}, {40, 10}, {40, 30}, {20, 30}},
                                  R"({"origin":[0,0,)" + num(h) + R"(],"xDir":[1,0,0],"normal":[0,0,1]})"),
                   extrude("e2", "s2", 10, "join"), fillet(p, 2)});
     },
     10, 15, subref(30, 10, 20, 1, 0, 0), subref(30, 10, 25, 1, 0, 0)},
    // The shell's inner faces are named after the faces they were offset from: a fillet on the inner edge
    // along the far wall follows it, where the nearest edge would be no clear answer.
    {"fillet_shell_inner_edge_depth_30_to_40",
     [](double d, const std::string& p) {
       return doc({rect(0, 0, 40, d), extrude("e1", "s1", 10), shell(subref(20, 10, 10, 0, 0, 1), "sh"),
                   fillet(p, 0.5)});
     },
     30, 40, subref(20, 29, 1, 1, 0, 0), subref(20, 39, 1, 1, 0, 0)},
    // The loft's sides are named after the profile segments they were lofted from, and its caps as start and end.
    {"fillet_loft_top_edge_top_section_10_to_15",
     [](double z, const std::string& p) {
       return doc({polygon_sketch("a", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kXY),
                   polygon_sketch("b", {{2.5, 2.5}, {7.5, 2.5}, {7.5, 7.5}, {2.5, 7.5}},
                                  R"({"origin":[0,0,)" + num(z) + R"(],"xDir":[1,0,0],"normal":[0,0,1]})"),
                   R"({"id":"l1","type":"loft","sections":[{"sketch":"a"},{"sketch":"b"}]})", fillet(p, 0.5)});
     },
     10, 15, subref(5, 2.5, 10, 1, 0, 0), subref(5, 2.5, 15, 1, 0, 0)},
    // A sweep names its sides and caps the same way.
    {"fillet_sweep_end_edge_path_10_to_15",
     [](double h, const std::string& p) {
       return doc({polygon_sketch("a", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kXY),
                   R"({"id":"p","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]},)"
                   R"("geom":[{"id":"p1","k":"line","a":[5,0],"b":[5,)" +
                       num(h) + R"(]}],"regions":[]})",
                   R"({"id":"w1","type":"sweep","sketch":"a","path":{"sketch":"p","geom":[]}})", fillet(p, 0.5)});
     },
     10, 15, subref(5, 0, 10, 1, 0, 0), subref(5, 0, 15, 1, 0, 0)},
    // The sheet's faces are named after its pieces (the base face, the flange's leg and bend) by the feature that
    // made them, not after the sheet feature that rebuilt the sheet last: a pick whose edge the edit moved off its
    // point follows the piece's side.
    {"fillet_sheet_flange_far_edge_length_15_to_25",
     [](double l, const std::string& p) { return flanged_sheet(40, l, fillet(p, 0.5)); }, 15, 25,
     subref(20, -2, 19, 1, 0, 0), subref(20, -2, 29, 1, 0, 0)},
    {"chamfer_sheet_base_edge_depth_40_to_50",
     [](double d, const std::string& p) { return flanged_sheet(d, 15, chamfer(p, 0.5)); }, 40, 50,
     subref(20, 40, 2, 1, 0, 0), subref(20, 50, 2, 1, 0, 0)},
    // A derived STEP file's faces carry no names of their own there and are named by their place in the file,
    // which a file written again may change: the top edge, moved off its point, is not followed.
    {"fillet_derived_step_top_edge_source_height_10_to_20",
     [](double h, const std::string& p) {
       return doc({R"({"id":"d1","type":"derive","path":)" + json_quote(box_step(h)) + "}", fillet(p, 3)});
     },
     10, 20, subref(20, 0, 10, 1, 0, 0), "", kEdgeChanged},
    // Two regions of one sketch joined to the plate: each region's sides have names of their own.
    {"fillet_second_region_top_edge_plate_10_to_20", two_bosses, 10, 20, subref(30, 5, 15, 1, 0, 0),
     subref(30, 5, 25, 1, 0, 0)},
    // A tapered prism's sides are named through the draft's history.
    {"fillet_tapered_prism_top_edge_height_10_to_20",
     [](double h, const std::string& p) {
       return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h, "new", R"(,"taper":10)"), fillet(p, 1)});
     },
     10, 20, subref(20, 10 * 0.17632698070846498, 10, 1, 0, 0), subref(20, 20 * 0.17632698070846498, 20, 1, 0, 0)},
    // The walls of a hole drilled up from the bottom are named after the hole and its centre's id.
    {"chamfer_hole_rim_plate_10_to_20",
     [](double h, const std::string& p) { return drilled_plate(h, true, chamfer(p, 0.5)); }, 10, 20,
     subref(33, 15, 10, 0, 1, 0), subref(33, 15, 20, 0, 1, 0)},
    // Centres without ids, as older files keep them, name the walls by the centre's place: the rim moved up off
    // the point, which now lies on the wall's seam. The seam crosses the rim's direction and is no rim, so the
    // chamfer fails with the pick's text rather than with the builder's about an edge it cannot chamfer.
    {"chamfer_hole_rim_centres_without_ids_point_on_the_wall_seam",
     [](double h, const std::string& p) { return drilled_plate(h, false, chamfer(p, 0.5)); }, 10, 20,
     subref(33, 15, 10, 0, 1, 0), "", kEdgeChanged},
    // A pipe's wall and ends are named: a shell taking its end off follows the path's end.
    {"shell_pipe_end_path_10_to_15",
     [](double h, const std::string& p) {
       return doc({R"({"id":"p","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]},)"
                   R"("geom":[{"id":"p1","k":"line","a":[0,0],"b":[0,)" +
                       num(h) + R"(]}],"regions":[]})",
                   R"({"id":"t1","type":"pipe","path":{"sketch":"p","geom":[]},"diameter":4})", shell(p)});
     },
     10, 15, subref(0.5, 0, 10, 0, 0, 1), subref(0.5, 0, 15, 0, 0, 1)},
    // A box stitched of six patches keeps their names.
    {"fillet_stitched_box_top_edge_height_10_to_15",
     [](double h, const std::string& p) {
       const std::string at = R"({"origin":[0,0,)" + num(h) + R"(],"xDir":[1,0,0],"normal":[0,0,1]})";
       const std::vector<Pt> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, wall{{0, 0}, {10, 0}, {10, h}, {0, h}};
       const auto patch = [](const std::string& id) {
         return R"({"id":"p)" + id + R"(","type":"patch","sketch":")" + id + "\"}";
       };
       return doc({polygon_sketch("a", square, kXY), patch("a"), polygon_sketch("b", square, at), patch("b"),
                   polygon_sketch("c", wall, R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]})"), patch("c"),
                   polygon_sketch("d", wall, R"({"origin":[0,10,0],"xDir":[1,0,0],"normal":[0,-1,0]})"), patch("d"),
                   polygon_sketch("e", wall, R"({"origin":[0,0,0],"xDir":[0,1,0],"normal":[1,0,0]})"), patch("e"),
                   polygon_sketch("f", wall, R"({"origin":[10,0,0],"xDir":[0,1,0],"normal":[1,0,0]})"), patch("f"),
                   R"({"id":"st","type":"stitch","bodies":[0,1,2,3,4,5]})", fillet(p, 0.5)});
     },
     10, 15, subref(5, 0, 10, 1, 0, 0), subref(5, 0, 15, 1, 0, 0)},
    // A copy in a pattern's first row is labelled by its column and row, as every other row's, and a mirror's copy
    // by the mirror alone: a copy moved off the pick's point is followed.
    {"fillet_pattern_copy_spacing_20_to_25",
     [](double s, const std::string& p) { return bossed_plate(5, 15, pattern(3, s), p); }, 20, 25,
     subref(50, 15, 20, 1, 0, 0), subref(60, 15, 20, 1, 0, 0)},
    // The point now lies on the corner of the next copy, where three of its edges meet: the copy's name says one
    // edge, the point others.
    {"fillet_pattern_copy_count_3_to_4_spacing_20_to_15_point_on_another_copys_corner",
     [](double n, const std::string& p) { return bossed_plate(5, 15, pattern(n, n == 3 ? 20 : 15), p); }, 3, 4,
     subref(50, 15, 20, 1, 0, 0), "", kEdgeAmbiguous},
    {"fillet_mirrored_copy_boss_10_to_15_wide",
     [](double w, const std::string& p) {
       return bossed_plate(5, 5 + w,
                           R"({"id":"m1","type":"mirror","body":0,"origin":[40,0,0],"normal":[1,0,0],"features":["e2"]})", p);
     },
     10, 15, subref(65, 20, 20, 0, 1, 0), subref(60, 20, 20, 0, 1, 0)},
    // A two-way pattern labels its copies by column and row: a fillet where the copy of the second column and
    // row meets the plate follows that copy when a row is added and the rows close up, though the copies'
    // order in the pattern changed. The first row stands flush with the plate's front, so no other copy has
    // such an edge there.
    {"fillet_two_way_pattern_copy_rows_2_to_3_spacing_20_to_15",
     [](double rows, const std::string& p) {
       return doc({rect(0, 0, 80, 60), extrude("e1", "s1", 10),
                   polygon_sketch("s2", {{5, 0}, {15, 0}, {15, 10}, {5, 10}},
                                  R"({"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]})"),
                   extrude("e2", "s2", 10, "join"),
                   R"({"id":"p1","type":"patternRect","body":0,"features":["e2"],"dir1":[1,0,0],"count1":3,)"
                   R"("spacing1":20,"dir2":[0,1,0],"count2":)" +
                       num(rows) + R"(,"spacing2":)" + num(rows == 2 ? 20 : 15) + "}",
                   fillet(p, 1)});
     },
     2, 3, subref(30, 20, 10, 1, 0, 0), subref(30, 15, 10, 1, 0, 0)},
    // A slab grown from the plate's top face has walls named after the face's edges: a fillet along the slab's
    // front top edge follows it up when the plate grows taller.
    {"fillet_thickened_face_wall_edge_plate_10_to_20",
     [](double h, const std::string& p) {
       return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h),
                   R"({"id":"t1","type":"thicken","faces":[{"body":0,"p":)" + vec(20, 15, h) +
                       R"(}],"distance":2,"mode":"face"})",
                   fillet(p, 0.5)});
     },
     10, 20, on_body(1, subref(20, 0, 12, 1, 0, 0)), on_body(1, subref(20, 0, 22, 1, 0, 0))},
    // A line added to the sketch (the foot's corner cut off) comes before the wall's top in the loop: the chamfer
    // on the wall's top edge, which did not move, stays there rather than taking the name its place had.
    {"chamfer_bracket_wall_top_foot_corner_cut_0_to_2",
     [](double c, const std::string& p) { return doc({bracket_curves(c), extrude("e1", "s1", 30), chamfer(p, 2)}); },
     0, 2, subref(3, 40, 30, 1, 0, 0), subref(3, 40, 30, 1, 0, 0)},
    // The notch's first line deleted and drawn again: the fillet on the top edge's right piece stays there.
    {"fillet_notched_top_right_piece_notch_line_redrawn", notched_block, 0, 1, subref(30, 20, 10, 1, 0, 0),
     subref(30, 20, 10, 1, 0, 0)},
    // Picks on a surface extruded from open sketch curves: its faces are named after the curves.
    {"fillet_surface_corner_edge_floor_30_to_40",
     [](double w, const std::string& p) { return doc({surface_l(w), fillet(p, 2)}); }, 30, 40,
     subref(30, 0, 5, 0, 0, 1), subref(40, 0, 5, 0, 0, 1)},
    {"hole_surface_wall_floor_30_to_40",
     [](double w, const std::string& p) { return doc({surface_l(w), hole(p, "[1,0,0]")}); }, 30, 40,
     vec(30, 10, 5), vec(40, 10, 5)},
    // The surface offset 2 to the inside of the L: its faces are named after those it was offset from.
    {"fillet_offset_surface_corner_floor_30_to_40",
     [](double w, const std::string& p) {
       return doc({surface_l(w), R"({"id":"t1","type":"thicken","body":0,"mode":"body","distance":2})", fillet(p, 1)});
     },
     30, 40, subref(28, 2, 5, 0, 0, 1), subref(38, 2, 5, 0, 0, 1)},

    // Coil, thread, rib, emboss and a mesh sewn into a solid: picks on the faces they made follow them, and fail
    // where another edge came to lie under the point: the coil's end moved on, and the edge between two of its half
    // turns now lies where the end lay; the thread's runout moved up and a turn now runs where it was.
    {"chamfer_coil_end_edge_turns_2_to_3",
     [](double n, const std::string& p) { return coil_part(5, n, chamfer(p, 0.3)); }, 2, 3,
     subref(10, 0, 11, 1, 0, 0), "", kEdgeAmbiguous},
    {"chamfer_coil_end_edge_pitch_5_to_6",
     [](double pitch, const std::string& p) { return coil_part(pitch, 2, chamfer(p, 0.3)); }, 5, 6,
     subref(10, 0, 11, 1, 0, 0), "", kEdgeAmbiguous},
    // The runout's edge is named by the flank's place in the thread's triangle: a place in a list only confirms the
    // edge under the point, and the turn there is another edge.
    {"chamfer_thread_runout_edge_length_10_to_15",
     [](double l, const std::string& p) { return threaded_bolt(l, chamfer(p, 0.1)); }, 10, 15,
     subref(0, 5, 10, 0, 0, 1), "", kEdgeChanged},
    // The bolt's circle as a bare loop: its side is named by its place, and the runout's edge moved up off the
    // point, where a turn of the thread now runs: no edge of the runout, so the pick's text, not the builder's.
    {"chamfer_thread_runout_edge_length_10_to_15_bolt_without_curves_point_on_a_turn",
     [](double l, const std::string& p) { return threaded_bolt(l, chamfer(p, 0.1), Sides::bare); }, 10, 15,
     subref(0, 5, 10, 0, 0, 1), "", kEdgeChanged},
    {"fillet_rib_foot_thickness_2_to_3",
     [](double t, const std::string& p) { return ribbed_part(35, t, fillet(p, 1)); }, 2, 3,
     subref(20, 9, 5, 1, 0, 0), subref(20, 8.5, 5, 1, 0, 0)},
    {"chamfer_rib_slope_wall_35_to_45",
     [](double wall, const std::string& p) { return ribbed_part(wall, 2, chamfer(p, 0.5)); }, 35, 45,
     subref(20, 9, 20, 30, 0, -30), subref(20, 9, 25, 30, 0, -40)},
    {"fillet_emboss_top_edge_depth_1_to_2",
     [](double d, const std::string& p) { return embossed_plate(5, d, false, fillet(p, 0.5)); }, 1, 2,
     subref(10, 5, 11, 1, 0, 0), subref(10, 5, 12, 1, 0, 0)},
    // The boss moved by its width: its left edge now stands where its right one stood.
    {"fillet_emboss_side_edge_sketch_moved_10",
     [](double x, const std::string& p) { return embossed_plate(x, 2, false, fillet(p, 0.5)); }, 5, 15,
     subref(15, 5, 11, 0, 0, 1), "", kEdgeAmbiguous},
    {"fillet_emboss_side_edge_sketch_moved_7",
     [](double x, const std::string& p) { return embossed_plate(x, 2, false, fillet(p, 0.5)); }, 5, 12,
     subref(15, 5, 11, 0, 0, 1), subref(22, 5, 11, 0, 0, 1)},
    {"chamfer_engraved_floor_edge_depth_1_to_2",
     [](double d, const std::string& p) { return embossed_plate(5, d, true, chamfer(p, 0.3)); }, 1, 2,
     subref(10, 5, 9, 1, 0, 0), subref(10, 5, 8, 1, 0, 0)},
    // A mesh's faces are named by their triangles' places, which only confirm: the top moved off the points.
    // The edge's point now lies on the front's diagonal, which crosses the picked edge's direction: no edge of
    // the box's top, so the fillet fails with the pick's text, not the builder's about an edge it cannot round.
    {"fillet_sewn_mesh_top_edge_height_10_to_20_point_on_the_front_diagonal",
     [](double h, const std::string& p) { return sewn_mesh_box(h, fillet(p, 2)); }, 10, 20,
     subref(20, 0, 10, 1, 0, 0), "", kEdgeChanged},
    {"hole_sewn_mesh_top_face_height_10_to_20",
     [](double h, const std::string& p) { return sewn_mesh_box(h, hole(p, "[0,0,1]")); }, 10, 20,
     vec(10, 20, 10), "", kFaceChanged},
    // A hand-made sketch of bare loops, without its curves: its sides are named by their place in the loop, which
    // only confirms the element under the pick's point. The edit moved the edge (the face) off it: loud.
    {"fillet_top_edge_extrusion_10_to_20_sketch_without_curves",
     [](double h, const std::string& p) {
       return doc({rect(0, 0, 40, 30, Sides::bare), extrude("e1", "s1", h), fillet(p, 3)});
     },
     10, 20, subref(20, 0, 10, 1, 0, 0), "", kEdgeChanged},
    {"draft_side_face_width_40_to_60_sketch_without_curves",
     [](double w, const std::string& p) {
       return doc({rect(0, 0, w, 30, Sides::bare), extrude("e1", "s1", 10),
                   R"({"id":"x","type":"draft","faces":[)" + p +
                       R"(],"pull":[0,0,1],"angle":5,"fixedOrigin":[0,0,0],"fixedNormal":[0,0,1]})"});
     },
     40, 60, subref(40, 15, 5, 1, 0, 0), "", kFaceChanged},
    // Found by name wherever the worker ran before: the bottom edge is now the nearer one.
    {"fillet_top_edge_extrusion_10_to_50",
     [](double h, const std::string& p) { return doc({rect(0, 0, 40, 30), extrude("e1", "s1", h), fillet(p, 3)}); },
     10, 50, subref(20, 0, 10, 1, 0, 0), subref(20, 0, 50, 1, 0, 0)},
    // A notch cut in before the fillet splits its edge: the piece under the stored point is kept; a point in the
    // notch lies on neither piece, and the fillet says so rather than round another edge.
    {"fillet_front_top_edge_notch_cut_in_point_in_the_notch",
     [](double n, const std::string& p) { return notched_plate(n != 0, fillet(p, 2)); }, 0, 1,
     subref(40, 0, 10, 1, 0, 0), "", kEdgeSplit},
    {"fillet_front_top_edge_notch_cut_in_point_on_the_left_piece",
     [](double n, const std::string& p) { return notched_plate(n != 0, fillet(p, 2)); }, 0, 1,
     subref(20, 0, 10, 1, 0, 0), subref(20, 0, 10, 1, 0, 0)},
    // As near to the notch's edges as to the left piece's end: the piece, which carries the name, is kept.
    {"fillet_front_top_edge_notch_cut_in_point_at_the_left_piece_end",
     [](double n, const std::string& p) { return notched_plate(n != 0, fillet(p, 2)); }, 0, 1,
     subref(30.3, 0, 10, 1, 0, 0), subref(20, 0, 10, 1, 0, 0)},
    // A slot lengthened across the face a shell removes splits it the same way. (A shell of the slotted plate
    // comes out of the kernel a little different from one run to the next, so the half that is kept is
    // thickened instead, which comes out the same every time.)
    {"shell_top_face_slot_lengthened_across_point_in_the_slot",
     [](double l, const std::string& p) { return slotted_plate(l, shell(p)); }, 20, 40, subref(40, 30, 10, 0, 0, 1),
     "", kFaceSplit},
    {"thicken_top_face_slot_lengthened_across_point_on_the_right_half",
     [](double l, const std::string& p) {
       return slotted_plate(l, R"({"id":"x","type":"thicken","faces":[)" + p + R"(],"distance":2,"mode":"face"})");
     },
     20, 40, subref(60, 20, 10, 0, 0, 1), subref(60, 20, 10, 0, 0, 1)},
    // A flange on the front edge of a sheet whose face was drawn 10 longer towards the front: the edge is named
    // after the sheet feature's one face and its side, and is followed to y -10.
    {"sheet_flange_front_edge_face_grown_forward_10",
     [](double y0, const std::string& p) {
       return doc({rect(0, y0, 40, 40),
                   R"({"id":"f1","type":"smFace","sketch":"s1","thickness":2,"bendRadius":2,"kFactor":0.44})",
                   R"({"id":"x","type":"smFlange","edge":)" + p + R"(,"angle":90,"length":15})"});
     },
     0, -10, subref(20, 0, 2, 1, 0, 0), subref(20, -10, 2, 1, 0, 0)},
    // The layer under the fillet suppressed: its edge is gone, and nothing else is taken for it.
    {"fillet_layer_top_edge_layer_suppressed",
     [](double s, const std::string& p) { return layered_plate(s != 0, fillet(p, 1)); }, 0, 1,
     subref(40, 0, 15, 1, 0, 0), "", "referenced edge no longer exists"},
};

class FollowedPicks : public ::testing::TestWithParam<Case> {};

// One stored pick as the page keeps it: an edge or face (with its body) or a hole's position.
struct StoredPick {
  std::optional<Index> body;  // none for a hole's position
  Vec3 p{};
  std::optional<Vec3> d;
  std::string name;
};

Vec3 vec3(const Value& v) { return {v.items.at(0).number(), v.items.at(1).number(), v.items.at(2).number()}; }

// The case's picks as written in its table.
std::vector<StoredPick> parse_picks(const std::string& text) {
  auto list = json::parse_value("[" + text + "]");
  EXPECT_TRUE(list.ok());
  std::vector<StoredPick> out;
  if (!list.ok()) return out;
  for (const Value& v : list->items) {
    StoredPick pick;
    if (v.type == Value::Type::Array) {
      pick.p = vec3(v);
    } else {
      pick.body = static_cast<Index>(member(v, "body")->number());
      pick.p = vec3(*member(v, "p"));
      if (const Value* d = member(v, "d")) pick.d = vec3(*d);
      if (const Value* n = member(v, "name")) pick.name = n->s;
    }
    out.push_back(pick);
  }
  return out;
}

// The picks written back into the dependent feature: edges and faces with their names; positions inside the
// hole's list, their names as the member that follows it.
std::string render(const std::vector<StoredPick>& picks) {
  std::string out, names;
  bool named = false;
  for (size_t i = 0; i < picks.size(); ++i) {
    const StoredPick& k = picks[i];
    const std::string sep = i ? "," : "";
    if (!k.body) {
      out += sep + vec(k.p[0], k.p[1], k.p[2]);
      names += sep + json_quote(k.name);
      named = named || !k.name.empty();
      continue;
    }
    out += sep + R"({"body":)" + std::to_string(*k.body) + R"(,"p":)" + vec(k.p[0], k.p[1], k.p[2]);
    if (k.d) out += R"(,"d":)" + vec((*k.d)[0], (*k.d)[1], (*k.d)[2]);
    if (!k.name.empty()) out += R"(,"name":)" + json_quote(k.name);
    out += "}";
  }
  if (named) out += R"(],"positionNames":[)" + names;
  return out;
}

// What the page stores after an answer: for each pick the dependent feature ("x") reports, its name, and its
// place when that moved. Picks it does not report stay exactly as stored.
std::vector<StoredPick> stored_after(std::vector<StoredPick> picks, const Value& features) {
  for (const Value& s : features.items) {
    if (member(s, "id")->s != "x") continue;
    const Value* reported = member(s, "picks");
    if (reported == nullptr) continue;
    for (const Value& f : reported->items) {
      StoredPick& k = picks.at(static_cast<size_t>(member(f, "i")->number()));
      k.p = vec3(*member(f, "p"));
      if (const Value* d = member(f, "d")) k.d = vec3(*d);
      k.name = member(f, "name")->s;
    }
  }
  return picks;
}

const Value* status_of_x(const Built& b) {
  for (const Value& s : b.features.items)
    if (member(s, "id")->s == "x") return &s;
  return nullptr;
}

void expect_same_part(const Built& got, const Built& want, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_TRUE(got.failed.empty()) << got.failed.front();
  ASSERT_EQ(got.volumes.size(), want.volumes.size());
  for (size_t i = 0; i < want.volumes.size(); ++i) {
    EXPECT_NEAR(got.volumes[i], want.volumes[i], 1e-6 * want.volumes[i]) << "volume of body " << i;
    EXPECT_NEAR(got.areas[i], want.areas[i], 1e-6 * want.areas[i]) << "area of body " << i;
  }
}

TEST_P(FollowedPicks, EditedPartKeepsItsPicksOrFailsLoudlyAlikeInEveryWorker) {
  const Case& c = GetParam();
  KernelWorker open(with_hooks());
  const Built first = rebuild(open, c.part(c.before, c.pick));
  ASSERT_TRUE(first.failed.empty()) << first.failed.front();
  const std::vector<StoredPick> named = stored_after(parse_picks(c.pick), first.features);
  for (const StoredPick& k : named) EXPECT_FALSE(k.name.empty()) << "every pick is stored with a name";

  const std::string edited = c.part(c.after, render(named));
  KernelWorker other(KernelWorkerOptions{});
  testing::alike_in_every_worker(open, other, edited);

  const Built got = rebuild(other, edited);
  const Value* status = status_of_x(got);
  ASSERT_NE(status, nullptr);
  if (!c.error.empty()) {
    ASSERT_EQ(got.failed.size(), 1u);
    EXPECT_EQ(got.failed.front(), "x: " + c.error);
    EXPECT_EQ(member(*status, "picks"), nullptr) << "a failed feature reports no picks";
    // Nothing was stored: taking the edit back brings the part back as it was.
    expect_same_part(rebuild(other, c.part(c.before, render(named))), first, "the edit taken back");
    return;
  }
  KernelWorker reference(KernelWorkerOptions{});
  const Built fresh = rebuild(reference, c.part(c.after, c.fresh));
  ASSERT_TRUE(fresh.failed.empty()) << "the edited part with fresh picks: " << fresh.failed.front();
  expect_same_part(got, fresh, "after the edit");

  // Saved with the reported names and places, closed and opened: a new worker builds it alike, and finds every
  // pick on the element its name says.
  const std::vector<StoredPick> stored = stored_after(named, got.features);
  KernelWorker reopened(KernelWorkerOptions{});
  const Built again = rebuild(reopened, c.part(c.after, render(stored)));
  expect_same_part(again, fresh, "opened again in a new worker");
  const std::vector<StoredPick> twice = stored_after(stored, again.features);
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(twice[i].name, stored[i].name);
    EXPECT_EQ(twice[i].p, stored[i].p) << "a pick on its element stays where it is stored";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FollowedPicks, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two parts made from one template, open side by side: the same feature ids and sketch-curve ids, the curves
// drawn elsewhere. In part A the curve "r" is the front side, where part B's chamfer lies on the edge along its
// curve "b"; B's "r" is its right side. Rebuilt in turn in one worker, each answers what a worker of its own
// answers, and so does the worker once restarted: nothing one part's rebuild leaves behind moves the other's
// picks.
std::string template_part(bool turned) {
  using Line = std::pair<const char*, std::pair<Pt, Pt>>;
  const std::vector<Line> lines = turned ? std::vector<Line>{{"r", {{0, 0}, {30, 0}}},
                                                             {"t", {{30, 0}, {30, 40}}},
                                                             {"l", {{30, 40}, {0, 40}}},
                                                             {"b", {{0, 40}, {0, 0}}}}
                                         : std::vector<Line>{{"b", {{0, 0}, {40, 0}}},
                                                             {"r", {{40, 0}, {40, 30}}},
                                                             {"t", {{40, 30}, {0, 30}}},
                                                             {"l", {{0, 30}, {0, 0}}}};
  std::string geom;
  std::vector<Pt> corners;
  for (const auto& [id, ends] : lines) {
    geom += std::string(geom.empty() ? "" : ",") + R"({"id":")" + id + R"(","k":"line","a":[)" + num(ends.first.first) +
            "," + num(ends.first.second) + R"(],"b":[)" + num(ends.second.first) + "," + num(ends.second.second) + "]}";
    corners.push_back(ends.first);
  }
  return doc({polygon_sketch("s1", corners, kXY, "[" + geom + "]"), extrude("e1", "s1", 10),
              chamfer(subref(20, 0, 10, 1, 0, 0), 2)});
}

TEST(FollowedPicks, TwoPartsOfOneTemplateRebuiltInTurnEachKeepTheirOwnResult) {
  const std::string a = template_part(true), b = template_part(false);
  KernelWorker alone_a(KernelWorkerOptions{}), alone_b(KernelWorkerOptions{});
  const std::string want_a = testing::rebuild_in(alone_a, a).body, want_b = testing::rebuild_in(alone_b, b).body;
  KernelWorker shared(with_hooks());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round == 2) testing::restart(shared);
    EXPECT_TRUE(testing::rebuild_in(shared, a).body == want_a) << "part A";
    EXPECT_TRUE(testing::rebuild_in(shared, b).body == want_b) << "part B";
  }
  // B's chamfer takes 2 x 2 / 2 off its 40 long front top edge.
  const Built built_b = rebuild(shared, b);
  ASSERT_TRUE(built_b.failed.empty()) << built_b.failed.front();
  EXPECT_NEAR(built_b.volumes.at(0), 12000 - 2 * 40, 1e-6);
}

}  // namespace
}  // namespace korvel
