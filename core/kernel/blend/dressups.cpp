// Fillet, chamfer, draft and face deletion on edges and faces found again from their picks.
#include "kernel/occt_dressup.h"

#include <BOPAlgo_Alerts.hxx>
#include <BRepAlgoAPI_Defeaturing.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "kernel/base/geometry.h"
#include "kernel/naming/name_watch.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/refs/resolve_refs.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"
#include "kernel/runtime/time_limit.h"

using namespace korvel::kernel;

namespace {

// Fillets and chamfers put their result together with OpenCASCADE's older boolean builder, which keeps its work in
// process-wide variables: two built at once on different threads read each other's and hand back a wrong solid
// without an error. They are built one at a time.
ClockedMutex& blend_mutex() {
  static ClockedMutex m;
  return m;
}

// A fillet or chamfer with everything its solid and names are made from: the body (its shapes shared, not
// equal copies), the names it carries, the edges in the order given, the size and the naming settings.
struct BlendInput {
  enum class Kind { fillet, chamfer } kind;
  TopoDS_Shape body;
  Names names;
  std::vector<TopoDS_Shape> edges;
  double size;
  NamingSettings naming;
  bool operator==(const BlendInput& o) const {
    return kind == o.kind && body.IsEqual(o.body) && names == o.names && size == o.size && naming == o.naming &&
           std::equal(edges.begin(), edges.end(), o.edges.begin(), o.edges.end(),
                      [](const TopoDS_Shape& a, const TopoDS_Shape& b) { return a.IsEqual(b); });
  }
};

// The last few blends built. The rebuild states kept between rebuilds share their bodies' shapes, so the same
// blend on the same body comes up again whenever two rebuilds differ only after it, or only in how a pick
// found the same edges; it then takes the solid and names built the first time, which a new build would make
// again (the blend builders are deterministic and run one at a time). The entries hold their shapes, so a
// body's shapes are never freed and reused for another while an entry names them. Past a rebuild, only blends
// on bodies that kept rebuild states hold stay (occt_keep_blends_on), so they hold no memory of their own.
class BlendsBuilt {
 public:
  // The handle of a new registry entry of the result kept for this input; 0 when none is kept.
  int put_kept(const BlendInput& in) {
    // While the watch on names given twice is on, the names are given afresh, so that the watch sees them.
    if (watching_names_given_twice()) return 0;
    TopoDS_Shape shape;
    Names names;
    {
      std::lock_guard lock(mutex_);
      const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Entry& e) { return e.in == in; });
      if (it == kept_.end()) return 0;
      shape = it->shape;
      names = it->names;
      ++taken_;
      // The last one asked for goes last out.
      std::rotate(kept_.begin(), it, std::next(it));
    }
    return registry_put(shape, names);
  }
  void keep(BlendInput in, int built) {
    Entry e{std::move(in), {}, registry_names(built)};
    if (built == 0 || !registry_get(built, e.shape)) return;
    std::deque<Entry> gone;  // lets its shapes go outside the lock
    std::lock_guard lock(mutex_);
    kept_.push_front(std::move(e));
    if (kept_.size() > kKept) {
      gone.push_back(std::move(kept_.back()));
      kept_.pop_back();
    }
  }
  // Forgets every blend but those built on one of the bodies given by their handles; a handle no longer held is
  // passed over.
  void keep_on(int count, const int* bodies) {
    std::vector<TopoDS_Shape> built_on;
    {
      std::lock_guard lock(mutex_);
      for (const Entry& e : kept_) built_on.push_back(e.in.body);
    }
    // The blends are most often on the bodies of the states kept last, which come last: the search stops once
    // every blend's body is found.
    std::vector<bool> held(built_on.size(), false);
    std::size_t found = 0;
    for (int i = count; i-- > 0 && found < built_on.size();) {
      TopoDS_Shape body;
      if (!registry_get(bodies[i], body)) continue;
      for (std::size_t k = 0; k < built_on.size(); ++k)
        if (!held[k] && built_on[k].IsEqual(body)) {
          held[k] = true;
          ++found;
        }
    }
    const auto is_held = [&](const TopoDS_Shape& body) {
      for (std::size_t k = 0; k < built_on.size(); ++k)
        if (held[k] && built_on[k].IsEqual(body)) return true;
      return false;
    };
    std::deque<Entry> gone;  // lets its shapes go outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end();) {
      if (is_held(it->in.body)) {
        ++it;
        continue;
      }
      gone.push_back(std::move(*it));
      it = kept_.erase(it);
    }
  }
  // How many are kept, and how many times one was given in place of a new build.
  std::pair<int, long long> count() {
    std::lock_guard lock(mutex_);
    return {static_cast<int>(kept_.size()), taken_};
  }

 private:
  struct Entry {
    BlendInput in;
    TopoDS_Shape shape;
    Names names;
  };
  // Enough for the rebuilds on every core to find their last blend again.
  static constexpr std::size_t kKept = 8;
  std::mutex mutex_;
  std::deque<Entry> kept_;
  long long taken_ = 0;
};

BlendsBuilt& blends_built() {
  static BlendsBuilt* kept = new BlendsBuilt;  // never destroyed: its shapes would outlive OpenCASCADE's statics
  return *kept;
}

BlendInput blend_input(BlendInput::Kind kind, const NamedInput& body, const TopTools_ListOfShape& edges, double size) {
  BlendInput in{kind, body.shape, body.names, {}, size, naming_settings()};
  for (const TopoDS_Shape& e : edges) in.edges.push_back(e);
  return in;
}

// The common start of every dress-up: the body and its picked sub-shapes, or false with the text set.
bool body_and_picks(int shape, RefKind kind, int nrefs, const double* refs, NamedInput& body,
                    TopTools_ListOfShape& picked) {
  return registry_get_named(shape, body) && resolve_refs(body.shape, kind, nrefs, refs, picked);
}

}  // namespace

extern "C" int occt_fillet(int shape, int nrefs, const double* refs, double radius) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape edges;
    if (!body_and_picks(shape, RefKind::Edge, nrefs, refs, body, edges)) return 0;
    BlendInput in = blend_input(BlendInput::Kind::fillet, body, edges, radius);
    if (const int kept = blends_built().put_kept(in)) return kept;
    std::lock_guard lock(blend_mutex());
    BRepFilletAPI_MakeFillet fillet(body.shape, ChFi3d_Rational);
    for (const TopoDS_Shape& e : edges) fillet.Add(radius, TopoDS::Edge(e));
    const int built = build_and_put(fillet, "fillet failed (radius too large?)", body, /*from_edges=*/true);
    blends_built().keep(std::move(in), built);
    return built;
  });
}

extern "C" int occt_chamfer(int shape, int nrefs, const double* refs, double distance) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape edges;
    if (!body_and_picks(shape, RefKind::Edge, nrefs, refs, body, edges)) return 0;
    BlendInput in = blend_input(BlendInput::Kind::chamfer, body, edges, distance);
    if (const int kept = blends_built().put_kept(in)) return kept;
    std::lock_guard lock(blend_mutex());
    BRepFilletAPI_MakeChamfer chamfer(body.shape);
    for (const TopoDS_Shape& e : edges) chamfer.Add(distance, TopoDS::Edge(e));
    const int built = build_and_put(chamfer, "chamfer failed (distance too large?)", body, /*from_edges=*/true);
    blends_built().keep(std::move(in), built);
    return built;
  });
}

extern "C" void occt_keep_blends_on(int count, const int* bodies) {
  // Silent: it runs after a rebuild too, and leaves the last call's error text for its reader.
  guarded(
      0,
      [&] {
        blends_built().keep_on(count, bodies);
        return 0;
      },
      /*silent=*/true);
}

extern "C" int occt_blends_kept(long long* taken) {
  return guarded(-1, [&] {
    const auto [kept, given] = blends_built().count();
    if (taken != nullptr) *taken = given;
    return kept;
  });
}

extern "C" int occt_draft(int shape, int nrefs, const double* refs, const double pull[3], double angle,
                          const double fixed_origin[3], const double fixed_normal[3]) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape faces;
    if (!body_and_picks(shape, RefKind::Face, nrefs, refs, body, faces)) return 0;
    BRepOffsetAPI_DraftAngle draft(body.shape);
    const gp_Pln neutral(point(fixed_origin), direction(fixed_normal));
    const gp_Dir dir = direction(pull);
    for (const TopoDS_Shape& f : faces) {
      draft.Add(TopoDS::Face(f), dir, angle, neutral, Standard_True);
      if (!draft.AddDone()) {
        // The draft takes in every face joined smoothly to a picked one; when it is such a neighbour that
        // cannot be drafted (a fillet's round face), the picked face itself is not at fault.
        const TopoDS_Shape& refused = draft.ProblematicShape();
        const bool neighbour = !refused.IsNull() && refused.ShapeType() == TopAbs_FACE && !refused.IsSame(f);
        set_last_error(neighbour ? "face cannot be drafted: a face joining it smoothly (a fillet?) cannot be "
                                   "drafted with it; draft before rounding that edge"
                                 : "face cannot be drafted (must be planar/ruled and touch the fixed plane)");
        return 0;
      }
    }
    return build_and_put(draft, "draft failed", body, /*from_edges=*/false);
  });
}

extern "C" int occt_delete_faces(int shape, int nrefs, const double* refs) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape faces;
    if (!body_and_picks(shape, RefKind::Face, nrefs, refs, body, faces)) return 0;
    BRepAlgoAPI_Defeaturing defeature;
    defeature.SetShape(body.shape);
    defeature.AddFacesToRemove(faces);
    defeature.SetRunParallel(Standard_True);
    defeature.Build(thread_progress());
    // A run can report done and still carry a failure in its report. Faces it could not remove are
    // only a warning to it and come back untouched, which would pass an unchanged body off as done.
    if (!defeature.IsDone() || defeature.HasErrors() ||
        defeature.HasWarning(STANDARD_TYPE(BOPAlgo_AlertUnableToRemoveTheFeature))) {
      set_last_error("faces cannot be removed and healed (try fillets, chamfers or holes)");
      return 0;
    }
    ToolsHistory history(defeature.History());
    return registry_put(defeature.Shape(), carry_names({body}, history, defeature.Shape(), false));
  });
}
