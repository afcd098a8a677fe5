// Booleans, and the split and section of a body by a plane.
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Bnd_Box.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <vector>

#include "kernel/base/geometry.h"
#include "kernel/base/tolerances.h"
#include "kernel/boolean/boolean_ops.h"
#include "kernel/mesh/mesh_lock.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {

namespace {

// The square cutting face of split and section: half-size 2 x diagonal + 10, centred where the plane
// passes the body's box, so a plane given by a point far from the body still covers all of it.
struct CuttingPlane {
  gp_Pln plane;
  double reach;  // how far the split block must run along the normal to take in every part of the body
  TopoDS_Face face;
};

CuttingPlane cutting_plane(const TopoDS_Shape& body, const double origin[3], const double normal[3]) {
  if (!has_direction(normal)) throw Standard_ConstructionError("the cutting plane has no normal direction");
  Bnd_Box box;
  {
    std::lock_guard lock(mesh_mutex());  // the box reads triangulations
    BRepBndLib::Add(body, box, /*useTriangulation=*/true);
  }
  const gp_Dir n = direction(normal);
  gp_Pnt centre = point(origin);
  double ahead = 0;  // how far the box's centre lies along the normal from the plane
  double diagonal = 0;
  if (!box.IsVoid()) {
    diagonal = std::sqrt(box.SquareExtent());
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    const gp_Pnt mid((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    ahead = gp_Vec(centre, mid).Dot(gp_Vec(n));
    centre = mid.Translated(gp_Vec(n) * -ahead);
  }
  const double d = 2.0 * diagonal + 10.0;
  gp_Pln plane(centre, n);
  TopoDS_Face face = BRepBuilderAPI_MakeFace(plane, -d, d, -d, d).Face();
  return {plane, d + std::abs(ahead), face};
}

// Groups of shapes of which no two touch, each shape in the first group where it touches nothing:
// one side-by-side compound per group then needs no boolean at all, and the groups are fused one
// after another. Shapes far apart (a hole pattern, copies spaced out) make one group and no fuse;
// a fuse of every shape at once would instead build every cell of the overlaps, which for copies
// crossing at one place (a star of bars) grows far faster than fusing them in turn.
// The boxes come from the geometry, not from triangulations another thread may be writing, and are
// widened by more than the booleans' fuzzy value, so shapes a fuse would glue never share a group.
static_assert(tolerance::kTouching > tolerance::kModelling, "boxes must be widened past the fuzzy value");
void too_deep() {
  set_last_error(
      "the instances overlap too much to be joined (space them at least the tool's size apart, or use fewer "
      "instances)");
}

// Shapes lying over one another many deep (pattern instances spaced closer than their own size) are
// refused before any boolean: each group is one fuse with the whole result so far, so the work grows with
// the groups times the shapes. Past these bounds the union runs for minutes.
constexpr std::size_t kMostTouchingPairs =
    200'000;  // shapes touching each other as deeply leave more groups than kMostGroupWork allows
constexpr std::size_t kMostGroupWork = 200'000;  // groups × shapes

// Nothing when the shapes lie over one another too deeply to be fused in reasonable time; the text then says how
// deeply.
std::optional<std::vector<std::vector<std::size_t>>> apart_groups(const std::vector<TopoDS_Shape>& shapes) {
  const std::size_t n = shapes.size();
  std::vector<Bnd_Box> boxes(n);
  std::vector<std::pair<double, double>> xs(n, {0.0, -1.0});
  for (std::size_t i = 0; i < n; ++i) {
    BRepBndLib::Add(shapes[i], boxes[i], /*useTriangulation=*/false);
    if (boxes[i].IsVoid()) continue;  // an empty shape touches nothing
    boxes[i].Enlarge(tolerance::kTouching);
    double y0, z0, y1, z1;
    boxes[i].Get(xs[i].first, y0, z0, xs[i].second, y1, z1);
  }
  // Who touches whom, by a sweep along x: only boxes whose x ranges overlap are compared.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return xs[a].first < xs[b].first; });
  std::vector<std::vector<std::size_t>> touching(n);
  std::size_t pairs = 0;
  for (std::size_t a = 0; a < n; ++a) {
    const std::size_t i = order[a];
    if (boxes[i].IsVoid()) continue;
    for (std::size_t b = a + 1; b < n && xs[order[b]].first <= xs[i].second; ++b) {
      const std::size_t j = order[b];
      if (!boxes[j].IsVoid() && !boxes[i].IsOut(boxes[j])) {
        touching[i].push_back(j);
        touching[j].push_back(i);
        if (++pairs > kMostTouchingPairs) {
          too_deep();
          return std::nullopt;
        }
      }
    }
  }
  // In input order, each shape joins the lowest group that none of the shapes it touches is in.
  std::vector<std::size_t> group_of(n, 0);
  std::vector<std::vector<std::size_t>> groups;
  std::vector<char> taken;
  for (std::size_t i = 0; i < n; ++i) {
    taken.assign(groups.size() + 1, 0);
    for (std::size_t j : touching[i])
      if (j < i) taken[group_of[j]] = 1;
    std::size_t g = 0;
    while (taken[g]) ++g;
    if (g == groups.size()) groups.emplace_back();
    groups[g].push_back(i);
    group_of[i] = g;
  }
  if (groups.size() * n > kMostGroupWork) {
    too_deep();
    return std::nullopt;
  }
  return groups;
}

// Compounds are opened, so the side-by-side union is one flat compound like a fuse's result.
void add_flat(TopoDS_Builder& builder, TopoDS_Compound& into, const TopoDS_Shape& shape) {
  if (shape.ShapeType() != TopAbs_COMPOUND) {
    builder.Add(into, shape);
    return;
  }
  for (TopoDS_Iterator it(shape); it.More(); it.Next()) add_flat(builder, into, it.Value());
}

// The common of a body and a tool; the body's faces keep their names, and the tool's faces add theirs.
int common_or_fail(const NamedInput& body, const NamedInput& tool, const char* fail_text) {
  BRepAlgoAPI_Common common;
  build_pair(common, body.shape, tool.shape);
  if (common.HasErrors() || !common.IsDone()) {
    set_last_error(fail_text);
    return 0;
  }
  BuilderHistory history(common);
  return registry_put(common.Shape(), carry_names({body, tool}, history, common.Shape(), false));
}

}  // namespace
}  // namespace korvel::kernel

using namespace korvel::kernel;

extern "C" int occt_boolean(int a, int b, int op) {
  const char* text = op == 0 ? "join failed" : op == 1 ? "cut failed" : "intersect failed";
  return guarded_as(text, 0, [&] {
    NamedInput sa, sb;
    if (!registry_get_named(a, sa) || !registry_get_named(b, sb)) return 0;
    TopTools_ListOfShape args, tools;
    args.Append(sa.shape);
    tools.Append(sb.shape);
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> builder;
    if (op == 0) {
      builder = std::make_unique<BRepAlgoAPI_Fuse>();
    } else if (op == 1) {
      builder = std::make_unique<BRepAlgoAPI_Cut>();
    } else {
      builder = std::make_unique<BRepAlgoAPI_Common>();
    }
    if (!run_boolean(args, tools, *builder, text)) return 0;
    BuilderHistory history(*builder);
    Names names = carry_names({sa, sb}, history, builder->Shape(), false);
    const TopoDS_Shape out = unify_named(builder->Shape(), names);
    return registry_put(out, names);
  });
}

extern "C" int occt_fuse_all(int count, const int* shapes) {
  return guarded(0, [&] {
    if (count < 1 || shapes == nullptr) {
      set_last_error("nothing to join");
      return 0;
    }
    std::vector<TopoDS_Shape> all(static_cast<std::size_t>(count));
    std::vector<NamedInput> named(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      if (!registry_get_named(shapes[i], named[static_cast<std::size_t>(i)])) return 0;
      all[static_cast<std::size_t>(i)] = named[static_cast<std::size_t>(i)].shape;
    }
    if (count == 1) return registry_put(all.front(), named.front().names);
    const auto grouped = apart_groups(all);
    if (!grouped) return 0;
    const auto& groups = *grouped;
    // Shapes laid side by side keep their faces, so each input's names hold for them as they are: the running
    // union is named by the inputs it is made of until a fuse names it, and no map of all their names is made
    // on the way (thousands of copies would be copied into it only to be carried once more).
    TopoDS_Shape result;
    std::vector<NamedInput> made_of;
    Names names;
    for (const auto& group : groups) {
      TopoDS_Builder builder;
      TopoDS_Compound side_by_side;
      builder.MakeCompound(side_by_side);
      for (std::size_t i : group) {
        add_flat(builder, side_by_side, all[i]);
        made_of.push_back(named[i]);
      }
      if (result.IsNull()) {
        result = side_by_side;
        continue;
      }
      TopTools_ListOfShape args, tools;
      args.Append(result);
      tools.Append(side_by_side);
      BRepAlgoAPI_Fuse fuse;
      if (!run_boolean(args, tools, fuse, "join failed")) return 0;
      BuilderHistory history(fuse);
      names = carry_names(made_of, history, fuse.Shape(), false);
      result = unify_named(fuse.Shape(), names);
      made_of = {{result, names}};
    }
    // Faces merged as a fuse leaves them, also where nothing had to be fused.
    if (groups.size() == 1) result = unify_named(result, made_of, names);
    return registry_put(result, names);
  });
}

extern "C" int occt_split(int shape, const double origin[3], const double normal[3]) {
  return guarded_as("split failed", 0, [&] {
    NamedInput s;
    if (!registry_get_named(shape, s) || !plane_within_reach(origin, "split failed")) return 0;
    CuttingPlane cp = cutting_plane(s.shape, origin, normal);
    gp_Vec along = gp_Vec(cp.plane.Axis().Direction()) * cp.reach;
    BRepPrimAPI_MakePrism block(cp.face, along, /*Copy=*/false, /*Canonize=*/true);
    // the block's cap on the plane is the half's cut face: named after the split
    const Names cut = name_sweep(cp.face, nullptr, block, block.Shape());
    return common_or_fail(s, {block.Shape(), cut}, "split failed");
  });
}

extern "C" int occt_section(int shape, const double origin[3], const double normal[3]) {
  return guarded_as("section failed", 0, [&] {
    NamedInput s;
    if (!registry_get_named(shape, s) || !plane_within_reach(origin, "section failed")) return 0;
    CuttingPlane cp = cutting_plane(s.shape, origin, normal);
    return common_or_fail(s, {cp.face, nullptr}, "section failed");
  });
}
