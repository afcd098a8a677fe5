// The named limits of the numbers a document may hand to the geometry kernel, and the checks that hold
// every feature, view and placement to them before any kernel call.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "model/document.h"
#include "model/requests.h"

namespace korvel::limits {

// No coordinate or length of a model lies farther than this from the origin (a million kilometres).
// OpenCASCADE's booleans never finish on vertices far beyond it, and at 1e300 its algorithms divide
// into infinities and crash; the kernel layer's booleans refuse shapes past the same reach.
inline constexpr double kReach = 1e12;
// No radius of a sketch curve is longer than this (100 km). Beyond it a double's spacing along the curve
// nears OpenCASCADE's confusion distance, and its intersections of such a curve with an ordinary one
// (cutting a hole across a long thin ellipse) subdivide for ever, deaf to the time limit.
inline constexpr double kCurveReach = 1e8;
// Degrees: revolutions, circular patterns and sheet-metal bends turn at most one full turn either way.
inline constexpr double kMostTurn = 360;
// Degrees: a face draft leans less than a right angle either way. A taper past it fits no profile, which
// the extrusion says in its own words; past a full turn it is refused as a number.
inline constexpr double kMostLean = 90;
// Radians, degrees: an angle that only turns something (an ellipse, a moved body) and has no range of
// its own. A million turns is far past any use and still well within a double's precision of a turn.
inline constexpr double kMostRotation = 360.0 * 1e6;
// Copies of one pattern: past this, a pattern would only exhaust memory and time.
inline constexpr Index kMostInstances = 10000;

// The scale-free form of a direction: divided by its largest component, then made unit length, so a
// direction given as 1e-300 or 1e300 behaves like 1. All zeros (or a non-finite component) stays as given.
Vec3 unit_direction(const Vec3& d);
// True when `d` is finite and has a component other than 0: it names a direction.
bool has_direction(const Vec3& d);

// Gathers the first number that lies outside its limit, as the text the user sees. Each call names the
// value as the user knows it ("hole diameter").
class NumberCheck {
 public:
  NumberCheck& length(double v, std::string_view what);
  // The radius of a sketch curve, given or made by three points.
  NumberCheck& radius(double v, std::string_view what);
  NumberCheck& point(const Vec3& p, std::string_view what);
  NumberCheck& point(const Vec2& p, std::string_view what);
  NumberCheck& points(const std::vector<Vec3>& ps, std::string_view what);
  NumberCheck& points(const std::vector<Vec2>& ps, std::string_view what);
  // A vector that may be zero (a translation, a picked direction that only helps to choose).
  NumberCheck& vector(const Vec3& v, std::string_view what);
  // A direction the feature cannot do without; `no_length` is the text for one that is all zeros.
  NumberCheck& direction(const Vec3& d, std::string_view what, std::string_view no_length);
  // An angle within [-most, most], or (-most, most) when `open`.
  NumberCheck& angle(double v, double most, std::string_view what, bool open = false);
  // A number whose size the feature itself bounds (turns, a k-factor): it must only be finite.
  NumberCheck& number(double v, std::string_view what);

  bool ok() const { return error_.empty(); }
  Result<void> result() const;

 private:
  bool finite(double v, std::string_view what);
  void set(std::string text);
  std::string error_;
};

// Every number of one feature against its limits: success, or the text the feature fails with.
Result<void> check_feature_numbers(const Kind& kind);
// The points of one document mesh, which a mesh-to-solid feature turns into faces.
Result<void> check_mesh_numbers(const MeshData& mesh);
// One drawing view's direction, x direction and section point.
Result<void> check_view_numbers(const ViewReq& view);
// One placed instance's matrix of an assembly request; the text completes "the placement of <instance> ".
Result<void> check_instance_numbers(const std::array<double, 12>& m);

}  // namespace korvel::limits
