// Small bodies and profiles the kernel tests build through the bindings.
#pragma once

#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <TopoDS_Shape.hxx>

#include <vector>

#include "kernel/naming/registry.h"
#include "occt/bindings.h"

namespace korvel::testing {

inline const PlaneFrame kXY{0, 0, 0, 1, 0, 0, 0, 0, 1};

// Unwraps a result in a test, failing with its text.
template <class T>
T take(Result<T> r) {
  if (!r.ok()) {
    ADD_FAILURE() << "unexpected failure: " << r.error();
    throw std::runtime_error(r.error());
  }
  return std::move(r).value();
}

inline std::vector<Seg> rect_loop(double x0, double y0, double x1, double y1) {
  return {seg::Line{{x0, y0}, {x1, y0}}, seg::Line{{x1, y0}, {x1, y1}}, seg::Line{{x1, y1}, {x0, y1}},
          seg::Line{{x0, y1}, {x0, y0}}};
}

inline ShapeHandle rect_face(double x0, double y0, double x1, double y1, const PlaneFrame& plane = kXY) {
  return take(profile_face(plane, {rect_loop(x0, y0, x1, y1)}));
}

// An axis-aligned box from (x0, y0, z0) with sides dx, dy, dz.
inline ShapeHandle box(double x0, double y0, double z0, double dx, double dy, double dz) {
  ShapeHandle f = rect_face(x0, y0, x0 + dx, y0 + dy, {0, 0, z0, 1, 0, 0, 0, 0, 1});
  return take(extrude_profile(f, {0, 0, dz}));
}

// Registers a shape that no entry makes on its own (a lone vertex, a located body, a patch shell).
inline ShapeHandle registered(const TopoDS_Shape& s) {
  return ShapeHandle(static_cast<std::uint32_t>(kernel::registry_put(s)));
}

// OpenCASCADE's own check of the stored shape's topology and geometry.
inline bool valid(const ShapeHandle& s) {
  TopoDS_Shape shape;
  return kernel::registry_get(s.raw(), shape) && BRepCheck_Analyzer(shape).IsValid();
}

inline double volume(const ShapeHandle& s) { return take(mass_properties(s)).volume; }
inline double area(const ShapeHandle& s) { return take(mass_properties(s)).area; }
inline std::array<double, 6> bbox(const ShapeHandle& s) { return take(bounding_box(s)); }

}  // namespace korvel::testing
