// Measuring and checking shapes: boxes, volumes, areas and centres, counts of parts, soundness, distances, and what
// the measures keep of their faces.
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepCheck_Solid.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <Bnd_Box.hxx>
#include <OSD_Parallel.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "kernel/base/geometry.h"
#include "kernel/base/occt_version.h"
#include "kernel/form/form_surface.h"
#include "kernel/measure/face_check.h"
#include "kernel/measure/kept_measures.h"
#include "kernel/measure/measures.h"
#include "kernel/mesh/mesh_lock.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/kernel_state.h"

using namespace korvel::kernel;

extern "C" int occt_bounding_box(int shape, double out[6]) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    if (const KnownMeshPtr known = registry_known(shape)) {
      std::copy(known->box.begin(), known->box.end(), out);
      return 1;
    }
    if (form_bbox(s, out)) return 1;
    Bnd_Box box;
    BRepBndLib::AddOptimal(s, box, /*useTriangulation=*/false, /*useShapeTolerance=*/false);
    if (box.IsVoid()) {
      std::lock_guard lock(mesh_mutex());  // reads triangulations a mesher may be writing
      BRepBndLib::Add(s, box, /*useTriangulation=*/true);
    }
    if (box.IsVoid()) return 0;
    box.SetGap(0.0);
    box.Get(out[0], out[1], out[2], out[3], out[4], out[5]);
    return 1;
  });
}

namespace {

// Volume, area and centre.
void write_measures(const ShapeMeasures& m, double out[5]) {
  out[0] = m.volume;
  out[1] = m.area;
  out[2] = m.centre.X();
  out[3] = m.centre.Y();
  out[4] = m.centre.Z();
}

}  // namespace

extern "C" int occt_mass_properties(int shape, double out[5]) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    if (const KnownMeshPtr known = registry_known(shape)) {
      std::copy(known->mass.begin(), known->mass.end(), out);
      return 1;
    }
    write_measures(kept_measures(s), out);
    return 1;
  });
}

extern "C" int occt_face_mass_properties(int shape, double out[5]) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    // Kept with the shape for the rest of the rebuild: a cut measures the body it cuts, which the cut before it
    // measured as its result, and the check and the summary measure the last one again.
    write_measures(kept_measures(s), out);
    return 1;
  });
}

extern "C" int occt_count_solids(int shape) {
  return guarded(-1, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return -1;
    int n = 0;
    for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next()) ++n;
    return n;
  });
}

extern "C" int occt_count_parts(int shape, int out[3]) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    out[0] = out[1] = out[2] = 0;
    TopTools_MapOfShape in_solids;
    for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next()) {
      ++out[0];
      int shells = 0;
      for (TopExp_Explorer sh(ex.Current(), TopAbs_SHELL); sh.More(); sh.Next(), ++shells) in_solids.Add(sh.Current());
      out[1] += std::max(shells - 1, 0);
      for (TopExp_Explorer f(ex.Current(), TopAbs_FACE); f.More(); f.Next()) in_solids.Add(f.Current());
    }
    for (TopExp_Explorer ex(s, TopAbs_SHELL, TopAbs_SOLID); ex.More(); ex.Next())
      out[2] += in_solids.Contains(ex.Current()) ? 0 : 1;
    for (TopExp_Explorer ex(s, TopAbs_FACE, TopAbs_SHELL); ex.More(); ex.Next())
      out[2] += in_solids.Contains(ex.Current()) ? 0 : 1;
    return 1;
  });
}

namespace {

bool first_is_no_error(const BRepCheck_ListOfStatus& statuses) {
  return statuses.IsEmpty() || statuses.First() == BRepCheck_NoError;
}

// Whether `s` is a compound holding solids and shells only, and at least one.
bool holds_only_solids_and_shells(const TopoDS_Shape& s) {
  if (s.ShapeType() != TopAbs_COMPOUND) return false;
  int n = 0;
  for (TopoDS_Iterator it(s); it.More(); it.Next(), ++n) {
    const TopAbs_ShapeEnum t = it.Value().ShapeType();
    if (t != TopAbs_SOLID && t != TopAbs_SHELL) return false;
  }
  return n > 0;
}

// The checker's verdict on a solid or a shell, reached face by face. Every check it makes below a shell
// concerns one face: the face's vertices in the context of its edges and of the face, its edges and wires
// in the face's context, the face itself; checking each face alone makes the same checks on the same pairs.
// Made so they run on the worker's cores, each with tables the size of one face: checking a body of tens
// of thousands of faces at once, the checker spends most of its time building, reaching into and freeing
// tables the size of the body, and grows faster than the body does. The shells and the solid are then
// checked by the checker's own results for them, as it checks them. A compound of solids and shells is
// checked one of them at a time. Anything else (other compounds, loose edges or vertices) goes to the checker whole. A
// flat three-sided face (each of a Mesh to Solid body's), a form's patch or a shell whose faces plainly join up is
// passed without the checker when its own data show it sound.
bool shape_is_sound(const TopoDS_Shape& s) {
  const TopAbs_ShapeEnum type = s.ShapeType();
  if (holds_only_solids_and_shells(s)) {
    // The checker makes no check of a compound itself, and every check below it concerns one solid or shell
    // with what lies in it: a body of solids is sound when each of them is.
    for (TopoDS_Iterator it(s); it.More(); it.Next())
      if (!shape_is_sound(it.Value())) return false;
    return true;
  }
  if (type != TopAbs_SOLID && type != TopAbs_SHELL) return BRepCheck_Analyzer(s, Standard_True).IsValid();
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(s, TopAbs_FACE, faces);
  std::atomic<bool> sound{true};
  OSD_Parallel::For(1, faces.Extent() + 1, [&](int i) {
    if (!sound.load(std::memory_order_relaxed)) return;
    const TopoDS_Face& face = TopoDS::Face(faces(i));
    if (!flat_triangle_proved_sound(face) && !form_patch_proved_sound(face) &&
        !BRepCheck_Analyzer(face, Standard_True).IsValid())
      sound.store(false, std::memory_order_relaxed);
  });
  if (!sound.load()) return false;
  TopTools_IndexedMapOfShape shells;
  TopExp::MapShapes(s, TopAbs_SHELL, shells);
  for (int i = 1; i <= shells.Extent(); ++i) {
    if (shell_proved_sound(TopoDS::Shell(shells(i)), type == TopAbs_SOLID)) continue;
    Handle(BRepCheck_Shell) shell = new BRepCheck_Shell(TopoDS::Shell(shells(i)));
    if (!first_is_no_error(shell->Status())) return false;
    if (type == TopAbs_SOLID) {
      shell->InContext(s);
      if (!first_is_no_error(shell->StatusOnShape(s))) return false;
    }
  }
  if (type == TopAbs_SOLID) {
    Handle(BRepCheck_Solid) solid = new BRepCheck_Solid(TopoDS::Solid(s));
    if (!first_is_no_error(solid->Status())) return false;
  }
  return true;
}

}  // namespace

extern "C" int occt_check_valid(int shape) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    return shape_is_sound(s) ? 1 : 0;
  });
}

namespace {

// The known measures of a body of one solid whose measures are known from how it was made (a form straight from its
// patches, a mesh's solid): that solid's volume and area, signed as the faces' integral is. Null otherwise.
KnownMeshPtr known_single_solid(int shape, const TopoDS_Shape& s) {
  KnownMeshPtr known = registry_known(shape);
  if (!known) return known;
  int solids = 0;
  for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More() && solids < 2; ex.Next()) ++solids;
  return solids == 1 ? known : KnownMeshPtr();
}

}  // namespace

extern "C" int occt_solid_volumes(int shape, int capacity, double* out) {
  return guarded(-1, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return -1;
    if (const KnownMeshPtr known = known_single_solid(shape, s)) {
      if (capacity >= 1 && out != nullptr) out[0] = known->mass[0];
      return 1;
    }
    int n = 0;
    for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next(), ++n) {
      if (n >= capacity || out == nullptr) continue;
      out[n] = kept_measures(ex.Current()).volume;
    }
    return n;
  });
}

extern "C" int occt_solid_sizes(int shape, int capacity, double* out) {
  return guarded(-1, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return -1;
    // A body of one solid whose measures are known from how it was made needs no integration.
    if (const KnownMeshPtr known = known_single_solid(shape, s)) {
      if (capacity >= 1 && out != nullptr) out[0] = known->mass[0], out[1] = known->mass[1];
      return 1;
    }
    int n = 0;
    for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next(), ++n) {
      if (n >= capacity || out == nullptr) continue;
      const ShapeMeasures m = kept_measures(ex.Current());
      out[2 * n] = m.volume;
      out[2 * n + 1] = m.area;
    }
    return n;
  });
}

extern "C" int occt_solid_estimates(int shape, int capacity, double* out) {
  return guarded(-1, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return -1;
    // Known from how the body was made: exact, as occt_solid_sizes answers.
    if (const KnownMeshPtr known = known_single_solid(shape, s)) {
      if (capacity >= 1 && out != nullptr) out[0] = known->mass[0], out[1] = known->mass[1], out[2] = 0;
      return 1;
    }
    int n = 0;
    for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next(), ++n) {
      if (n >= capacity || out == nullptr) continue;
      const SolidEstimate e = estimate_solid(ex.Current());
      out[3 * n] = e.volume;
      out[3 * n + 1] = e.area;
      out[3 * n + 2] = e.margin;
    }
    return n;
  });
}

extern "C" void occt_forget_face_shares() {
  // Silent: it runs after a rebuild too, and leaves the last call's error text for its reader.
  guarded(
      0,
      [] {
        kernel_state().face_shares.keep_only_of({});
        return 0;
      },
      /*silent=*/true);
}

extern "C" void occt_forget_body_measures() {
  // Silent, as forgetting the face shares is.
  guarded(
      0,
      [] {
        kernel_state().body_measures.forget();
        return 0;
      },
      /*silent=*/true);
}

extern "C" void occt_keep_face_shares_of(int count, const int* shapes) {
  // Silent, as forgetting is: a handle let go meanwhile only means fewer faces kept.
  guarded(
      0,
      [&] {
        std::vector<TopoDS_Shape> kept;
        for (int i = 0; i < count; ++i) {
          TopoDS_Shape s;
          if (registry_get(shapes[i], s)) kept.push_back(s);
        }
        kernel_state().face_shares.keep_only_of(kept);
        return 0;
      },
      /*silent=*/true);
}

extern "C" int occt_face_shares_kept(int shape) {
  return guarded(-1, [&] {
    if (shape == 0) return static_cast<int>(kernel_state().face_shares.count(nullptr));
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return -1;
    return static_cast<int>(kernel_state().face_shares.count(&s));
  });
}

extern "C" int occt_face_shares_kept_hold() {
  return guarded(-1, [] { return face_shares_kept_hold() ? 1 : 0; });
}

extern "C" double occt_distance(int a, int b) {
  TopoDS_Shape sa, sb;
  // Lookup failures still name the bad handle; the computation itself is silent.
  if (!guarded(false, [&] { return registry_get(a, sa) && registry_get(b, sb); })) return -1.0;
  return guarded(
      -1.0,
      [&] {
        BRepExtrema_DistShapeShape dist(sa, sb);
        if (!dist.IsDone()) return -1.0;
        return dist.Value();
      },
      /*silent=*/true);
}
