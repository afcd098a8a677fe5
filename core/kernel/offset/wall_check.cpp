// The checks shared by the offset operations.
#include "kernel/offset/wall_check.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "kernel/measure/shape_volume.h"
#include "kernel/offset/wall_samples.h"
#include "kernel/runtime/error_text.h"

namespace korvel::kernel {

namespace {

// How close a rounded face may come to collapsing under a wall: OpenCASCADE's offset turns out bodies that
// are wrong without a word when a face is left with a radius below about 1e-3 mm, or below a share of the
// part's size on larger parts (a rod of radius 100 left with 0.003 mm lost three quarters of its wall).
constexpr double kLeastLeftRadius = 2e-3;
constexpr double kLeastLeftShareOfSize = 1e-4;

double least_left_radius(const TopoDS_Shape& body) {
  Bnd_Box box;
  BRepBndLib::Add(body, box, /*useTriangulation=*/false);
  const double diagonal = box.IsVoid() ? 0 : std::sqrt(box.SquareExtent());
  return std::max(kLeastLeftRadius, kLeastLeftShareOfSize * diagonal);
}

}  // namespace

bool finite_or_fail(double value, const char* what) {
  if (std::isfinite(value)) return true;
  set_last_error(std::string(what) + " is not a finite number");
  return false;
}

bool is_valid(const TopoDS_Shape& s) {
  // 7.6's analyser has no exact mode; its checks are those of later releases with exact mode off.
  return BRepCheck_Analyzer(s, /*GeomControls=*/Standard_True, /*theIsParallel=*/Standard_False).IsValid();
}

Collapse collapsing_radius(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double thickness) {
  const double least = least_left_radius(body);
  Collapse smallest;
  TopTools_MapOfShape seen;
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    if (!seen.Add(face)) continue;
    bool kept = true;
    for (const TopoDS_Shape& r : removed) kept = kept && !r.IsSame(face);
    if (!kept) continue;
    BRepAdaptor_Surface surface(face);
    double u0, u1, v0, v1;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    gp_Pnt p;
    gp_Vec du, dv;
    surface.D1(0.5 * (u0 + u1), 0.5 * (v0 + v1), p, du, dv);
    gp_Vec normal = du.Crossed(dv);
    if (normal.Magnitude() < 1e-12) continue;
    if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
    double radius = 0;
    gp_Pnt centre;  // of the circle through p whose radius shrinks or grows with the wall
    switch (surface.GetType()) {
      case GeomAbs_Cylinder: {
        const gp_Cylinder c = surface.Cylinder();
        const gp_Ax1 axis = c.Axis();
        radius = c.Radius();
        centre =
            axis.Location().Translated(gp_Vec(axis.Direction()) * gp_Vec(axis.Location(), p).Dot(axis.Direction()));
        break;
      }
      case GeomAbs_Sphere:
        radius = surface.Sphere().Radius();
        centre = surface.Sphere().Location();
        break;
      case GeomAbs_Torus: {
        const gp_Torus t = surface.Torus();
        const gp_Ax3 frame = t.Position();
        const gp_Vec up(frame.Direction());
        gp_Vec out(frame.Location(), p);
        out -= up * out.Dot(up);
        if (out.Magnitude() < 1e-12) continue;
        radius = t.MinorRadius();
        centre = frame.Location().Translated(out.Normalized() * t.MajorRadius());
        break;
      }
      default:
        continue;
    }
    const gp_Vec radial(centre, p);
    if (radial.Magnitude() < 1e-12) continue;
    // A positive wall moves the face inwards, against its normal: a face bulging outwards shrinks.
    const bool bulges = radial.Dot(normal) > 0;
    const double left = bulges ? radius - thickness : radius + thickness;
    if (left <= least && (smallest.radius == 0 || radius < smallest.radius)) smallest = {radius, radius - least};
  }
  // A freeform face folds where it bends tighter than the wall: its offset runs through itself there.
  const double fold = least_freeform_fold_radius(body, removed, thickness);
  if (fold > 0 && fold - std::abs(thickness) <= least && (smallest.radius == 0 || fold < smallest.radius))
    smallest = {fold, fold - least};
  return smallest;
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string limit_text(double v) {
  const double unit = std::pow(10.0, std::floor(std::log10(v)) - 3);
  return number_text(std::floor(v / unit) * unit);
}

bool accepted_volume(double signed_v, double v0, double thickness) {
  return signed_v > 1e-9 && (thickness < 0 || signed_v < v0 * 0.999999999);
}

bool accepted_shell(const TopoDS_Shape& r, double v0, double thickness) {
  return !r.IsNull() && is_valid(r) && accepted_volume(signed_volume(r), v0, thickness);
}

bool thickness_fits(const TopoDS_Shape& faces, double distance) {
  const TopTools_ListOfShape none;
  const Collapse c = collapsing_radius(faces, none, -distance);
  if (c.radius == 0) return true;
  set_last_error("thicken failed - a thickness of " + number_text(std::abs(distance)) +
                 " mm does not fit a rounded face of radius " + number_text(c.radius) + " mm (" +
                 (c.limit > 0 ? "use less than " + limit_text(c.limit) + " mm)" : "the face is too small)"));
  return false;
}

bool grown_wall_holds(const TopoDS_Shape& faces, const TopoDS_Shape& grown, double distance) {
  const TopTools_ListOfShape none;
  if (const std::optional<double> swept = swept_wall_volume(faces, none, -distance))
    if (std::abs(shape_volume(grown) - *swept) > 1e-2 * *swept) return false;
  return wall_holds(faces, none, grown, -distance, /*keeps_skin=*/true);
}

bool has_freeform_face(const TopoDS_Shape& body, const TopTools_ListOfShape& removed) {
  TopTools_MapOfShape gone;
  for (const TopoDS_Shape& f : removed) gone.Add(f);
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
    if (gone.Contains(ex.Current())) continue;
    switch (BRepAdaptor_Surface(TopoDS::Face(ex.Current()), Standard_False).GetType()) {
      case GeomAbs_Plane:
      case GeomAbs_Cylinder:
      case GeomAbs_Cone:
      case GeomAbs_Sphere:
      case GeomAbs_Torus:
        continue;
      default:
        return true;
    }
  }
  return false;
}

TopoDS_Shape closed_shells_as_solids(const TopoDS_Shape& shape) {
  if (shape.IsNull() || holds_solid(shape)) return shape;
  BRep_Builder builder;
  TopoDS_Compound solids;
  builder.MakeCompound(solids);
  int count = 0;
  for (TopExp_Explorer ex(shape, TopAbs_SHELL); ex.More(); ex.Next(), ++count) {
    const TopoDS_Shell& shell = TopoDS::Shell(ex.Current());
    if (!BRep_Tool::IsClosed(shell)) return shape;
    BRepBuilderAPI_MakeSolid make(shell);
    if (!make.IsDone()) return shape;
    TopoDS_Solid solid = make.Solid();
    BRepLib::OrientClosedSolid(solid);
    builder.Add(solids, solid);
  }
  if (count == 0) return shape;
  if (count == 1) return TopoDS_Iterator(solids).Value();
  return solids;
}

}  // namespace korvel::kernel
