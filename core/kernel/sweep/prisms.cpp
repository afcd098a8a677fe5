// Straight prisms, revolutions and lofts; the tapered prism has a file of its own.
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/base/geometry.h"
#include "kernel/base/tolerances.h"
#include "kernel/boolean/boolean_ops.h"
#include "kernel/measure/self_intersection.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/guard.h"
#include "kernel/sweep/extrusion_length.h"
#include "kernel/sweep/sections.h"

using namespace korvel::kernel;

extern "C" int occt_extrude(int profile, double dx, double dy, double dz) {
  return guarded_as("extrusion failed", 0, [&] {
    NamedInput s;
    if (!registry_get_named(profile, s)) return 0;
    if (std::string why = extrusion_length_problem(gp_Vec(dx, dy, dz).Magnitude()); !why.empty()) {
      set_last_error(why);
      return 0;
    }
    BRepPrimAPI_MakePrism prism(s.shape, gp_Vec(dx, dy, dz), /*Copy=*/true, /*Canonize=*/true);
    Names names = name_sweep(s.shape, s.names, prism, prism.Shape());
    const TopoDS_Shape out = unify_named(prism.Shape(), names);
    return registry_put(out, names);
  });
}

extern "C" int occt_revolve(int profile, const double origin[3], const double dir[3], double angle) {
  return guarded_as("revolution failed", 0, [&] {
    NamedInput s;
    if (!registry_get_named(profile, s)) return 0;
    if (vector(dir).Magnitude() < korvel::tolerance::kDegenerateLength) {
      set_last_error("revolution axis has no direction");
      return 0;
    }
    if (std::abs(angle) < 1e-9) {
      set_last_error("revolution angle is 0");
      return 0;
    }
    BRepPrimAPI_MakeRevol revol(s.shape, gp_Ax1(point(origin), direction(dir)), angle, /*Copy=*/true);
    // A backstop: OpenCASCADE already refuses a profile across the axis. The check costs about 15 ms on a
    // ring, about what its soundness check costs; on a loft it costs 30 to 60 times the loft, so lofts go
    // unchecked.
    if (runs_through_itself(revol.Shape())) {
      set_last_error("revolution failed");
      return 0;
    }
    Names names = name_sweep(s.shape, s.names, revol, revol.Shape());
    const TopoDS_Shape out = unify_named(revol.Shape(), names);
    return registry_put(out, names);
  });
}

extern "C" int occt_loft(int count, const int* sections, std::uint8_t solid, std::uint8_t ruled) {
  return guarded_as("loft failed", 0, [&] {
    BRepOffsetAPI_ThruSections loft(solid != 0, ruled != 0, korvel::tolerance::kLoftSections);
    loft.CheckCompatibility(Standard_True);
    std::vector<TopoDS_Shape> added;
    std::vector<NamedInput> profiles;  // with the names of their edges
    for (int i = 0; i < count; ++i) {
      NamedInput named;
      if (!registry_get_named(sections[i], named)) return 0;
      const TopoDS_Shape& s = named.shape;
      const TopAbs_ShapeEnum type = s.ShapeType();
      if (type == TopAbs_FACE) {
        TopoDS_Wire outer = BRepTools::OuterWire(TopoDS::Face(s));  // holes take no part in a loft
        loft.AddWire(outer);
        added.push_back(outer);
        profiles.push_back({outer, named.names});
      } else if (type == TopAbs_WIRE) {
        loft.AddWire(TopoDS::Wire(s));
        added.push_back(s);
        profiles.push_back(named);
      } else if (type == TopAbs_VERTEX) {
        loft.AddVertex(TopoDS::Vertex(s));
        added.push_back(s);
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
    // ...and when two sections follow each other in the same place.
    if (std::string why = loft_sections_problem(added, solid != 0); !why.empty()) {
      set_last_error(why);
      return 0;
    }
    // A loft whose sections turn back folds through itself; OpenCASCADE's checker finds nothing wrong with it.
    if (std::string why = loft_order_problem(added); !why.empty()) {
      set_last_error(why);
      return 0;
    }
    loft.Build(thread_progress());
    if (!loft.IsDone()) {
      set_last_error("loft failed");
      return 0;
    }
    if (loft_runs_through_itself(loft.Shape(), added)) {
      set_last_error("loft failed - the loft runs through itself");
      return 0;
    }
    BuilderHistory history(loft);
    return registry_put(loft.Shape(),
                        name_sides_and_caps(profiles, history, loft.FirstShape(), loft.LastShape(), loft.Shape()));
  });
}
