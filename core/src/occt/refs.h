// Bindings of picked references: flattened pick points, snapping onto a body and reference geometry.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "occt/ref_geometry.h"
#include "occt/shape_handle.h"

namespace korvel {

enum class SnapKind { Edge = 0, Face = 1, Vertex = 2 };

// The points of the picks, 3 numbers each in list order, as the dress-up entries take them.
std::vector<double> flatten_subrefs(const std::vector<Vec3>& points);

// The geometry of the body's sub-shape of that kind nearest p, however far; none when it has none.
std::optional<RefGeometry> snap_reference(const ShapeHandle& body, SnapKind kind, const Vec3& p);

// p when it still lies on the body (within 0.5 mm); else the nearest point closer than max_dist on an
// edge or face whose axis or outward normal runs along d (any, when d is zero); none when nothing is. Fails
// ("the picked edge is ambiguous after an earlier change; pick it again" / face) when that nearest is not at
// least three times nearer than the next edge or face running along d: a pick without a name is never moved by
// a guess between two elements.
Result<std::optional<Vec3>> snap_axis_point(const ShapeHandle& body, SnapKind kind, const Vec3& p, const Vec3& d,
                                            double max_dist);

// What a pick is told that could lie on either of two elements: "the picked edge is ambiguous after an earlier
// change; pick it again" (or face, or vertex).
// Of three texts, the one for the kind of element: an edge's, a face's or a vertex's.
const char* text_for_kind(SnapKind kind, const char* edge, const char* face, const char* vertex);

const char* ambiguous_pick_text(SnapKind kind);

// The name of the edge, face or vertex lying under p (within 0.5 mm), the one the dress-ups resolve p to: empty
// when it has none; nothing when no element lies there. A vertex is named by the faces meeting there.
std::optional<std::string> element_name_at(const ShapeHandle& body, SnapKind kind, const Vec3& p);

// What lies under a point: the edge, face or vertex within 0.5 mm that the dress-ups resolve it to (a seam passed
// over where another edge lies as near), with its name ("" where it has none, or where another element would carry
// it too and nothing tells the two apart), the name it had before it was told apart or withheld (`base`; its name
// for most elements), and a point on it that the body resolves to it alone (the point itself where it does).
struct ElementHere {
  std::string name;
  std::string base;
  Vec3 p{};
};
// Nothing when no element of that kind lies within 0.5 mm.
std::optional<ElementHere> element_here(const ShapeHandle& body, SnapKind kind, const Vec3& p);

// The names of every element of that kind a pick can mean within 0.5 mm of p ("" for one without a name).
Result<std::vector<std::string>> names_near(const ShapeHandle& body, SnapKind kind, const Vec3& p);

// A point on an edge, face or vertex that the body resolves to it, and its direction (line direction, circle axis
// or tangent; outward normal; zeros for a vertex, found at its point).
struct NamedElement {
  Vec3 point{};
  Vec3 dir{};
};
// Which elements a stored name finds.
enum class NameMatch {
  // The elements carrying it.
  exact,
  // The elements it was the name of before they were told apart or withheld: an older build gave it to all of them
  // (the pieces of a face a cut split, two edges between the same faces).
  pieces,
  // The elements whose name is the stored one in every part but those an older build wrote by their place in a
  // list where this one names them by what they are (a pipe's wall by its place along the path).
  older_form,
};
// What a stored name finds on a body: how many edges, faces or vertices it finds, and where to pick the one it means
// (the only one, or of several the one within 0.5 mm of `near`), near `near` where it can be.
struct NameSearch {
  int count = 0;
  std::optional<NamedElement> meant;
};
Result<NameSearch> find_named(const ShapeHandle& body, SnapKind kind, const std::string& name, const Vec3& near,
                              NameMatch how = NameMatch::exact);

// Whether an edge, face or vertex the name finds lies within 0.5 mm of p.
Result<bool> named_near(const ShapeHandle& body, SnapKind kind, const std::string& name, const Vec3& p,
                        NameMatch how = NameMatch::exact);

// Where the faces carrying the name lie, when an earlier feature cut one in pieces that all lie on one surface:
// a point on the piece nearest `near` and its outward normal; none when the name is on fewer than two faces or
// they lie on different surfaces (see occt_named_on_one_surface). Only faces: `kind` must be SnapKind::Face.
Result<std::optional<NamedElement>> named_on_one_surface(const ShapeHandle& body, SnapKind kind,
                                                         const std::string& name, const Vec3& near);

// How many faces a body has and how many of them carry a name; nothing for an unknown handle.
struct FaceNames {
  int faces = 0;
  int named = 0;
  int distinct = 0;  // different names among them
};
std::optional<FaceNames> face_names(const ShapeHandle& body);

// The names two of the body's edges or two of its vertices carry although no split face explains it (see
// occt_names_given_twice); none for an unknown handle.
std::optional<std::vector<std::string>> names_given_twice(const ShapeHandle& body);

// The names the body's faces carry, each once.
Result<std::vector<std::string>> names_of_faces(const ShapeHandle& body);

// While it lives, the faces the calling thread's kernel entries make are named after `name` in place of the
// running feature (a piece of the sheet, rebuilt by whichever feature comes last).
class NamingFeature {
 public:
  explicit NamingFeature(const std::string& name);
  ~NamingFeature();
  NamingFeature(const NamingFeature&) = delete;
  NamingFeature& operator=(const NamingFeature&) = delete;

 private:
  std::string outer_;
};

// A copy of a body brought in from elsewhere, its faces named `prefix` and the name each had (or "f" and its
// place among the body's faces).
Result<ShapeHandle> named_copy(const ShapeHandle& body, const std::string& prefix);

// While it lives, the shapes the calling thread moves are the copy labelled `copy` of the running pattern or
// mirror.
class NamingCopy {
 public:
  explicit NamingCopy(const std::string& copy);
  ~NamingCopy();
  NamingCopy(const NamingCopy&) = delete;
  NamingCopy& operator=(const NamingCopy&) = delete;
};

// While it lives, the cylinders and cones the calling thread makes are the part `part` of the running feature
// (e.g. "/wall(3)"), and their faces are named after it.
class NamingPart {
 public:
  explicit NamingPart(const std::string& part);
  ~NamingPart();
  NamingPart(const NamingPart&) = delete;
  NamingPart& operator=(const NamingPart&) = delete;
};

// While it lives, the shapes the calling thread makes carry no names (what no pick can name, such as a sheet's flat
// pattern).
class NamingOff {
 public:
  NamingOff();
  ~NamingOff();
  NamingOff(const NamingOff&) = delete;
  NamingOff& operator=(const NamingOff&) = delete;
};

// While it lives, the calling thread's sweeps name their caps after the region of their profile when `apart` is
// set: a feature sweeping several regions at once would give each region's caps the feature's caps' names.
class NamingRegionsApart {
 public:
  explicit NamingRegionsApart(bool apart);
  ~NamingRegionsApart();
  NamingRegionsApart(const NamingRegionsApart&) = delete;
  NamingRegionsApart& operator=(const NamingRegionsApart&) = delete;
};

// While it lives, the calling thread sweeps the half of a two-sided feature that runs against its direction: its
// faces are named as that half's, apart from the other half's.
class NamingBackHalf {
 public:
  NamingBackHalf();
  ~NamingBackHalf();
  NamingBackHalf(const NamingBackHalf&) = delete;
  NamingBackHalf& operator=(const NamingBackHalf&) = delete;
};

// While it lives, the calling thread builds a feature turned round, when `turned` is set (a loft whose sections are
// listed the other way than their sketches' ids run): its caps and sides are named as the same solid built the other
// way round.
class NamingTurned {
 public:
  explicit NamingTurned(bool turned);
  ~NamingTurned();
  NamingTurned(const NamingTurned&) = delete;
  NamingTurned& operator=(const NamingTurned&) = delete;
};

// While it lives, the calling thread sweeps an engraving, when `engraved` is set: the pocket's floor is named as a
// floor, never as a raised emboss's top.
class NamingEngraved {
 public:
  explicit NamingEngraved(bool engraved);
  ~NamingEngraved();
  NamingEngraved(const NamingEngraved&) = delete;
  NamingEngraved& operator=(const NamingEngraved&) = delete;
};

// The point nearest p on a planar face whose outward normal runs along dir; none when no face does.
std::optional<Vec3> parallel_face_point(const ShapeHandle& body, const Vec3& p, const Vec3& dir);

}  // namespace korvel
