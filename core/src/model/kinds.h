// The parameter records of the feature kinds and `Kind`, the choice among them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/records.h"

namespace korvel {

// The texts that the text options take when their key is absent.
inline std::string default_one() { return "one"; }        // an extrusion's `direction`
inline std::string default_both() { return "both"; }      // a split's `keep`
inline std::string default_face() { return "face"; }      // a thicken's `mode`
inline std::string default_simple() { return "simple"; }  // a hole's `holeType`

struct Sketch {
  PlaneDef plane;
  std::optional<Attach> attach;
  std::vector<Geom> geom;
  std::vector<Region> regions;
  std::optional<SketchLinks> sketch;
};

struct Sketch3d {
  std::vector<Vec3> points;
};

struct Extrude {
  std::string sketch;
  std::vector<Index> regions;
  double distance = 0.0;
  double distance2 = 0.0;
  std::string direction = default_one();
  bool through = false;
  bool reverse = false;
  Op operation = Op::New;
  std::optional<Index> body;
  double taper = 0.0;
  bool surface = false;
  std::vector<std::string> curves;
};

struct Revolve {
  std::string sketch;
  std::vector<Index> regions;
  std::string axis;
  double angle = 0.0;
  bool reverse = false;
  Op operation = Op::New;
  std::optional<Index> body;
  bool surface = false;
  std::vector<std::string> curves;
};

struct Loft {
  std::vector<Section> sections;
  bool ruled = false;
  Op operation = Op::New;
  std::optional<Index> body;
  bool surface = false;
};

struct Sweep {
  std::string sketch;
  std::vector<Index> regions;
  PathRef path;
  Op operation = Op::New;
  std::optional<Index> body;
  bool surface = false;
  std::vector<std::string> curves;
};

struct Patch {
  std::string sketch;
  std::vector<Index> regions;
};

struct Stitch {
  std::vector<Index> bodies;
  double tolerance = 0.01;
};

struct Pipe {
  PathRef path;
  double diameter = 0.0;
  double thickness = 0.0;
  Op operation = Op::New;
  std::optional<Index> body;
};

struct Coil {
  std::string sketch;
  std::vector<Index> regions;
  std::string axis;
  double pitch = 0.0;
  double turns = 0.0;
  bool clockwise = false;
  bool reverse = false;
  Op operation = Op::New;
  std::optional<Index> body;
};

struct Rib {
  Index body = 0;
  PathRef path;
  double thickness = 0.0;
};

struct Emboss {
  std::string sketch;
  std::vector<Index> regions;
  double depth = 0.0;
  bool engrave = false;
  bool reverse = false;
  std::optional<Index> body;
};

struct Derive {
  std::string path;
};

struct Fillet {
  std::vector<SubRef> edges;
  double radius = 0.0;
};

struct Chamfer {
  std::vector<SubRef> edges;
  double distance = 0.0;
};

struct Shell {
  std::vector<SubRef> faces;
  double thickness = 0.0;
};

struct Draft {
  std::vector<SubRef> faces;
  Vec3 pull{};
  double angle = 0.0;
  Vec3 fixedOrigin{};
  Vec3 fixedNormal{};
};

struct Thread {
  Index body = 0;
  Vec3 origin{};
  Vec3 axis{};
  double radius = 0.0;
  double pitch = 0.0;
  double length = 0.0;
  bool external = true;
  bool modeled = false;
};

struct Split {
  Index body = 0;
  Vec3 origin{};
  Vec3 normal{};
  std::string keep = default_both();
};

struct Combine {
  Index base = 0;
  std::vector<Index> tools;
  Op operation = Op::Join;
  bool keepTools = false;
};

struct MoveBody {
  Index body = 0;
  Vec3 translate{};
  Vec3 rotateAxis{};
  Vec3 rotateOrigin{};
  double angle = 0.0;
  bool copy = false;
};

struct Thicken {
  std::vector<SubRef> faces;
  Index body = 0;
  double distance = 0.0;
  std::string mode = default_face();
};

struct DeleteFace {
  std::vector<SubRef> faces;
};

struct Hole {
  Index body = 0;
  std::optional<std::string> sketch;
  std::vector<Vec3> positions;
  // The names of the faces the positions last resolved to, one per position ("" = none for that one).
  std::optional<std::vector<std::string>> positionNames;
  // An id per position, given when the centre is placed and kept while it moves, so the hole's parts there keep
  // their names when other centres are added, deleted or reordered. Older files have none.
  std::optional<std::vector<std::string>> positionIds;
  Vec3 normal{};
  double diameter = 0.0;
  double depth = 0.0;
  bool through = false;
  std::string holeType = default_simple();
  double cbDiameter = 0.0;
  double cbDepth = 0.0;
  double csDiameter = 0.0;
  double csAngle = 90.0;
  bool drillPoint = false;
  std::optional<Tap> tap;
};

struct Mirror {
  Index body = 0;
  Vec3 origin{};
  Vec3 normal{};
  bool merge = true;
  std::vector<std::string> features;
};

struct PatternRect {
  Index body = 0;
  std::vector<std::string> features;
  Vec3 dir1{};
  Index count1 = 0;
  double spacing1 = 0.0;
  std::optional<Vec3> dir2;
  Index count2 = 1;
  double spacing2 = 0.0;
};

struct PatternCirc {
  Index body = 0;
  std::vector<std::string> features;
  Vec3 origin{};
  Vec3 axis{};
  Index count = 0;
  double angle = 0.0;
};

struct PatternSketch {
  Index body = 0;
  std::vector<std::string> features;
  std::string sketch;
};

struct Import {
  std::string path;
};

struct MeshSolid {
  std::string mesh;  // the id of one entry of the document's meshes
};

struct Form {
  std::vector<Vec3> verts;
  std::vector<std::vector<Index>> faces;
  std::vector<IndexPair> creases;
};

struct SmFace {
  std::string sketch;
  std::vector<Index> regions;
  double thickness = 0.0;
  double bendRadius = 0.0;
  double kFactor = 0.0;
  bool reverse = false;
};

struct SmFlange {
  SubRef edge;
  double angle = 0.0;
  double length = 0.0;
  std::optional<double> bendRadius;
};

struct SmContour {
  PathRef path;
  double width = 0.0;
  double thickness = 0.0;
  double bendRadius = 0.0;
  double kFactor = 0.0;
  bool flip = false;
};

struct SmLoft {
  PathRef path;
  PathRef path2;
  std::vector<PathRef> mids;
  double thickness = 0.0;
  bool flip = false;
};

struct SmCut {
  std::string sketch;
  std::vector<Index> regions;
};

struct WorkPlane {
  std::optional<GeoSrc> baseSrc;
  std::optional<GeoSrc> axisSrc;
};

struct WorkAxis {
  std::vector<WorkRef> refs;
};

struct WorkPoint {};
struct Ucs {};

// The alternatives stand in the fixed kind order, so `Kind::index()` is the kind's index; the kind count and
// the reader's bounds follow from this list.
using Kind = std::variant<Sketch, Sketch3d, Extrude, Revolve, Loft, Sweep, Patch, Stitch, Pipe, Coil, Rib, Emboss,
                          Derive, Fillet, Chamfer, Shell, Draft, Thread, Split, Combine, MoveBody, Thicken, DeleteFace,
                          Hole, Mirror, PatternRect, PatternCirc, PatternSketch, Import, MeshSolid, Form, SmFace,
                          SmFlange, SmContour, SmLoft, SmCut, WorkPlane, WorkAxis, WorkPoint, Ucs>;

inline constexpr std::size_t kKindCount = std::variant_size_v<Kind>;

// A kind's tag ("extrude"), by variant index or by record; the table in kind_reader.cpp holds them.
std::string_view kind_tag(std::size_t kind);
std::string_view kind_tag(const Kind& kind);

}  // namespace korvel
