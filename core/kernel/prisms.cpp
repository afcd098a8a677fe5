// Straight and tapered prisms, revolutions and lofts.
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools.hxx>
#include <GProp_GProps.hxx>
#include <LocOpe_DPrism.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <numbers>

#include "kernel/boolean_ops.h"
#include "kernel/error_text.h"
#include "kernel/geometry.h"
#include "kernel/guard.h"
#include "kernel/occt.h"
#include "kernel/occt_version.h"
#include "kernel/registry.h"

using namespace korvel::kernel;

namespace {

// Just short of a right angle: beyond it the side faces no longer meet above the profile.
constexpr double kTaperLimit = 1.5707953267948966;

}  // namespace

extern "C" int occt_extrude(int profile, double dx, double dy, double dz) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(profile, s)) return 0;
    BRepPrimAPI_MakePrism prism(s, gp_Vec(dx, dy, dz), /*Copy=*/true, /*Canonize=*/true);
    return registry_put(unify_same_domain(prism.Shape()));
  });
}

// The refusals of this entry leave the thread's text alone: the extrude feature words its own.
extern "C" int occt_tapered_prism(int profile_face, double dx, double dy, double dz, double taper_deg) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(profile_face, s)) return 0;
    if (s.ShapeType() != TopAbs_FACE) return 0;
    const gp_Vec v(dx, dy, dz);
    const double length = v.Magnitude();
    if (length < 1e-9) return 0;
    TopoDS_Face face = TopoDS::Face(s);
    BRepAdaptor_Surface surface(face);
    if (surface.GetType() != GeomAbs_Plane) return 0;
    const gp_Pln plane = surface.Plane();
    const gp_Pnt p0 = plane.Location();
    const gp_Dir n = plane.Axis().Direction();
    const bool flip = n.XYZ().Dot(v.XYZ()) / length < 0;
    if (face.Orientation() == TopAbs_REVERSED) face.Orientation(TopAbs_FORWARD);

    const double angle = taper_deg * std::numbers::pi / 180.0;
    if (std::abs(angle) >= kTaperLimit) return 0;
    LocOpe_DPrism dprism(face, length / std::cos(angle), angle);
    if (!dprism.IsDone()) return 0;
    TopoDS_Shape result = dprism.Shape();
    if (result.IsNull()) return 0;
    if (result.ShapeType() == TopAbs_SHELL) result = BRepBuilderAPI_MakeSolid(TopoDS::Shell(result)).Solid();
    // A taper that narrows the profile past nothing makes side faces that cross each other: refuse it
    // rather than hand back a body that is not one.
    if (!BRepCheck_Analyzer(result).IsValid()) return 0;
    if (flip) {
      gp_Trsf mirror;
      mirror.SetMirror(gp_Ax2(p0, n));
      result = transformed_copy(result, mirror);
    }
    GProp_GProps props;
    BRepGProp::VolumeProperties(result, props);
    if (props.Mass() < 0) result.Reverse();
    return registry_put(unify_same_domain(result));
  });
}

extern "C" int occt_revolve(int profile, const double origin[3], const double dir[3], double angle) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(profile, s)) return 0;
    BRepPrimAPI_MakeRevol revol(s, gp_Ax1(point(origin), direction(dir)), angle, /*Copy=*/true);
    return registry_put(unify_same_domain(revol.Shape()));
  });
}

extern "C" int occt_loft(int count, const int* sections, std::uint8_t solid, std::uint8_t ruled) {
  return guarded(0, [&] {
    BRepOffsetAPI_ThruSections loft(solid != 0, ruled != 0, 1e-6);
    loft.CheckCompatibility(Standard_True);
    for (int i = 0; i < count; ++i) {
      TopoDS_Shape s;
      if (!registry_get(sections[i], s)) return 0;
      const TopAbs_ShapeEnum type = s.ShapeType();
      if (type == TopAbs_FACE) {
        loft.AddWire(BRepTools::OuterWire(TopoDS::Face(s)));  // holes take no part in a loft
      } else if (type == TopAbs_WIRE) {
        loft.AddWire(TopoDS::Wire(s));
      } else if (type == TopAbs_VERTEX) {
        loft.AddVertex(TopoDS::Vertex(s));
      } else {
        set_last_error("loft section must be a profile");
        return 0;
      }
    }
    // OpenCASCADE crashes, rather than fails, when it builds a single section.
    if (count < 2) {
      set_last_error("loft failed");
      return 0;
    }
    return build_and_put(loft, "loft failed");
  });
}
