// Names of the faces (and profile edges) of a shape, carried from the shapes it was made of through the
// builders' own history, so a pick can find its element again after an earlier feature changed.
#pragma once

#include <BRepBuilderAPI_MakeShape.hxx>
#include <BRepPrimAPI_MakeSweep.hxx>
#include <BRepTools_History.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Shape.hxx>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/naming/names.h"

namespace korvel::kernel {

// Sub-shape (location included, orientation ignored) to its name. Faces always; edges only on profiles,
// whose edges name the side faces swept from them. Every other edge is named by the faces it separates.
struct NameMap {
  NCollection_DataMap<TopoDS_Shape, std::string, TopTools_ShapeMapHasher> map;
  bool edges = false;  // whether any edge has a name of its own
};
using Names = std::shared_ptr<const NameMap>;

// The feature the calling thread builds for: new faces are named after it.
void set_naming_feature(std::string_view id);
const std::string& naming_feature();
// The part of the feature the calling thread builds (see occt_set_naming_part); empty when none.
const std::string& naming_part();
// Whether the calling thread's results carry names (see occt_set_naming_enabled).
bool naming_enabled();
// Everything the calling thread's settings put into the names of a result: the feature, its part, the copy,
// and the switches. Two results built from the same inputs under equal settings carry the same names.
struct NamingSettings {
  std::string feature, part, copy;
  bool enabled = true, regions_apart = false, back_half = false, turned = false, engraved = false;
  bool operator==(const NamingSettings&) const = default;
};
NamingSettings naming_settings();

// One shape that went into a builder, with the names it carried.
struct NamedInput {
  TopoDS_Shape shape;
  Names names;
};

// What a builder says about one sub-shape of its inputs.
struct History {
  virtual ~History() = default;
  virtual const TopTools_ListOfShape& modified(const TopoDS_Shape& s) = 0;
  virtual const TopTools_ListOfShape& generated(const TopoDS_Shape& s) = 0;
  virtual bool deleted(const TopoDS_Shape& s) = 0;
};

// The history of a builder: a BRepBuilderAPI_MakeShape, or any other that answers the same three questions.
template <class Op>
class OpHistory final : public History {
 public:
  explicit OpHistory(Op& op) : op_(op) {}
  const TopTools_ListOfShape& modified(const TopoDS_Shape& s) override { return op_.Modified(s); }
  const TopTools_ListOfShape& generated(const TopoDS_Shape& s) override { return op_.Generated(s); }
  bool deleted(const TopoDS_Shape& s) override { return op_.IsDeleted(s); }

 private:
  Op& op_;
};
using BuilderHistory = OpHistory<BRepBuilderAPI_MakeShape>;

class ToolsHistory final : public History {
 public:
  explicit ToolsHistory(Handle(BRepTools_History) h) : h_(std::move(h)) {}
  const TopTools_ListOfShape& modified(const TopoDS_Shape& s) override;
  const TopTools_ListOfShape& generated(const TopoDS_Shape& s) override;
  bool deleted(const TopoDS_Shape& s) override;

 private:
  Handle(BRepTools_History) h_;
  TopTools_ListOfShape none_;
};

// The names of result's faces: a face kept or modified keeps its name; with `from_edges`, a face made
// from an edge or a vertex (a fillet's round, a chamfer's slope) is named after the feature and that
// element. Faces the history does not explain stay unnamed. Null when no input had names.
Names carry_names(const std::vector<NamedInput>& inputs, History& history, const TopoDS_Shape& result, bool from_edges);

// carry_names whose faces made from an edge (none: such faces stay unnamed) or a vertex are named after the
// feature, the role and the element (name_of::made_from), e.g. the side walls a thickened face grows from its edges.
Names carry_names(const std::vector<NamedInput>& inputs, History& history, const TopoDS_Shape& result,
                  std::optional<name_of::Made> edge_role, name_of::Made vertex_role);

// The names of a solid swept or lofted from named profiles: the side made from each named profile edge (where
// edges of two profiles made the same face, the earlier profile's name holds), and the start and end caps. A feature
// built turned round (occt_set_naming_turned: a loft whose sections are listed the other way) swaps its caps and
// takes its sides' names from the last profile, so that what they are called stays with where they lie; an
// engraving's far cap is its floor (occt_set_naming_engraved).
// A side swept along a path of several pieces is a face per piece, told apart by their place from the start;
// with `last_at_end` the last piece's is "@end" instead, so it keeps its name when pieces are added before it
// (the pieces of a helix, which lengthens by more of them).
// With `pieces` (the names of the path's pieces in its order, see path_piece_names) a side is named after the piece
// it was swept along instead of its place, where the sweep made one side per piece.
Names name_sides_and_caps(const std::vector<NamedInput>& profiles, History& history, const TopoDS_Shape& first,
                          const TopoDS_Shape& last, const TopoDS_Shape& result, bool last_at_end = false,
                          const std::vector<std::string>& pieces = {});

// The names of a path wire's edges in the order the wire runs, when every edge has one (a path drawn of sketch
// curves, named after them); empty otherwise.
std::vector<std::string> path_piece_names(const TopoDS_Shape& path, const Names& names);

// name_sides_and_caps of a solid swept from one profile.
inline Names name_sweep(const TopoDS_Shape& profile, const Names& names, BRepPrimAPI_MakeSweep& op,
                        const TopoDS_Shape& result) {
  BuilderHistory history(op);
  return name_sides_and_caps({{profile, names}}, history, op.FirstShape(), op.LastShape(), result);
}

// The names of a solid of revolution made whole (a drill's cylinder or cone): with a naming part set (see
// occt_set_naming_part) its lateral face is "<feature><part>" and its caps "<feature><part>:start" / ":end";
// without one, "<feature>:side", ":start" and ":end".
Names name_primitive(const TopoDS_Shape& result, const TopoDS_Shape& lateral, const TopoDS_Shape& bottom,
                     const TopoDS_Shape& top);

// A section the kernel makes of one round (a pipe's circle): each of its edges named `name` (name_of::pipe_section).
Names name_section(const TopoDS_Shape& wire, const std::string& name);

// A profile's edge names for a wire made inside the kernel, in the wire's order (name_of::wire_edge).
Names name_wire_edges(const TopoDS_Shape& wire, name_of::WireEdge role);

// Names moved over a copy of the same topology (a moved or transformed shape): sub-shapes are paired by
// their order in the two shapes.
Names carry_by_order(const TopoDS_Shape& from, const Names& names, const TopoDS_Shape& to);
// The same names on a shape of the same topology whose geometry alone was changed, whatever copy is being moved.
Names same_names_by_order(const TopoDS_Shape& from, const Names& names, const TopoDS_Shape& to);

// The names of the faces alone: a profile's edge names are no names of a body's edges.
Names faces_only(const Names& names);

// The names of shapes put together as they are (a compound, shapes laid side by side): each sub-shape keeps the
// name of the first input that names it. One map, filled once, so joining thousands of copies costs no more than
// their names; an only named input's names are shared as they are.
Names merged(const std::vector<NamedInput>& inputs);

// The name of a face, or of an edge (its own, else the faces it separates), or of a vertex (the faces
// meeting there); empty when it has none. `ancestors` maps the body's edges or vertices to their faces.
std::string element_name(const TopoDS_Shape& element, const NameMap& names,
                         const TopTools_IndexedDataMapOfShapeListOfShape* ancestors);

// unify_same_domain that also carries the names over the faces it merged.
TopoDS_Shape unify_named(const TopoDS_Shape& shape, Names& names);
// The same for a shape made of `parts` as they are (laid side by side): their names are carried over to the faces
// kept and merged, into `names`.
TopoDS_Shape unify_named(const TopoDS_Shape& shape, const std::vector<NamedInput>& parts, Names& names);

// The names of a shape brought in whole from elsewhere (a file, another part, a piece of the sheet): each face is
// named `prefix` and the name it had there, or, without one, "f" and its place among the shape's faces (from 0),
// which the same file or the same builder gives the same face every time.
Names prefixed_names(const TopoDS_Shape& shape, const Names& names, const std::string& prefix);

}  // namespace korvel::kernel
