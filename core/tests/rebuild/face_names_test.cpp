// Every feature kind's arm says, through the builders' history, where each face of its result came from: a
// pick on one of them can follow it through an edit. Each kind is either in the named table, with a small part
// whose bodies must have a name on every face, or in the list of kinds knowingly not named yet; a new kind must
// be put in one of the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model/kinds.h"
#include "occt/refs.h"
#include "outcome.h"
#include "plate_doc.h"

namespace korvel {
namespace {

// A 40 x 30 x 10 plate ("e1"), then the records after it.
std::string on_plate(const std::vector<std::string>& more) {
  std::vector<std::string> features{plate_features(40, 30, 10)};
  features.insert(features.end(), more.begin(), more.end());
  return features_doc(features);
}

std::string edge(double x, double y, double z, double dx, double dy, double dz) {
  return R"({"body":0,"p":)" + vec_text(x, y, z) + R"(,"d":)" + vec_text(dx, dy, dz) + "}";
}

const std::string kTopFrontFillet =
    R"({"id":"f","type":"fillet","edges":[)" + edge(20, 0, 10, 1, 0, 0) + R"(],"radius":2})";

// A sketch of the square [a, b] x [a, b] on the plane z.
std::string square_sketch(const std::string& id, double z, double a, double b) {
  const std::string pa = "[" + num_text(a) + "," + num_text(a) + "]", pb = "[" + num_text(b) + "," + num_text(a) + "]",
                    pc = "[" + num_text(b) + "," + num_text(b) + "]", pd = "[" + num_text(a) + "," + num_text(b) + "]";
  const auto seg = [](const std::string& from, const std::string& to) {
    return R"({"k":"line","a":)" + from + R"(,"b":)" + to + "}";
  };
  return R"({"id":")" + id + R"(","type":"sketch","plane":{"origin":)" + vec_text(0, 0, z) +
         R"(,"xDir":[1,0,0],"normal":[0,0,1]},"geom":[],"regions":[{"loops":[[)" + seg(pa, pb) + "," + seg(pb, pc) +
         "," + seg(pc, pd) + "," + seg(pd, pa) + "]]}]}";
}

struct NamedCase {
  const char* kind;
  std::string doc;  // its feature "x" is of the kind and comes last
  // Whether every face of a body has a name of its own (no boolean cut one face in two), so a pick on any of
  // them can follow it.
  bool distinct = false;
  const char* form = "";  // tells apart rows of one kind
};
void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.kind << c.form; }

const std::string kXZ = R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]})";

// A region's loop of lines through the given corners.
std::string line_loop(const std::vector<std::pair<double, double>>& pts) {
  std::string loop;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const auto& [ax, ay] = pts[i];
    const auto& [bx, by] = pts[(i + 1) % pts.size()];
    loop += std::string(i ? "," : "") + R"({"k":"line","a":[)" + num_text(ax) + "," + num_text(ay) + R"(],"b":[)" +
            num_text(bx) + "," + num_text(by) + "]}";
  }
  return "[" + loop + "]";
}

// A sketch of regions, each a closed loop of lines through the given corners.
std::string regions_sketch(const std::string& id, const std::string& plane,
                           const std::vector<std::vector<std::pair<double, double>>>& loops) {
  std::string regions;
  for (const auto& pts : loops)
    regions += std::string(regions.empty() ? "" : ",") + R"({"loops":[)" + line_loop(pts) + "]}";
  return R"({"id":")" + id + R"(","type":"sketch","plane":)" + plane + R"(,"geom":[],"regions":[)" + regions + "]}";
}

// A circle of radius r at (cx, cy), with the construction line "ax" along the sketch's y axis.
std::string circle_sketch(const std::string& id, const std::string& plane, double cx, double cy, double r) {
  return R"({"id":")" + id + R"(","type":"sketch","plane":)" + plane +
         R"(,"geom":[{"id":"ax","k":"line","a":[0,0],"b":[0,1],"construction":true}],"regions":[{"loops":[[)"
         R"({"k":"circle","c":[)" +
         num_text(cx) + "," + num_text(cy) + R"(],"r":)" + num_text(r) + "}]]}]}";
}

// The path sketch "p" in the XZ plane: up 10 from the origin, then across to (10, 10).
const std::string kBentPath =
    R"({"id":"p","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]},)"
    R"("geom":[{"id":"p1","k":"line","a":[0,0],"b":[0,10]},)"
    R"({"id":"p2","k":"line","a":[0,10],"b":[10,10]}],"regions":[]})";

// The 40 x 30 x 10 plate with hole "x" at two places of its top face.
std::string drilled_plate(const std::string& form) {
  return on_plate({R"({"id":"x","type":"hole","body":0,"normal":[0,0,1],"diameter":4,"positions":[)" +
                   vec_text(10, 15, 10) + "," + vec_text(30, 15, 10) + "]," + form + "}"});
}

// ---- surface bodies from sketch loops and curves

const std::string kXY = R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]})";

// The square [0, 10] x [0, 10] with the square hole [3, 7] x [3, 7], as one region of two loops, on the XY plane.
const std::string kHoledSquare = [] {
  const auto square = [](double a, double b) { return line_loop({{a, a}, {b, a}, {b, b}, {a, b}}); };
  return R"({"id":"a","type":"sketch","plane":)" + kXY + R"(,"geom":[],"regions":[{"loops":[)" + square(0, 10) + "," +
         square(3, 7) + "]}]}";
}();

// Open curves on the XY plane: an arc listed before the line it runs on from, so the chain turns their order
// round, and a line apart from both.
const std::string kOpenCurves =
    R"({"id":"a","type":"sketch","plane":)" + kXY +
    R"(,"regions":[],"geom":[)"
    R"({"id":"bend","k":"arc","a":[10,0],"b":[10,10],"c":[10,5]},{"id":"base","k":"line","a":[0,0],"b":[10,0]},)"
    R"({"id":"apart","k":"line","a":[20,20],"b":[30,20]}]})";

std::string surface_extrusion(const std::string& more) {
  return R"({"id":"x","type":"extrude","sketch":"a","distance":5,"surface":true)" + more + "}";
}

const NamedCase kNamed[] = {
    {"extrude", on_plate({rect_extrusion("s2", "x", 10, 10, 20, 20, 10, "cut")})},
    {"revolve",
     features_doc({R"({"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]},)"
                   R"("geom":[{"id":"ax","k":"line","a":[0,0],"b":[0,10]}],"regions":[{"loops":[[)"
                   R"({"k":"line","a":[5,0],"b":[20,0]},{"k":"line","a":[20,0],"b":[20,10]},)"
                   R"({"k":"line","a":[20,10],"b":[5,10]},{"k":"line","a":[5,10],"b":[5,0]}]]}]})",
                   R"({"id":"x","type":"revolve","sketch":"s1","axis":"ax","angle":270})"})},
    {"fillet", on_plate({R"({"id":"x","type":"fillet","edges":[)" + edge(20, 0, 10, 1, 0, 0) + R"(],"radius":2})"})},
    {"chamfer",
     on_plate({R"({"id":"x","type":"chamfer","edges":[)" + edge(20, 0, 10, 1, 0, 0) + R"(],"distance":2})"})},
    {"shell", on_plate({R"({"id":"x","type":"shell","faces":[)" + edge(20, 15, 10, 0, 0, 1) + R"(],"thickness":1})"})},
    {"draft", on_plate({R"({"id":"x","type":"draft","faces":[)" + edge(40, 15, 5, 1, 0, 0) +
                        R"(],"pull":[0,0,1],"angle":5,"fixedOrigin":[0,0,0],"fixedNormal":[0,0,1]})"})},
    {"deleteFace",
     on_plate({kTopFrontFillet, R"({"id":"x","type":"deleteFace","faces":[)" +
                                    edge(20, 2 - 1.4142135623730951, 8 + 1.4142135623730951, 0, -1, 1) + "]}"})},
    {"combine", on_plate({rect_extrusion("s2", "e2", 30, 10, 50, 20, 10),
                          R"({"id":"x","type":"combine","base":0,"tools":[1],"operation":"join"})"})},
    {"moveBody", on_plate({R"({"id":"x","type":"moveBody","body":0,"translate":[5,0,0]})"})},
    {"mirror", on_plate({kTopFrontFillet, R"({"id":"x","type":"mirror","body":0,"origin":[0,0,0],"normal":[1,0,0],)"
                                          R"("merge":false})"})},
    {"patternRect", on_plate({kTopFrontFillet,
                              R"({"id":"x","type":"patternRect","body":0,"dir1":[1,0,0],"count1":2,"spacing1":50})"})},
    // the three copies meet at the z axis, so they are joined group by group
    {"patternCirc", on_plate({kTopFrontFillet, R"({"id":"x","type":"patternCirc","body":0,"origin":[0,0,0],)"
                                               R"("axis":[0,0,1],"count":3,"angle":360})"})},
    {"split", on_plate({kTopFrontFillet, R"({"id":"x","type":"split","body":0,"origin":[20,0,0],"normal":[1,0,0]})"})},
    {"patternSketch",
     on_plate({kTopFrontFillet,
               R"({"id":"s9","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[],)"
               R"("geom":[{"id":"a","k":"point","a":[0,0]},{"id":"b","k":"point","a":[50,0]}]})",
               R"({"id":"x","type":"patternSketch","body":0,"sketch":"s9"})"})},
    {"loft", features_doc({square_sketch("a", 0, 0, 10), square_sketch("b", 10, 2.5, 7.5),
                           R"({"id":"x","type":"loft","sections":[{"sketch":"a"},{"sketch":"b"}]})"})},
    {"sweep",
     features_doc(
         {square_sketch("a", 0, 0, 10),
          R"({"id":"p","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]},)"
          R"("geom":[{"id":"p1","k":"line","a":[5,0],"b":[5,10]},{"id":"p2","k":"line","a":[5,10],"b":[15,20]}],)"
          R"("regions":[]})",
          R"({"id":"x","type":"sweep","sketch":"a","path":{"sketch":"p","geom":[]}})"})},
    {"extrude",
     on_plate({regions_sketch("s2", R"({"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]})",
                              {{{5, 5}, {15, 5}, {15, 15}, {5, 15}}, {{25, 5}, {35, 5}, {35, 15}, {25, 15}}}),
               R"({"id":"x","type":"extrude","sketch":"s2","distance":5,"operation":"join"})"}),
     false, "_two_regions"},
    {"extrude",
     features_doc(
         {square_sketch("a", 0, 0, 10), R"({"id":"x","type":"extrude","sketch":"a","distance":5,"taper":10})"}),
     false, "_tapered"},
    {"extrude",
     features_doc({circle_sketch("a", R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]})", 0, 0, 5),
                   R"({"id":"x","type":"extrude","sketch":"a","distance":5,"taper":10})"}),
     false, "_tapered_circle"},
    {"pipe", features_doc({kBentPath,
                           R"({"id":"x","type":"pipe","path":{"sketch":"p","geom":[]},"diameter":4,"thickness":1})"})},
    {"coil", features_doc({circle_sketch("a", kXZ, 10, 0, 1),
                           R"({"id":"x","type":"coil","sketch":"a","axis":"ax","pitch":5,"turns":2})"})},
    // a wall on a plate, the rib's line running from the wall's top out to the plate
    {"rib", features_doc({rect_extrusion("s1", "e1", 0, 0, 40, 20, 5),
                          regions_sketch("s2", R"({"origin":[0,0,5],"xDir":[1,0,0],"normal":[0,0,1]})",
                                         {{{0, 0}, {5, 0}, {5, 20}, {0, 20}}}),
                          R"({"id":"e2","type":"extrude","sketch":"s2","distance":35,"operation":"join"})",
                          R"({"id":"s3","type":"sketch","plane":{"origin":[0,10,0],"xDir":[1,0,0],"normal":[0,-1,0]},)"
                          R"("geom":[{"id":"r","k":"line","a":[11,25],"b":[29,10]}],"regions":[]})",
                          R"({"id":"x","type":"rib","body":0,"path":{"sketch":"s3","geom":[]},"thickness":2})"})},
    {"emboss", on_plate({regions_sketch("s2", R"({"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]})",
                                        {{{5, 5}, {15, 5}, {15, 15}, {5, 15}}}),
                         R"({"id":"x","type":"emboss","sketch":"s2","depth":1,"body":0})"})},
    {"emboss",
     on_plate({regions_sketch("s2", R"({"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]})",
                              {{{5, 5}, {15, 5}, {15, 15}, {5, 15}}}),
               R"({"id":"x","type":"emboss","sketch":"s2","depth":1,"engrave":true,"body":0})"}),
     false, "_engraved"},
    {"thread", features_doc({circle_sketch("a", R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]})", 0, 0, 5),
                             R"({"id":"e1","type":"extrude","sketch":"a","distance":20})",
                             R"({"id":"x","type":"thread","body":0,"origin":[0,0,0],"axis":[0,0,1],"radius":5,)"
                             R"("pitch":1,"length":10,"external":true,"modeled":true})"})},
    // the whole body offset
    {"thicken", on_plate({kTopFrontFillet, R"({"id":"x","type":"thicken","body":0,"distance":1,"mode":"body"})"}),
     false, "_body"},
    // a body grown from the plate's top face: the face, its offset, and a wall on each of its edges
    {"thicken",
     on_plate({R"({"id":"x","type":"thicken","faces":[{"body":0,"p":[20,15,10]}],"distance":2,"mode":"face"})"}), true,
     "_face"},
    // grown from a face with a hole through it: the walls inside stand on the hole's edges
    {"thicken",
     on_plate({rect_extrusion("s2", "c", 18, 13, 22, 17, 10, "cut"),
               R"({"id":"x","type":"thicken","faces":[{"body":0,"p":[5,5,10]}],"distance":2,"mode":"face"})"}),
     true, "_face_with_a_hole"},
    {"patch",
     features_doc({regions_sketch("a", R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]})",
                                  {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{20, 0}, {30, 0}, {30, 10}, {20, 10}}}),
                   R"({"id":"x","type":"patch","sketch":"a"})"})},
    // a box sewn of six patches
    {"stitch", features_doc({square_sketch("a", 0, 0, 10), R"({"id":"p1","type":"patch","sketch":"a"})",
                             square_sketch("b", 10, 0, 10), R"({"id":"p2","type":"patch","sketch":"b"})",
                             regions_sketch("c", kXZ, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}),
                             R"({"id":"p3","type":"patch","sketch":"c"})",
                             regions_sketch("d", R"({"origin":[0,10,0],"xDir":[1,0,0],"normal":[0,-1,0]})",
                                            {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}),
                             R"({"id":"p4","type":"patch","sketch":"d"})",
                             regions_sketch("e", R"({"origin":[0,0,0],"xDir":[0,1,0],"normal":[1,0,0]})",
                                            {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}),
                             R"({"id":"p5","type":"patch","sketch":"e"})",
                             regions_sketch("f", R"({"origin":[10,0,0],"xDir":[0,1,0],"normal":[1,0,0]})",
                                            {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}),
                             R"({"id":"p6","type":"patch","sketch":"f"})",
                             R"({"id":"x","type":"stitch","bodies":[0,1,2,3,4,5]})"})},
    {"hole", drilled_plate(R"("depth":5,"drillPoint":true,"holeType":"counterbore","cbDiameter":8,"cbDepth":2)")},
    {"hole", drilled_plate(R"("depth":0,"through":true,"holeType":"countersink","csDiameter":8,"csAngle":90)"), false,
     "_countersunk"},
    // Surface bodies swept from sketch loops and curves.
    {"extrude", features_doc({kHoledSquare, surface_extrusion("")}), true, "_surface_region"},
    {"extrude", features_doc({kHoledSquare, surface_extrusion(R"(,"direction":"symmetric")")}), true,
     "_surface_region_symmetric"},
    {"extrude", features_doc({kOpenCurves, surface_extrusion("")}), true, "_surface_curves"},
    {"revolve",
     features_doc(
         {R"({"id":"a","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]},)"
          R"("regions":[],"geom":[{"id":"ax","k":"line","a":[0,0],"b":[0,10]},)"
          R"({"id":"floor","k":"line","a":[5,0],"b":[10,0]},{"id":"wall","k":"line","a":[10,0],"b":[10,10]}]})",
          R"({"id":"x","type":"revolve","sketch":"a","axis":"ax","angle":270,"surface":true,)"
          R"("curves":["floor","wall"]})"}),
     true, "_surface"},
    // the path bends once, so each curve makes two faces
    {"sweep",
     features_doc({R"({"id":"a","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
                   R"("regions":[],"geom":[{"id":"across","k":"line","a":[0,-5],"b":[0,5]},)"
                   R"({"id":"lip","k":"line","a":[0,5],"b":[3,8]}]})",
                   kBentPath,
                   R"({"id":"x","type":"sweep","sketch":"a","surface":true,"path":{"sketch":"p","geom":[]}})"}),
     true, "_surface"},
    {"loft",
     features_doc({square_sketch("a", 0, 0, 10), square_sketch("b", 10, 2.5, 7.5),
                   R"({"id":"x","type":"loft","surface":true,"sections":[{"sketch":"a"},{"sketch":"b"}]})"}),
     true, "_surface"},
};

const std::string kPlateStep = std::string(KORVEL_FIXTURES) + "/step/plate_with_hole.step";

// A 40 x 40 sheet of 2 mm on the XY plane ("f"), then the records after it.
std::string on_sheet(const std::vector<std::string>& more) {
  std::vector<std::string> features{
      square_sketch("s", 0, 0, 40),
      R"({"id":"f","type":"smFace","sketch":"s","thickness":2,"bendRadius":2,"kFactor":0.44})"};
  features.insert(features.end(), more.begin(), more.end());
  return features_doc(features);
}
const std::string kFlange = R"({"id":"fl","type":"smFlange","edge":{"body":0,"p":[20,0,2]},"angle":90,"length":15})";

// A sketch of open lines on the plane y = 0 (sketch y along model z), for contour flanges and sheet lofts.
std::string lines_sketch(const std::string& id, double y, const std::string& lines) {
  return R"({"id":")" + id + R"(","type":"sketch","plane":{"origin":)" + vec_text(0, y, 0) +
         R"(,"xDir":[1,0,0],"normal":[0,-1,0]},"regions":[],"geom":[)" + lines + "]}";
}

const NamedCase kFromElsewhere[] = {
    {"derive", features_doc({R"({"id":"x","type":"derive","path":")" + kPlateStep + R"("})"}), true},
    {"import", features_doc({R"({"id":"x","type":"import","path":")" + kPlateStep + R"("})"}), true},
    {"meshSolid",
     R"({"features":[{"id":"x","type":"meshSolid","mesh":"m"}],"meshes":[{"id":"m",)"
     R"("positions":[0,0,0,10,0,0,0,10,0,0,0,10],"indices":[0,2,1,0,1,3,1,2,3,0,3,2]}]})",
     true},
    // the top edges creased, so the top is a grid of its own
    {"form",
     features_doc({R"({"id":"x","type":"form","verts":[[-10,-10,-10],[10,-10,-10],[10,10,-10],[-10,10,-10],)"
                   R"([-10,-10,10],[10,-10,10],[10,10,10],[-10,10,10]],"faces":[[0,3,2,1],[4,5,6,7],[0,1,5,4],)"
                   R"([1,2,6,5],[2,3,7,6],[3,0,4,7]],"creases":[[4,5],[6,5],[6,7],[4,7]]})"}),
     true},
    // Two regions: two pieces of one feature.
    {"smFace",
     features_doc({R"({"id":"s","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},"geom":[],)"
                   R"("regions":[{"loops":[[{"k":"line","a":[0,0],"b":[10,0]},{"k":"line","a":[10,0],"b":[10,10]},)"
                   R"({"k":"line","a":[10,10],"b":[0,10]},{"k":"line","a":[0,10],"b":[0,0]}]]},)"
                   R"({"loops":[[{"k":"line","a":[20,0],"b":[30,0]},{"k":"line","a":[30,0],"b":[30,10]},)"
                   R"({"k":"line","a":[30,10],"b":[20,10]},{"k":"line","a":[20,10],"b":[20,0]}]]}]})",
                   R"({"id":"x","type":"smFace","sketch":"s","thickness":2,"bendRadius":2,"kFactor":0.44})"}),
     true},
    {"smFlange", on_sheet({R"({"id":"x","type":"smFlange","edge":{"body":0,"p":[20,0,2]},"angle":90,"length":15})"}),
     true},
    {"smContour",
     features_doc(
         {lines_sketch("p", 0,
                       R"({"id":"a","k":"line","a":[0,0],"b":[30,0]},{"id":"b","k":"line","a":[30,0],"b":[30,20]},)"
                       R"({"id":"c","k":"line","a":[30,20],"b":[50,20]})"),
          R"({"id":"x","type":"smContour","path":{"sketch":"p","geom":[]},"width":40,"thickness":2,)"
          R"("bendRadius":2,"kFactor":0.44})"}),
     true},
    {"smLoft",
     features_doc({lines_sketch("r1", 0, R"({"id":"a","k":"line","a":[0,0],"b":[50,0]})"),
                   lines_sketch("r2", -30, R"({"id":"b","k":"line","a":[0,10],"b":[50,10]})"),
                   R"({"id":"x","type":"smLoft","path":{"sketch":"r1","geom":[]},"path2":{"sketch":"r2","geom":[]},)"
                   R"("thickness":2})"}),
     true},
    // a hole in a sheet that has a flange
    {"smCut", on_sheet({kFlange, square_sketch("c", 2, 15, 25), R"({"id":"x","type":"smCut","sketch":"c"})"}), true},
    // A 10 mm cube whose side x = 10 is split at the midpoint of its top edge, which the top's triangle does not
    // share: that edge has three triangles on one side, so the mesh's own topology does not close and the solid
    // is sewn; the sewn faces keep their triangles' names.
    {"meshSolid",
     R"({"features":[{"id":"x","type":"meshSolid","mesh":"m"}],"meshes":[{"id":"m","positions":)"
     R"([0,0,0,10,0,0,10,10,0,0,10,0,0,0,10,10,0,10,10,10,10,0,10,10,10,5,10],"indices":)"
     R"([0,2,1,0,3,2,4,5,6,4,6,7,0,1,5,0,5,4,2,3,7,2,7,6,3,0,4,3,4,7,1,2,6,1,6,8,1,8,5]}]})",
     true, "_sewn"},
};

// Kinds whose results are not named yet, or that make no faces: picks on them go by their point alone.
const std::set<std::string> kNotNamedYet = {
    // no faces of their own
    "sketch", "sketch3d", "workPlane", "workAxis", "workPoint", "ucs",
};

TEST(FaceNames, EveryKindIsNamedOrKnowinglyNotYet) {
  std::set<std::string> named;
  for (const NamedCase& c : kNamed) named.insert(c.kind);
  for (const NamedCase& c : kFromElsewhere) named.insert(c.kind);
  for (std::size_t i = 0; i < kKindCount; ++i) {
    const std::string tag(kind_tag(i));
    EXPECT_NE(named.count(tag) + kNotNamedYet.count(tag), 0u) << tag << ": put it in the named table or the list";
    EXPECT_FALSE(named.count(tag) && kNotNamedYet.count(tag)) << tag << " is in both";
  }
  EXPECT_EQ(named.size() + kNotNamedYet.size(), kKindCount) << "a name in the tables is no kind";
}

// A derived part's faces keep the names its own features gave them, under the derive feature, so two derives
// of parts whose features share ids still name their faces apart.
TEST(FaceNames, ADerivedPartsFacesCarryTheirSourceNamesUnderTheDeriveFeature) {
  const RebuildOutput out =
      rebuild_text(features_doc({R"({"id":"x","type":"derive","path":")" + std::string(KORVEL_FIXTURES) +
                                 R"(/documents/frontend/derive-source.korvel"})"}));
  EXPECT_EQ(error_of(out, "x"), "");
  ASSERT_FALSE(out.bodies.empty());
  // The source's block is extrusion f1 of a 40 x 20 rectangle, 10 high.
  EXPECT_EQ(element_name_at(out.bodies[0], SnapKind::Face, {20, 10, 10}), "x/f1:end");
}

// A D of a line and an arc with a round hole, sketched as curves and as the region they bound.
const std::string kDomeSketch =
    R"({"id":"a","type":"sketch","plane":)" + kXY +
    R"(,"geom":[{"id":"base","k":"line","a":[0,0],"b":[10,0]},{"id":"dome","k":"arc","a":[10,0],"b":[0,0],"c":[5,0]},)"
    R"({"id":"hole","k":"circle","c":[5,2],"r":1}],"regions":[{"loops":[[{"k":"line","a":[0,0],"b":[10,0]},)"
    R"({"k":"arc","a":[10,0],"b":[0,0],"m":[5,5]}],[{"k":"circle","c":[5,2],"r":1}]]}]})";

// A 10 x 4 region with a notch 2 deep from x = 4 to 6 in its top: the line "top" bounds it in two pieces apart.
// Its left side, from (0, 4) down to the origin, lies on no curve.
const std::string kSplitTopSketch =
    R"({"id":"a","type":"sketch","plane":)" + kXY +
    R"(,"geom":[{"id":"right","k":"line","a":[10,0],"b":[10,4]},{"id":"top","k":"line","a":[10,4],"b":[0,4]},)"
    R"({"id":"base","k":"line","a":[0,0],"b":[10,0]},{"id":"notch","k":"line","a":[6,2],"b":[4,2]}],)"
    R"("regions":[{"loops":[[{"k":"line","a":[0,0],"b":[10,0]},{"k":"line","a":[10,0],"b":[10,4]},)"
    R"({"k":"line","a":[10,4],"b":[6,4]},{"k":"line","a":[6,4],"b":[6,2]},{"k":"line","a":[6,2],"b":[4,2]},)"
    R"({"k":"line","a":[4,2],"b":[4,4]},{"k":"line","a":[4,4],"b":[0,4]},{"k":"line","a":[0,4],"b":[0,0]}]]}]})";

const std::string solid_extrusion = R"({"id":"x","type":"extrude","sketch":"a","distance":5})";

// A region's sides are named after the sketch curves they lie on, so adding or taking away a curve elsewhere
// leaves them alone; in a sketch without curves, after their loop and place. A surface swept from a region's
// loop names them as the solid does, and one swept from picked curves after the curve each side came from,
// whatever the curve's place in the chain.
TEST(FaceNames, SidesAreNamedAfterTheirSketchCurveOrRegionLoop) {
  struct Expect {
    std::string doc;
    Vec3 at;
    const char* name;
  };
  const Expect cases[] = {
      {features_doc({kHoledSquare, surface_extrusion("")}), {5, 0, 2}, "x:side:r0l0s0"},
      {features_doc({kHoledSquare, R"({"id":"x","type":"extrude","sketch":"a","distance":5})"}),
       {5, 0, 2},
       "x:side:r0l0s0"},
      {features_doc({kHoledSquare, surface_extrusion("")}), {7, 5, 2}, "x:side:r0l1s1"},
      {features_doc({kOpenCurves, surface_extrusion("")}), {15, 5, 2}, "x:side:cbend"},
      {features_doc({kOpenCurves, surface_extrusion("")}), {5, 0, 2}, "x:side:cbase"},
      {features_doc({kOpenCurves, surface_extrusion("")}), {25, 20, 2}, "x:side:capart"},
      // A region's sides carry the names of the sketch curves they lie on, in a solid and in a surface alike.
      {features_doc({kDomeSketch, solid_extrusion}), {5, 0, 2}, "x:side:cbase"},
      {features_doc({kDomeSketch, solid_extrusion}), {5, 5, 2}, "x:side:cdome"},
      {features_doc({kDomeSketch, solid_extrusion}), {5, 1, 2}, "x:side:chole"},
      {features_doc({kDomeSketch, surface_extrusion("")}), {5, 5, 2}, "x:side:cdome"},
      // a curve in two pieces: each by where it lies on the curve, from its start at (10, 4)
      {features_doc({kSplitTopSketch, solid_extrusion}), {2, 0, 2}, "x:side:cbase"},
      {features_doc({kSplitTopSketch, solid_extrusion}), {10, 2, 2}, "x:side:cright"},
      {features_doc({kSplitTopSketch, solid_extrusion}), {8, 4, 2}, "x:side:ctop[0,4]"},
      {features_doc({kSplitTopSketch, solid_extrusion}), {2, 4, 2}, "x:side:ctop[6,10]"},
      {features_doc({kSplitTopSketch, solid_extrusion}), {5, 2, 2}, "x:side:cnotch"},
      // a side on none of the sketch's curves goes by its place
      {features_doc({kSplitTopSketch, solid_extrusion}), {0, 2, 2}, "x:side:r0l0s7"},
  };
  for (const Expect& c : cases) {
    const RebuildOutput out = rebuild_text(c.doc);
    EXPECT_EQ(error_of(out, "x"), "");
    ASSERT_EQ(out.bodies.size(), 1u);
    EXPECT_EQ(element_name_at(out.bodies[0], SnapKind::Face, c.at), c.name) << c.doc;
  }
}

// A 5 mm box ("e1") patterned in 3 columns 10 apart along x (`spacing`) and 2 rows 10 apart along y ("x").
std::string patterned_box(double spacing) {
  return features_doc({rect_extrusion("s1", "e1", 0, 0, 5, 5, 5),
                       R"({"id":"x","type":"patternRect","body":0,"dir1":[1,0,0],"count1":3,"spacing1":)" +
                           num_text(spacing) + R"(,"dir2":[0,1,0],"count2":2,"spacing2":10})"});
}

// A copy's faces carry the copy's column and row after the names of the faces it copies, whether the copies lie
// apart (laid side by side, no boolean) or overlap (fused row by row, coplanar faces merged into the first copy's):
// the names of thousands of copies are gathered without copying them from map to map, and must come out as they
// always have.
TEST(FaceNames, PatternCopiesAreNamedByColumnAndRow) {
  struct Expect {
    double spacing;
    SnapKind kind;
    Vec3 at;
    const char* name;
  };
  const Expect cases[] = {
      {10, SnapKind::Face, {2.5, 2.5, 5}, "e1:end"},
      {10, SnapKind::Face, {12.5, 2.5, 5}, "e1:end*x#1.0"},
      {10, SnapKind::Face, {22.5, 12.5, 5}, "e1:end*x#2.1"},
      {10, SnapKind::Face, {2.5, 12.5, 0}, "e1:start*x#0.1"},
      {10, SnapKind::Face, {25, 12.5, 2.5}, "e1:side:r0l0s1*x#2.1"},
      {10, SnapKind::Edge, {22.5, 10, 5}, "<e1:end*x#2.1|e1:side:r0l0s0*x#2.1>"},
      // overlapping: each row's tops, bottoms and long sides are one face, named after the row's first box
      {3, SnapKind::Face, {5.5, 2.5, 5}, "e1:end"},
      {3, SnapKind::Face, {5.5, 12.5, 0}, "e1:start*x#0.1"},
      {3, SnapKind::Face, {5.5, 10, 2.5}, "e1:side:r0l0s0*x#0.1"},
      {3, SnapKind::Face, {11, 12.5, 2.5}, "e1:side:r0l0s1*x#2.1"},
  };
  for (const Expect& c : cases) {
    const RebuildOutput out = rebuild_text(patterned_box(c.spacing));
    EXPECT_EQ(error_of(out, "x"), "");
    ASSERT_EQ(out.bodies.size(), 1u);
    EXPECT_EQ(element_name_at(out.bodies[0], c.kind, c.at), c.name) << "spacing " << c.spacing;
  }
}

// A 40 x 20 block with a notch 10 wide in its top, as the page sends it: the line "top" runs from (40, 20) to
// (0, 20), and the notch's lines cut it into a right piece (x 20 to 40), a middle one (the notch's own region) and
// a left one (x 0 to 10). With the notch's first line deleted and drawn again the line comes last among the
// curves, and the region finder starts the block's loop at its bottom instead of at that line: the top's right
// piece now comes before its left one in the loop, and the block is region 0 instead of 1.
// `feature` is the record of the feature "x" made of the block's region, its index written as "?".
std::string notched_block(bool redrawn, const std::string& feature = R"({"id":"x","type":"extrude","sketch":"a",)"
                                                                     R"("distance":10,"regions":[?]})") {
  const std::string n1 = R"("k":"line","a":[10,20],"b":[10,15]})";
  const std::string outline =
      R"({"id":"bottom","k":"line","a":[0,0],"b":[40,0]},{"id":"right","k":"line","a":[40,0],"b":[40,20]},)"
      R"({"id":"top","k":"line","a":[40,20],"b":[0,20]},{"id":"left","k":"line","a":[0,20],"b":[0,0]},)"
      R"({"id":"n2","k":"line","a":[10,15],"b":[20,15]},{"id":"n3","k":"line","a":[20,15],"b":[20,20]})";
  const std::string notch = redrawn ? line_loop({{20, 20}, {10, 20}, {10, 15}, {20, 15}})
                                    : line_loop({{10, 20}, {10, 15}, {20, 15}, {20, 20}});
  const std::string block =
      redrawn ? line_loop({{0, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 15}, {10, 15}, {10, 20}, {0, 20}})
              : line_loop({{10, 15}, {10, 20}, {0, 20}, {0, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 15}});
  const auto region = [](const std::string& loop) { return R"({"loops":[)" + loop + "]}"; };
  return features_doc(
      {R"({"id":"a","type":"sketch","plane":)" + kXY + R"(,"geom":[)" +
           (redrawn ? outline + R"(,{"id":"n1b",)" + n1 : R"({"id":"n1",)" + n1 + "," + outline) + R"(],"regions":[)" +
           (redrawn ? region(block) + "," + region(notch) : region(notch) + "," + region(block)) + "]}",
       feature.substr(0, feature.find('?')) + (redrawn ? "0" : "1") + feature.substr(feature.find('?') + 1)});
}

// The pieces of one sketch curve in a region are named by where they lie on the curve, not by their place in the
// loop: each keeps its name when a curve deleted and drawn again starts the loop elsewhere.
TEST(FaceNames, PiecesOfACurveKeepTheirNamesWhenTheLoopStartsElsewhere) {
  for (const bool redrawn : {false, true}) {
    SCOPED_TRACE(redrawn ? "notch line redrawn" : "as first drawn");
    const RebuildOutput out = rebuild_text(notched_block(redrawn));
    EXPECT_EQ(error_of(out, "x"), "");
    ASSERT_EQ(out.bodies.size(), 1u);
    EXPECT_EQ(element_name_at(out.bodies[0], SnapKind::Face, {30, 20, 5}), "x:side:ctop[0,20]");
    EXPECT_EQ(element_name_at(out.bodies[0], SnapKind::Face, {5, 20, 5}), "x:side:ctop[30,40]");
    EXPECT_EQ(element_name_at(out.bodies[0], SnapKind::Face, {15, 15, 5}), "x:side:cn2");
  }
}

// A sheet piece's sides are named as a solid's, after the sketch curves under them, each arc drawn as 12 edges being
// 12 pieces of its curve named by the angles they span from the arc's start: a pick on a side of the sheet keeps its
// side when the loop starts elsewhere. The sheet lies 2 thick on the sketch plane.
TEST(FaceNames, SheetSidesAreNamedAfterTheirSketchCurves) {
  const std::string sheet = R"({"id":"x","type":"smFace","sketch":"a","regions":[?],"thickness":2,"bendRadius":2,)"
                            R"("kFactor":0.44})";
  struct Expect {
    std::string doc;
    Vec3 at;
    const char* name;
  };
  const std::string dome = features_doc({kDomeSketch, std::string(sheet).replace(sheet.find('?'), 1, "0")});
  const Expect cases[] = {
      {notched_block(false, sheet), {30, 20, 1}, "x:face:side:ctop[0,20]"},
      {notched_block(true, sheet), {30, 20, 1}, "x:face:side:ctop[0,20]"},
      {notched_block(false, sheet), {5, 20, 1}, "x:face:side:ctop[30,40]"},
      {notched_block(true, sheet), {5, 20, 1}, "x:face:side:ctop[30,40]"},
      {dome, {5, 0, 1}, "x:face:side:cbase"},
      // the first and last of the dome's 12 edges, from (10, 0) round to (0, 0), 15 degrees each
      {dome, {9.9148145657, 0.6470476128, 1}, "x:face:side:cdome[0,15]"},
      {dome, {0.0851854343, 0.6470476128, 1}, "x:face:side:cdome[165,180]"},
      {dome, {6, 2, 1}, "x:face:side:chole"},
  };
  for (const Expect& c : cases) {
    const RebuildOutput out = rebuild_text(c.doc);
    EXPECT_EQ(error_of(out, "x"), "");
    ASSERT_EQ(out.bodies.size(), 1u);
    EXPECT_EQ(element_name_at(out.bodies[0], SnapKind::Face, c.at), c.name) << c.doc;
  }
}

// An ellipse extruded 5 up with a taper of 2.5 degrees: OpenCASCADE's evolved prism cuts its wall in four and lists
// the pieces in an order that changed from one run to the next, and so did their names. They are numbered along the
// ellipse from its parameter origin (its major axis, turned 0.5 from x), the same in every rebuild.
TEST(FaceNames, PiecesOfATaperedEllipsesWallAreNumberedAlongIt) {
  const std::string doc =
      features_doc({R"({"id":"a","type":"sketch","plane":)" + kXY +
                        R"(,"geom":[{"id":"e","k":"ellipse","c":[50,50],"r":8,"r2":4,"rot":0.5}],)"
                        R"("regions":[{"loops":[[{"k":"ellipse","c":[50,50],"r":8,"r2":4,"rot":0.5}]]}]})",
                    R"({"id":"x","type":"extrude","sketch":"a","distance":5,"taper":2.5})"});
  struct Expect {
    Vec3 at;  // on the ellipse, half a millimetre up
    const char* name;
  };
  const Expect pieces[] = {{{52.953, 55.145, 0.5}, "x:side:ce"},
                           {{44.076, 50.295, 0.5}, "x:side:ce@1"},
                           {{47.047, 44.855, 0.5}, "x:side:ce@2"},
                           {{55.924, 49.705, 0.5}, "x:side:ce@3"}};
  for (int run = 0; run < 4; ++run) {
    const RebuildOutput out = rebuild_text(doc);
    EXPECT_EQ(error_of(out, "x"), "");
    ASSERT_EQ(out.bodies.size(), 1u);
    for (const Expect& p : pieces) EXPECT_EQ(element_name_at(out.bodies[0], SnapKind::Face, p.at), p.name);
  }
}

class NamedKind : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedKind, NamesEveryFaceOfItsBodies) {
  const RebuildOutput out = rebuild_text(GetParam().doc);
  EXPECT_EQ(error_of(out, "x"), "");
  ASSERT_FALSE(out.bodies.empty());
  for (std::size_t i = 0; i < out.bodies.size(); ++i) {
    const auto names = face_names(out.bodies[i]);
    ASSERT_TRUE(names.has_value());
    EXPECT_GT(names->faces, 0) << "body " << i;
    EXPECT_EQ(names->named, names->faces) << "body " << i;
    if (GetParam().distinct) {
      EXPECT_EQ(names->distinct, names->named) << "body " << i << ": faces share a name";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NamedKind, ::testing::ValuesIn(kNamed),
                         [](const auto& info) { return std::string(info.param.kind) + info.param.form; });
// Bodies brought in from files, meshes and cages, and the sheet, rebuilt whole from its pieces by every sheet
// feature: each face is named after the piece and its role there.
INSTANTIATE_TEST_SUITE_P(Elsewhere, NamedKind, ::testing::ValuesIn(kFromElsewhere),
                         [](const auto& info) { return std::string(info.param.kind) + info.param.form; });

}  // namespace
}  // namespace korvel
