// The process-wide form-surface table and the fine bounding box of bodies with patch faces.
#include "kernel/form_surface.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "kernel/mesh_lock.h"

namespace korvel::kernel {
namespace {

constexpr std::size_t kMaxEntries = 30000;

struct FormTable {
  std::mutex mutex;
  // Keyed by the surface object itself; the order list holds the references that keep keys alive.
  std::unordered_map<const Geom_Surface*, FormSurfaceInfo> entries;
  std::deque<Handle(Geom_Surface)> order;
};

FormTable& table() {
  static FormTable t;
  return t;
}

std::atomic<bool> patch_surfaces_made{false};

// The entry a patch surface carries itself, for one whose table entry was dropped.
const FormSurfaceInfo* own_entry(const Handle(Geom_Surface)& surface) {
  if (auto patch = Handle(FormPatchSurface)::DownCast(surface)) return &patch->info();
  return nullptr;
}

}  // namespace

IMPLEMENT_STANDARD_RTTIEXT(FormPatchSurface, Geom_BSplineSurface)

FormPatchSurface::FormPatchSurface(const TColgp_Array2OfPnt& poles, const TColStd_Array1OfReal& uknots,
                                   const TColStd_Array1OfReal& vknots, const TColStd_Array1OfInteger& umults,
                                   const TColStd_Array1OfInteger& vmults, FormSurfaceInfo info)
    : Geom_BSplineSurface(poles, uknots, vknots, umults, vmults, 3, 3), info_(std::move(info)) {
  patch_surfaces_made.store(true, std::memory_order_relaxed);
}

void form_cache_put(const Handle(Geom_Surface)& surface, int nu, int nv, std::vector<std::uint8_t> flags) {
  if (surface.IsNull()) return;
  FormTable& t = table();
  std::lock_guard lock(t.mutex);
  auto [it, inserted] = t.entries.try_emplace(surface.get(), FormSurfaceInfo{nu, nv, std::move(flags)});
  if (!inserted) return;
  t.order.push_back(surface);
  while (t.order.size() > kMaxEntries) {
    t.entries.erase(t.order.front().get());
    t.order.pop_front();
  }
}

bool form_table_empty() {
  FormTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.entries.empty() && !patch_surfaces_made.load(std::memory_order_relaxed);
}

bool form_surface_info(const TopoDS_Face& face, FormSurfaceInfo* out) {
  // The located form keeps the stored surface object; the plain form copies it for moved faces.
  TopLoc_Location loc;
  Handle(Geom_Surface) surface = BRep_Tool::Surface(face, loc);
  FormTable& t = table();
  std::lock_guard lock(t.mutex);
  for (int i = 0; i < 4 && !surface.IsNull(); ++i) {
    auto it = t.entries.find(surface.get());
    const FormSurfaceInfo* found = it != t.entries.end() ? &it->second : own_entry(surface);
    if (found != nullptr) {
      if (out != nullptr) *out = *found;
      return true;
    }
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) {
      surface = trimmed->BasisSurface();
    } else if (auto offset = Handle(Geom_OffsetSurface)::DownCast(surface)) {
      surface = offset->BasisSurface();
    } else {
      break;
    }
  }
  return false;
}

bool has_form_face(const TopoDS_Shape& shape) {
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
    if (form_surface_info(TopoDS::Face(ex.Current()), nullptr)) return true;
  }
  return false;
}

bool form_bbox(const TopoDS_Shape& shape, double out[6]) {
  try {
    if (!has_form_face(shape)) return false;
    Bnd_Box rough;
    {
      std::lock_guard lock(mesh_mutex());  // reads the body's own triangulations
      BRepBndLib::Add(shape, rough, /*useTriangulation=*/true);
    }
    if (rough.IsVoid()) return false;
    const double diagonal = std::sqrt(rough.SquareExtent());
    // The fine mesh goes on a copy of the topology, so the body's own display mesh stays as it is.
    TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, /*copyGeom=*/false, /*copyMesh=*/false).Shape();
    const double linear = std::max(diagonal * 0.0002, 0.0001);
    BRepMesh_IncrementalMesh mesher(copy, linear, /*isRelative=*/false, 0.2, /*isInParallel=*/true);
    Bnd_Box box;
    BRepBndLib::AddOptimal(copy, box, /*useTriangulation=*/true, /*useShapeTolerance=*/false);
    if (box.IsVoid()) return false;
    box.SetGap(0.0);
    box.Get(out[0], out[1], out[2], out[3], out[4], out[5]);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace korvel::kernel
