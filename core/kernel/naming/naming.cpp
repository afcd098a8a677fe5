// Face names carried through the builders' history, and the names of edges and vertices read off them.
#include "kernel/naming/naming.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepPrimAPI_MakeSweep.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "kernel/base/tolerances.h"
#include "kernel/base/unify.h"
#include "kernel/naming/name_watch.h"
#include "kernel/naming/names.h"

namespace korvel::kernel {
namespace {

thread_local std::string t_feature;
thread_local std::string t_part;
thread_local std::string t_copy;
thread_local bool t_naming = true;
thread_local bool t_regions_apart = false;
thread_local bool t_back_half = false;
thread_local bool t_turned = false;
thread_local bool t_engraved = false;

bool has_names(const Names& n) { return n && !n->map.IsEmpty(); }

// Where a name given to a result came from: the input it was carried from or whose element it was made from (by
// its place among the builder's inputs), or the one sub-shape a builder made it from (a profile edge, a cap).
// Faces of one input that share a name were given it before (the pieces of a split element); two sources giving
// one name would give it to two elements.
struct Source {
  int input = -1;
  const void* made_from = nullptr;
  bool operator==(const Source&) const = default;
};
Source carried_from(std::size_t input) { return {static_cast<int>(input), nullptr}; }
Source made_from_shape(const TopoDS_Shape& s) { return {-1, s.TShape().get()}; }

// Whether two faces lie on one surface, as the pieces of one face an edit split do: the surface itself, or a plane or
// a cylinder in the same place.
bool on_one_surface(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  if (a.ShapeType() != TopAbs_FACE || b.ShapeType() != TopAbs_FACE) return false;
  TopLoc_Location la, lb;
  const Handle(Geom_Surface) sa = BRep_Tool::Surface(TopoDS::Face(a), la);
  const Handle(Geom_Surface) sb = BRep_Tool::Surface(TopoDS::Face(b), lb);
  if (sa.IsNull() || sb.IsNull()) return false;
  if (sa == sb && la.IsEqual(lb)) return true;
  const BRepAdaptor_Surface ga(TopoDS::Face(a), Standard_False), gb(TopoDS::Face(b), Standard_False);
  constexpr double kAngle = 1e-9;
  const double near = tolerance::kModelling;
  if (ga.GetType() == GeomAbs_Plane && gb.GetType() == GeomAbs_Plane)
    return ga.Plane().Axis().IsParallel(gb.Plane().Axis(), kAngle) && ga.Plane().Distance(gb.Plane().Location()) < near;
  if (ga.GetType() == GeomAbs_Cylinder && gb.GetType() == GeomAbs_Cylinder)
    return std::abs(ga.Cylinder().Radius() - gb.Cylinder().Radius()) < near &&
           ga.Cylinder().Axis().IsCoaxial(gb.Cylinder().Axis(), kAngle, near);
  return false;
}

// The names given to one result, by the sources that gave them: a name that a second source gives again is told
// apart by its place among them (name_of::twin), so no two faces of a body share a name unless they are the
// pieces of one. Pieces of one face that came in apart (the halves of a body split and joined again) lie on its
// surface: they are one element's, and keep its name for the body's names to tell apart. The roles that would give
// one name to two elements (the caps of several regions) carry what tells them apart themselves; this is what is
// left for the rest, and the watch notes each use.
class TwinNames {
 public:
  std::string name(const std::string& given, const Source& source, const TopoDS_Shape& face) {
    std::vector<std::pair<Source, TopoDS_Shape>>& sources = sources_[given];
    std::size_t k = 0;
    while (k < sources.size() && !(sources[k].first == source) && !on_one_surface(sources[k].second, face)) ++k;
    if (k == sources.size()) sources.emplace_back(source, face);
    if (k == 0) return given;
    note_name_given_twice(t_feature, given);
    return name_of::twin(given, k + 1);
  }

 private:
  std::unordered_map<std::string, std::vector<std::pair<Source, TopoDS_Shape>>> sources_;
};

// Gives names to the result's sub-shapes of one kind; the first name given stays.
class Namer {
 public:
  explicit Namer(const TopoDS_Shape& result) : result_(result) {
    TopExp::MapShapes(result, TopAbs_FACE, faces_);
    out_->map.ReSize(faces_.Extent());
  }
  void give(const TopoDS_Shape& s, const std::string& name, const Source& source) {
    if (name.empty() || out_->map.IsBound(s)) return;
    if (s.ShapeType() == TopAbs_FACE) {
      if (faces_.Contains(s)) out_->map.Bind(s, twins_.name(name, source, s));
    } else if (s.ShapeType() == TopAbs_EDGE && has_edge(s)) {
      // A profile's edge names are only the sides' names to be; the edges of a body are named by its faces.
      out_->map.Bind(s, name);
      out_->edges = true;
    }
  }
  Names take() { return out_->map.IsEmpty() ? nullptr : std::move(out_); }

 private:
  TwinNames twins_;

  // Only profiles name their edges: the result's edges are mapped the first time one is given a name.
  bool has_edge(const TopoDS_Shape& s) {
    if (edges_.IsEmpty()) TopExp::MapShapes(result_, TopAbs_EDGE, edges_);
    return edges_.Contains(s);
  }

  TopoDS_Shape result_;
  TopTools_IndexedMapOfShape faces_, edges_;
  std::shared_ptr<NameMap> out_ = std::make_shared<NameMap>();
};

// Kept and modified sub-shapes of one kind keep their names. Where several named ones became one (faces a merge
// joined), it takes the name that sorts first among theirs, whatever order the builder listed them in.
void carry_kind(const NamedInput& in, std::size_t input, TopAbs_ShapeEnum kind, History& history, Namer& namer) {
  TopTools_IndexedMapOfShape subs;
  TopExp::MapShapes(in.shape, kind, subs);
  NCollection_DataMap<TopoDS_Shape, const std::string*, TopTools_ShapeMapHasher> made;
  std::vector<TopoDS_Shape> order;
  for (int i = 1; i <= subs.Extent(); ++i) {
    const TopoDS_Shape& s = subs(i);
    const std::string* name = in.names->map.Seek(s);
    if (name == nullptr || history.deleted(s)) continue;
    namer.give(s, *name, carried_from(input));
    for (const TopoDS_Shape& m : history.modified(s)) {
      if (const std::string** least = made.ChangeSeek(m)) {
        if (*name < **least) *least = name;
      } else {
        made.Bind(m, name);
        order.push_back(m);
      }
    }
  }
  for (const TopoDS_Shape& m : order) namer.give(m, *made.Find(m), carried_from(input));
}

void name_generated(const NamedInput& in, std::size_t input, TopAbs_ShapeEnum kind, name_of::Made role,
                    History& history, Namer& namer) {
  TopTools_IndexedDataMapOfShapeListOfShape ancestors;
  TopExp::MapShapesAndAncestors(in.shape, kind, TopAbs_FACE, ancestors);
  for (int i = 1; i <= ancestors.Extent(); ++i) {
    const TopTools_ListOfShape& made = history.generated(ancestors.FindKey(i));
    if (made.IsEmpty()) continue;
    const std::string name = element_name(ancestors.FindKey(i), *in.names, &ancestors);
    if (name.empty()) continue;
    for (const TopoDS_Shape& g : made)
      if (g.ShapeType() == TopAbs_FACE) namer.give(g, name_of::made_from(t_feature, role, name), carried_from(input));
  }
}

// A face the builder made from a named face (a shell's inner face, a drafted face) is named after the feature
// and that face, when nothing kept or modified already named it.
void name_from_faces(const NamedInput& in, std::size_t input, History& history, Namer& namer) {
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(in.shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    const std::string* name = in.names->map.Seek(faces(i));
    if (name == nullptr) continue;
    for (const TopoDS_Shape& g : history.generated(faces(i)))
      if (g.ShapeType() == TopAbs_FACE)
        namer.give(g, name_of::made_from(t_feature, name_of::Made::from, *name), carried_from(input));
  }
}

}  // namespace

void set_naming_feature(std::string_view id) { t_feature.assign(id); }

const std::string& naming_feature() { return t_feature; }
const std::string& naming_part() { return t_part; }
bool naming_enabled() { return t_naming; }
NamingSettings naming_settings() {
  return {t_feature, t_part, t_copy, t_naming, t_regions_apart, t_back_half, t_turned, t_engraved};
}

const TopTools_ListOfShape& ToolsHistory::modified(const TopoDS_Shape& s) {
  return h_.IsNull() ? none_ : h_->Modified(s);
}
const TopTools_ListOfShape& ToolsHistory::generated(const TopoDS_Shape& s) {
  return h_.IsNull() ? none_ : h_->Generated(s);
}
bool ToolsHistory::deleted(const TopoDS_Shape& s) { return !h_.IsNull() && h_->IsRemoved(s); }

Names carry_names(const std::vector<NamedInput>& inputs, History& history, const TopoDS_Shape& result,
                  bool from_edges) {
  return from_edges ? carry_names(inputs, history, result, name_of::Made::round, name_of::Made::corner)
                    : carry_names(inputs, history, result, std::nullopt, name_of::Made::corner);
}

Names carry_names(const std::vector<NamedInput>& inputs, History& history, const TopoDS_Shape& result,
                  std::optional<name_of::Made> edge_role, name_of::Made vertex_role) {
  if (std::none_of(inputs.begin(), inputs.end(), [](const NamedInput& in) { return has_names(in.names); }))
    return nullptr;
  Namer namer(result);
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const NamedInput& in = inputs[k];
    if (!has_names(in.names)) continue;
    carry_kind(in, k, TopAbs_FACE, history, namer);
    if (in.names->edges) carry_kind(in, k, TopAbs_EDGE, history, namer);
  }
  for (std::size_t k = 0; k < inputs.size(); ++k)
    if (has_names(inputs[k].names)) name_from_faces(inputs[k], k, history, namer);
  if (edge_role) {
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      const NamedInput& in = inputs[k];
      if (!has_names(in.names)) continue;
      name_generated(in, k, TopAbs_EDGE, *edge_role, history, namer);
      name_generated(in, k, TopAbs_VERTEX, vertex_role, history, namer);
    }
  }
  return namer.take();
}

namespace {

// The region a profile was made of, from its face's name ("<feature>:profile:<region>"); empty when it has none.
std::string profile_region(const std::vector<NamedInput>& profiles) {
  const std::string prefix = name_of::profile(t_feature, "") + ":";
  for (const NamedInput& profile : profiles) {
    if (!has_names(profile.names)) continue;
    for (decltype(profile.names->map)::Iterator it(profile.names->map); it.More(); it.Next())
      if (it.Key().ShapeType() == TopAbs_FACE && it.Value().compare(0, prefix.size(), prefix) == 0)
        return it.Value().substr(prefix.size());
  }
  return {};
}

}  // namespace

std::vector<std::string> path_piece_names(const TopoDS_Shape& path, const Names& names) {
  std::vector<std::string> out;
  if (!has_names(names) || path.ShapeType() != TopAbs_WIRE) return out;
  for (BRepTools_WireExplorer ex(TopoDS::Wire(path)); ex.More(); ex.Next()) {
    const std::string* name = names->map.Seek(ex.Current());
    if (name == nullptr || name->empty()) return {};
    out.push_back(*name);
  }
  return out;
}

Names name_sides_and_caps(const std::vector<NamedInput>& profiles, History& history, const TopoDS_Shape& first,
                          const TopoDS_Shape& last, const TopoDS_Shape& result, bool last_at_end,
                          const std::vector<std::string>& pieces) {
  Namer namer(result);
  // Turned round, the last profile names the sides, and the caps swap.
  std::vector<const NamedInput*> in_order;
  for (const NamedInput& profile : profiles) in_order.push_back(&profile);
  if (t_turned) std::reverse(in_order.begin(), in_order.end());
  for (const NamedInput* listed : in_order) {
    const NamedInput& profile = *listed;
    if (!has_names(profile.names)) continue;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(profile.shape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
      const std::string* name = profile.names->map.Seek(edges(i));
      if (name == nullptr) continue;
      // A profile edge swept along a path of several pieces makes a side per piece: the later ones are
      // told apart by their place along the path.
      const TopTools_ListOfShape& made = history.generated(edges(i));
      int count = 0;
      for (const TopoDS_Shape& g : made) count += g.ShapeType() == TopAbs_FACE ? 1 : 0;
      // Where the path's pieces are named and each made one side, the side is named after its piece, which no
      // piece added, split or taken away elsewhere on the path renames.
      const bool by_piece = !pieces.empty() && static_cast<std::size_t>(count) == pieces.size();
      int k = 0;
      for (const TopoDS_Shape& g : made) {
        if (g.ShapeType() != TopAbs_FACE) continue;
        const std::string along = by_piece ? name_of::path_curve(pieces[static_cast<std::size_t>(k)])
                                  : last_at_end && k > 0 && k == count - 1
                                      ? std::string(name_of::kLastPathPiece)
                                      : name_of::path_piece(static_cast<std::size_t>(k));
        const std::string_view half = t_back_half ? name_of::kBackHalf : t_engraved ? name_of::kPocketWall : "";
        namer.give(g, name_of::side(t_feature, *name, along + std::string(half)), made_from_shape(edges(i)));
        ++k;
      }
    }
  }
  const auto caps = [&](const TopoDS_Shape& cap, const std::string& name) {
    if (cap.IsNull()) return;
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(cap, TopAbs_FACE, faces);
    for (int i = 1; i <= faces.Extent(); ++i) namer.give(faces(i), name, made_from_shape(faces(i)));
  };
  const std::string region = t_regions_apart ? profile_region(profiles) : std::string();
  const std::string start = region.empty() ? name_of::start(t_feature) : name_of::start(t_feature, region);
  const std::string end = region.empty() ? name_of::end(t_feature) : name_of::end(t_feature, region);
  const bool swapped = t_back_half != t_turned;
  caps(first, swapped ? end : start);
  // An engraving's far cap is the floor of the pocket it cuts, no raised boss's top.
  const std::string far = !t_engraved      ? end
                          : region.empty() ? name_of::floor(t_feature)
                                           : name_of::floor(t_feature, region);
  caps(last, swapped ? start : far);
  return namer.take();
}

Names name_primitive(const TopoDS_Shape& result, const TopoDS_Shape& lateral, const TopoDS_Shape& bottom,
                     const TopoDS_Shape& top) {
  Namer namer(result);
  namer.give(lateral, name_of::primitive_wall(t_feature, t_part), made_from_shape(lateral));
  if (!bottom.IsNull()) namer.give(bottom, name_of::primitive_start(t_feature, t_part), made_from_shape(bottom));
  if (!top.IsNull()) namer.give(top, name_of::primitive_end(t_feature, t_part), made_from_shape(top));
  return namer.take();
}

Names name_section(const TopoDS_Shape& wire, const std::string& name) {
  auto out = std::make_shared<NameMap>();
  out->edges = true;
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(wire, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) out->map.Bind(edges(i), name);
  return out;
}

Names name_wire_edges(const TopoDS_Shape& wire, name_of::WireEdge role) {
  auto out = std::make_shared<NameMap>();
  out->edges = true;
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(wire, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i)
    out->map.Bind(edges(i), name_of::wire_edge(role, static_cast<std::size_t>(i - 1)));
  return out;
}

namespace {

// Names paired by the order of the sub-shapes in two shapes of the same topology, each given the suffix.
Names names_by_order(const TopoDS_Shape& from, const Names& names, const TopoDS_Shape& to, const std::string& suffix) {
  if (!has_names(names)) return nullptr;
  auto out = std::make_shared<NameMap>();
  out->edges = names->edges;
  for (TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE}) {
    if (kind == TopAbs_EDGE && !names->edges) break;
    TopTools_IndexedMapOfShape a, b;
    TopExp::MapShapes(from, kind, a);
    TopExp::MapShapes(to, kind, b);
    if (a.Extent() != b.Extent()) return nullptr;
    for (int i = 1; i <= a.Extent(); ++i)
      if (const std::string* name = names->map.Seek(a(i))) out->map.Bind(b(i), *name + suffix);
  }
  return out;
}

}  // namespace

Names carry_by_order(const TopoDS_Shape& from, const Names& names, const TopoDS_Shape& to) {
  // Each copy of a pattern or mirror is told apart from the others, so a pick on it follows that copy.
  const std::string copy = t_copy.empty()                   ? ""
                           : t_copy == name_of::kMirrorCopy ? name_of::mirror_mark(t_feature)
                                                            : name_of::copy_mark(t_feature, t_copy);
  return names_by_order(from, names, to, copy);
}

Names same_names_by_order(const TopoDS_Shape& from, const Names& names, const TopoDS_Shape& to) {
  return names_by_order(from, names, to, "");
}

Names faces_only(const Names& names) {
  if (!has_names(names) || !names->edges) return names;
  auto out = std::make_shared<NameMap>();
  for (decltype(names->map)::Iterator it(names->map); it.More(); it.Next())
    if (it.Key().ShapeType() == TopAbs_FACE) out->map.Bind(it.Key(), it.Value());
  return out;
}

Names merged(const std::vector<NamedInput>& inputs) {
  const NamedInput* only = nullptr;
  int named = 0, size = 0;
  for (const NamedInput& in : inputs) {
    if (!has_names(in.names)) continue;
    only = &in;
    ++named;
    size += in.names->map.Extent();
  }
  if (named <= 1) return only != nullptr ? only->names : nullptr;
  auto out = std::make_shared<NameMap>();
  out->map.ReSize(size);
  TwinNames twins;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const NamedInput& in = inputs[k];
    if (!has_names(in.names)) continue;
    for (decltype(in.names->map)::Iterator it(in.names->map); it.More(); it.Next()) {
      if (out->map.IsBound(it.Key())) continue;
      out->map.Bind(it.Key(), it.Key().ShapeType() == TopAbs_FACE ? twins.name(it.Value(), carried_from(k), it.Key())
                                                                  : it.Value());
    }
    out->edges = out->edges || in.names->edges;
  }
  return out;
}

std::string element_name(const TopoDS_Shape& element, const NameMap& names,
                         const TopTools_IndexedDataMapOfShapeListOfShape* ancestors) {
  if (const std::string* own = names.map.Seek(element)) return *own;
  if (element.ShapeType() == TopAbs_FACE || ancestors == nullptr) return {};
  const TopTools_ListOfShape* faces = ancestors->Seek(element);
  if (faces == nullptr || faces->IsEmpty()) return {};
  std::vector<std::string> parts;
  for (const TopoDS_Shape& f : *faces) {
    const std::string* name = names.map.Seek(f);
    if (name == nullptr) return {};
    parts.push_back(*name);
  }
  return name_of::between(std::move(parts));
}

TopoDS_Shape unify_named(const TopoDS_Shape& shape, Names& names) {
  if (!has_names(names)) return unify_same_domain(shape);
  return unify_named(shape, {{shape, names}}, names);
}

TopoDS_Shape unify_named(const TopoDS_Shape& shape, const std::vector<NamedInput>& parts, Names& names) {
  if (std::none_of(parts.begin(), parts.end(), [](const NamedInput& p) { return has_names(p.names); })) {
    names = nullptr;
    return unify_same_domain(shape);
  }
  try {
    ShapeUpgrade_UnifySameDomain unify;
    const TopoDS_Shape out = unify_same_domain(shape, &unify);
    ToolsHistory history(unify.History());
    names = out.IsSame(shape) ? merged(parts) : carry_names(parts, history, out, false);
    return out;
  } catch (...) {
    names = merged(parts);
    return shape;
  }
}

Names prefixed_names(const TopoDS_Shape& shape, const Names& names, const std::string& prefix) {
  auto out = std::make_shared<NameMap>();
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    const std::string* own = names ? names->map.Seek(faces(i)) : nullptr;
    out->map.Bind(faces(i), prefix + (own ? *own : name_of::unnamed_face(static_cast<std::size_t>(i - 1))));
  }
  return out->map.IsEmpty() ? nullptr : out;
}

}  // namespace korvel::kernel

extern "C" void occt_set_naming_feature(const char* id) {
  korvel::kernel::set_naming_feature(id ? std::string_view(id) : std::string_view());
}

extern "C" void occt_set_naming_part(const char* part) { korvel::kernel::t_part.assign(part ? part : ""); }

extern "C" void occt_set_naming_enabled(int on) { korvel::kernel::t_naming = on != 0; }

extern "C" void occt_set_naming_regions_apart(int on) { korvel::kernel::t_regions_apart = on != 0; }

extern "C" void occt_set_naming_back_half(int on) { korvel::kernel::t_back_half = on != 0; }

extern "C" void occt_set_naming_turned(int on) { korvel::kernel::t_turned = on != 0; }

extern "C" void occt_set_naming_engraved(int on) { korvel::kernel::t_engraved = on != 0; }

extern "C" void occt_set_naming_copy(const char* copy) { korvel::kernel::t_copy.assign(copy ? copy : ""); }

extern "C" int occt_naming_feature(char* out, int capacity) {
  const std::string& id = korvel::kernel::t_feature;
  if (out != nullptr && capacity > 0) {
    const std::size_t n = std::min(id.size(), static_cast<std::size_t>(capacity - 1));
    id.copy(out, n);
    out[n] = '\0';
  }
  return static_cast<int>(id.size());
}
