// Fillets and chamfers on edges found again from their picks, one built at a time, a blend asked again taken from
// the kept ones.
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <TopoDS.hxx>

#include <mutex>
#include <utility>

#include "kernel/blend/flat_faces.h"
#include "kernel/blend/kept_blends.h"
#include "kernel/blend/picked_body.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt_dressup.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/kernel_state.h"
#include "kernel/runtime/time_limit.h"

using namespace korvel::kernel;

namespace {

BlendInput blend_input(BlendInput::Kind kind, const NamedInput& body, const TopTools_ListOfShape& edges, double size) {
  BlendInput in{kind, body.shape, body.names, {}, size, naming_settings()};
  for (const TopoDS_Shape& e : edges) in.edges.push_back(e);
  return in;
}

// The handle of a new registry entry of the result kept for this input; 0 when none is kept.
int kept_blend(const BlendInput& in) {
  TopoDS_Shape shape;
  Names names;
  if (!kernel_state().blends.find(in, shape, names)) return 0;
  return registry_put(shape, names);
}

}  // namespace

extern "C" int occt_fillet(int shape, int nrefs, const double* refs, double radius) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape edges;
    if (!picked_body(shape, RefKind::Edge, nrefs, refs, body, edges)) return 0;
    BlendInput in = blend_input(BlendInput::Kind::fillet, body, edges, radius);
    if (const int kept = kept_blend(in)) return kept;
    std::lock_guard lock(kernel_state().blend_lock);
    BRepFilletAPI_MakeFillet fillet(body.shape, ChFi3d_Rational);
    for (const TopoDS_Shape& e : edges) fillet.Add(radius, TopoDS::Edge(e));
    const int built = build_and_put(fillet, "fillet failed (radius too large?)", body, /*from_edges=*/true);
    kernel_state().blends.keep(std::move(in), built);
    return built;
  });
}

extern "C" int occt_chamfer(int shape, int nrefs, const double* refs, double distance) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape edges;
    if (!picked_body(shape, RefKind::Edge, nrefs, refs, body, edges)) return 0;
    BlendInput in = blend_input(BlendInput::Kind::chamfer, body, edges, distance);
    if (const int kept = kept_blend(in)) return kept;
    std::lock_guard lock(kernel_state().blend_lock);
    const auto chamfer_on = [&](const NamedInput& on, const TopTools_ListOfShape& picked) {
      BRepFilletAPI_MakeChamfer chamfer(on.shape);
      for (const TopoDS_Shape& e : picked) chamfer.Add(distance, TopoDS::Edge(e));
      return build_and_put(chamfer, "chamfer failed (distance too large?)", on, /*from_edges=*/true);
    };
    // Built on the body's flat faces made planes where it has such faces beside the edges; should that fail, on
    // the body as it is, so that the planes never cost a chamfer the body allows.
    NamedInput on_planes = body;
    TopTools_ListOfShape edges_on_planes = edges;
    int built = 0;
    if (flat_faces_on_planes(on_planes, edges_on_planes)) built = chamfer_on(on_planes, edges_on_planes);
    if (built == 0) built = chamfer_on(body, edges);
    kernel_state().blends.keep(std::move(in), built);
    return built;
  });
}

extern "C" void occt_keep_blends_on(int count, const int* bodies) {
  // Silent: it runs after a rebuild too, and leaves the last call's error text for its reader.
  guarded(
      0,
      [&] {
        kernel_state().blends.keep_only_on(count, bodies);
        return 0;
      },
      /*silent=*/true);
}

extern "C" int occt_blends_kept(long long* taken) {
  return guarded(-1, [&] {
    const auto [kept, given] = kernel_state().blends.count();
    if (taken != nullptr) *taken = given;
    return kept;
  });
}
