// The vector and plane arithmetic shared by the rebuild arms and the sheet-metal builders.
#pragma once

#include "model/records.h"

namespace korvel {

// origin + u·xDir + v·(normal × xDir).
Vec3 plane_point(const PlaneDef& plane, double u, double v);

// A unit vector, or the vector unchanged when it is too short to have a direction.
Vec3 normalized(const Vec3& v);
Vec3 cross(const Vec3& a, const Vec3& b);
double dot(const Vec3& a, const Vec3& b);

}  // namespace korvel
