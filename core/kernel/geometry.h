// Small conversions from the flat interface's arrays to OpenCASCADE's geometric types.
#pragma once

#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

namespace korvel::kernel {

inline gp_Pnt point(const double p[3]) { return gp_Pnt(p[0], p[1], p[2]); }
// A zero vector raises gp_VectorWithNullMagnitude, which the entry guard turns into text.
inline gp_Dir direction(const double d[3]) { return gp_Dir(d[0], d[1], d[2]); }
inline gp_Vec vector(const double v[3]) { return gp_Vec(v[0], v[1], v[2]); }
// False for a vector too short to give a direction (gp_Dir would raise on it).
inline bool has_direction(const double d[3]) { return vector(d).Magnitude() > 1e-12; }

}  // namespace korvel::kernel
