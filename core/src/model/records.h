// Shared records that travel inside feature parameters: placement, picked references, paths and sketch curves.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

using Vec2 = std::array<double, 2>;
using Vec3 = std::array<double, 3>;
using Index = std::uint64_t;
using IndexPair = std::array<Index, 2>;

// A feature's boolean operation; the order is the order of the values' indices.
enum class Op : std::uint8_t { New, Join, Cut, Intersect };

// A plane with a frame in it; the sketch's y axis is normal x xDir.
struct PlaneDef {
  Vec3 origin{};
  Vec3 xDir{};
  Vec3 normal{};
};

// A sketch attached to a planar model face, which it follows at every rebuild.
struct Attach {
  Vec3 point{};
  Vec3 normal{};
  double offset = 0.0;
};

// The thread of a tapped hole as far as the core uses it.
struct Tap {
  double pitch = 0.0;
  double length = 0.0;  // 0 = the whole hole
  bool modeled = false;
};

// One picked model edge or face, with the name of the element it last resolved to (none in files written
// before picks kept their names) and the key of its body (none in files written before picks kept them).
struct SubRef {
  Index body = 0;  // the body's place in the list: where it stood, or, without a key, the body itself
  Vec3 p{};
  std::optional<Vec3> d;
  std::optional<std::string> name;
  // The body's key (what made it), by which the body is found wherever earlier bodies added, suppressed or removed
  // put it in the list.
  std::optional<std::string> bodyKey;
};

// Where a work-feature pick or a projected sketch entity came from; `el` is any text.
struct GeoSrc {
  std::string el;
  std::optional<Index> body;
  std::optional<Vec3> p;
  std::optional<Vec3> d;
  // The name of the edge, face or corner a work feature's pick or a projected sketch entity last resolved to, as a
  // SubRef keeps it.
  std::optional<std::string> name;
  // The key of its body, as a SubRef keeps it.
  std::optional<std::string> bodyKey;
};

// The model source of one sketch entity.
struct EntityLink {
  std::optional<GeoSrc> srcM;
};

// The model links of a sketch's projected entities, in entity order.
struct SketchLinks {
  std::vector<EntityLink> entities;
};

// One pick of a work axis.
struct WorkRef {
  std::optional<GeoSrc> src;
};

// The curves of a path; an empty `geom` means every usable curve of the sketch.
struct PathRef {
  std::string sketch;
  std::vector<std::string> geom;
};

// One section of a loft.
struct Section {
  std::string sketch;
  Index region = 0;
  std::vector<std::string> curves;
};

// One solved curve or point of a sketch; `k` is any text.
struct Geom {
  std::string id;
  std::string k;
  std::optional<Vec2> a;
  std::optional<Vec2> b;
  std::optional<Vec2> c;
  std::optional<double> r;
  std::optional<double> r2;
  std::optional<double> rot;
  std::optional<std::vector<Vec2>> pts;
  std::optional<std::vector<Vec2>> poles;
  bool construction = false;
  bool center = false;
};

// One segment of a region loop; `k` is any text.
struct SegDef {
  std::string k;
  std::optional<Vec2> a;
  std::optional<Vec2> b;
  std::optional<Vec2> m;
  std::optional<Vec2> c;
  std::optional<double> r;
  std::optional<double> r2;
  std::optional<double> rot;
  std::optional<std::vector<Vec2>> pts;
  std::optional<std::vector<Vec2>> poles;
};

// One closed sketch region: the outer loop first, then the holes.
struct Region {
  std::vector<std::vector<SegDef>> loops;
};

}  // namespace korvel
