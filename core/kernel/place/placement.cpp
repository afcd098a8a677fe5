// Shapes placed and grouped (moved copies, compounds of bodies side by side) and made whole (the cylinders and cones
// that holes drill).
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrim_Cone.hxx>
#include <BRepPrim_Cylinder.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <vector>

#include "kernel/base/geometry.h"
#include "kernel/base/occt_version.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/guard.h"

using namespace korvel::kernel;

// Turns registry handles or plain dimensions into a new shape and registers it together with names
// for its elements. The moved copy and the compound take over the names of their inputs, while the
// cone and the cylinder get theirs from the faces the primitive builder reports. A handle the
// registry does not know ends a call with 0 before anything is registered.
extern "C" int occt_transform(int shape, const double m[12]) {
  return guarded_as("the body could not be moved", 0, [&] {
    NamedInput s;
    if (!registry_get_named(shape, s)) return 0;
    gp_Trsf t;
    // The twelve numbers are three rows of four, the fourth of each being the shift. A gp_Trsf
    // holds only rotation, uniform scale, mirror and shift, so a stretch along one axis cannot
    // survive here.
    t.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
    const TopoDS_Shape out = transformed_copy(s.shape, t);
    return registry_put(out, carry_by_order(s.shape, s.names, out));
  });
}

extern "C" int occt_make_compound(int count, const int* shapes) {
  return guarded(0, [&] {
    TopoDS_Compound compound;
    TopoDS_Builder builder;
    builder.MakeCompound(compound);
    // Clamped because a negative count would turn into a huge size; a count of 0 registers an
    // empty compound.
    std::vector<NamedInput> inputs(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
      NamedInput& s = inputs[static_cast<std::size_t>(i)];
      if (!registry_get_named(shapes[i], s)) return 0;
      builder.Add(compound, s.shape);
    }
    return registry_put(compound, merged(inputs));
  });
}

extern "C" int occt_make_cone(const double origin[3], const double dir[3], double r1, double r2, double height) {
  return guarded(0, [&] {
    BRepPrimAPI_MakeCone cone(gp_Ax2(point(origin), direction(dir)), r1, r2, height);
    BRepPrim_Cone& made = cone.Cone();
    const TopoDS_Shape& shape = cone.Shape();
    // A zero radius leaves an apex instead of an end disc, so r1 = 5, r2 = 0 passes a null top
    // face.
    return registry_put(shape,
                        name_primitive(shape, made.LateralFace(), made.HasBottom() ? made.BottomFace() : TopoDS_Face(),
                                       made.HasTop() ? made.TopFace() : TopoDS_Face()));
  });
}

extern "C" int occt_make_cylinder(const double origin[3], const double dir[3], double radius, double height) {
  return guarded(0, [&] {
    BRepPrimAPI_MakeCylinder cyl(gp_Ax2(point(origin), direction(dir)), radius, height);
    BRepPrim_Cylinder& made = cyl.Cylinder();
    const TopoDS_Shape& shape = cyl.Shape();
    return registry_put(shape, name_primitive(shape, made.LateralFace(), made.BottomFace(), made.TopFace()));
  });
}
