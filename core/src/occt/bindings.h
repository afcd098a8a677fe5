// The core's bindings over the kernel layer's modelling, profile and display entries: each returns
// a new owned handle, an owned buffer, or the kernel's error text. Handles passed in are borrowed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "occt/kernel_buffer.h"
#include "occt/segment.h"
#include "occt/shape_handle.h"

namespace korvel {

// Origin, x direction, normal: the frame in which sketch curves reach the kernel layer.
using PlaneFrame = std::array<double, 9>;
// Row-major [R | t]: a point p maps to R p + t.
using Transform3x4 = std::array<double, 12>;

// Boolean operation codes of boolean_shapes.
enum class BooleanOp : int { fuse = 0, cut = 1, common = 2 };

Result<ShapeHandle> boolean_shapes(const ShapeHandle& a, const ShapeHandle& b, BooleanOp op);
Result<ShapeHandle> fuse_shapes(const ShapeHandle& a, const ShapeHandle& b);
// The union of all the shapes in one kernel call (borrowed); an empty list gives an empty handle.
Result<ShapeHandle> fuse_all(std::span<const ShapeHandle> shapes);
// The part of the body on the side the normal points to.
Result<ShapeHandle> split_body(const ShapeHandle& body, const Vec3& origin, const Vec3& normal);
// The planar faces where the plane cuts the body.
Result<ShapeHandle> section_body(const ShapeHandle& body, const Vec3& origin, const Vec3& normal);

Result<ShapeHandle> transform_shape(const ShapeHandle& shape, const Transform3x4& m);
Result<ShapeHandle> translate_shape(const ShapeHandle& shape, const Vec3& t);
Result<ShapeHandle> make_compound(std::span<const ShapeHandle> shapes);
// The one shape itself when there is exactly one, else a compound of them all (an empty compound for none).
// Takes the shapes: they are released when it returns.
Result<ShapeHandle> one_or_compound(std::vector<ShapeHandle>&& shapes);
// The same over borrowed shapes: the one shape is copied.
Result<ShapeHandle> one_or_compound(std::span<const ShapeHandle> shapes);
Result<ShapeHandle> make_cylinder(const Vec3& origin, const Vec3& dir, double radius, double height);
Result<ShapeHandle> make_cone(const Vec3& origin, const Vec3& dir, double r1, double r2, double height);

// How copies of a shape placed elsewhere lie on the shape itself (copies numbered from 1 in placement order).
struct CopiesOnShape {
  int whole = 0;  // the first copy that coincides with the shape face for face; 0: none
  int lying = 0;  // curved faces of all the copies that lie on the shape's own, bounding the same side
  int faces = 0;  // the shape's faces
};
Result<CopiesOnShape> copies_on_shape(const ShapeHandle& shape, std::span<const Transform3x4> placements);

// Outer loop first, the rest holes. `names`, when given, name the segments' edges in loop order, one per segment;
// an empty one leaves its edge named by its loop and place.
Result<ShapeHandle> profile_face(const PlaneFrame& plane, const std::vector<std::vector<Seg>>& loops,
                                 const std::vector<std::string>& names = {});
Result<ShapeHandle> path_wire(const PlaneFrame& plane, const std::vector<Seg>& segments);
// A path wire whose edge of segment i is named names[i] (as many names as segments).
Result<ShapeHandle> profile_wire(const PlaneFrame& plane, const std::vector<Seg>& segments,
                                 const std::vector<std::string>& names);
Result<ShapeHandle> polyline_wire(const std::vector<Vec3>& points);

Result<ShapeHandle> extrude_profile(const ShapeHandle& profile, const Vec3& vector);
// taper in degrees, the one angle the kernel layer takes in degrees.
Result<ShapeHandle> tapered_prism(const ShapeHandle& face, const Vec3& vector, double taper_deg);
// angle in radians, right-handed about dir.
Result<ShapeHandle> revolve_profile(const ShapeHandle& profile, const Vec3& origin, const Vec3& dir, double angle);
Result<ShapeHandle> loft_sections(std::span<const ShapeHandle> sections, bool solid, bool ruled);

// Volume (mm3), surface area (mm2), centre of mass x, y, z.
struct MassProperties {
  double volume = 0, area = 0;
  Vec3 centre{};
};
Result<MassProperties> mass_properties(const ShapeHandle& shape);
// The same integrated over the faces even where the body's measures are known from how it was made: two
// bodies compared this way carry the same integration's error.
Result<MassProperties> face_mass_properties(const ShapeHandle& shape);
// xmin, ymin, zmin, xmax, ymax, zmax; a void shape fails with "shape has no bounding box".
Result<std::array<double, 6>> bounding_box(const ShapeHandle& shape);
// How many solids the shape holds (0 for a surface or wire body).
Result<int> count_solids(const ShapeHandle& shape);
// A body's solids, their voids (inner shells) and the shells and faces it holds outside any solid.
struct BodyParts {
  int solids = 0;
  int voids = 0;
  int loose = 0;
};
Result<BodyParts> body_parts(const ShapeHandle& shape);
// Whether OpenCASCADE's checker finds the shape's topology and geometry sound.
Result<bool> is_valid_shape(const ShapeHandle& shape);
// The signed volume of each solid in the shape, in explorer order (negative: its faces point inwards).
Result<std::vector<double>> solid_volumes(const ShapeHandle& shape);
// The size of each solid in the shape, in explorer order: its signed volume and its area.
struct SolidSize {
  double volume = 0, area = 0;
};
Result<std::vector<SolidSize>> solid_sizes(const ShapeHandle& shape);
// For each solid in the shape, in explorer order: a volume within `margin` of the one solid_sizes reports (an
// infinite margin where only solid_sizes can tell), and, where the margin is finite, solid_sizes' area exactly.
// Cheaper than solid_sizes for a body of faces met before: each face is integrated once until
// forget_face_shares.
struct SolidEstimate {
  double volume = 0, area = 0, margin = 0;
};
Result<std::vector<SolidEstimate>> solid_estimates(const ShapeHandle& shape);
void forget_face_shares();
// Forgets the face shares of every face but the shapes' own.
void keep_face_shares_of(std::span<const int> shapes);
// Forgets the measures solid_sizes keeps of the solids it measured for the rest of a rebuild.
void forget_body_measures();
// How many face shares are kept: of the shape's faces, or in all when `of` is null.
Result<std::size_t> face_shares_kept(const ShapeHandle* of);
// Whether every kept face share has the bits its face's integral gives now.
Result<bool> face_shares_kept_hold();
// The least distance between two shapes, when the kernel can compute it.
Result<double> shape_distance(const ShapeHandle& a, const ShapeHandle& b);

// Whether a display mesh may come from (and go into) the kernel's mesh cache.
enum class MeshReuse { fresh, kept };
// The "KRM1" mesh blob of one body, copied out of the kernel's buffer.
Result<std::vector<std::uint8_t>> tessellate_shape(const ShapeHandle& shape, double linear, double angular,
                                                   MeshReuse reuse = MeshReuse::fresh);
// The same blob in the kernel's own buffer: a large body's blob runs to a hundred megabytes and more, and each
// copy of it into fresh memory costs as much as writing it.
Result<KernelBuffer> tessellate_shape_buffer(const ShapeHandle& shape, double linear, double angular,
                                             MeshReuse reuse = MeshReuse::fresh);
// Bounds the kernel's process-wide mesh cache, in bytes (0 keeps nothing).
void set_mesh_cache_limit(double bytes);
// A generous estimate of the memory the shape holds, in bytes (0 when it cannot be measured).
double shape_memory(const ShapeHandle& shape);

// One projected polyline: kind 0 sharp, 1 smooth, 2 outline, 3 hidden; points in the view plane.
struct ProjectedLine {
  std::int32_t kind = 0;
  std::vector<std::array<float, 2>> points;
};
Result<std::vector<ProjectedLine>> project_edges_hlr(const ShapeHandle& shape, const Vec3& dir, const Vec3& xdir,
                                                     double deflection);
// Reads a hidden-line buffer; every read is bounded by its length.
Result<std::vector<ProjectedLine>> read_hidden_lines(const std::uint8_t* data, std::size_t size);

// Where a projected polyline was drawn from: the index of the body holding the model edge (-1: none; then the
// names are empty), the edge's name and the names of the corners at its first and last point. A name is empty
// where the element has none, or shares it with another element of its body.
struct LineNames {
  int body = -1;
  std::string edge, start, end;
};
struct NamedLines {
  std::vector<ProjectedLine> lines;
  std::vector<LineNames> names;  // one per line
};
// The projection of a shape made of `bodies` (a copy of one, their compound, a section's cut of it), each line
// with the names of what it was drawn from.
Result<NamedLines> project_edges_hlr_named(const ShapeHandle& shape, std::span<const ShapeHandle> bodies,
                                           const Vec3& dir, const Vec3& xdir, double deflection);
// Reads a named hidden-line buffer; every read is bounded by its length.
Result<NamedLines> read_named_hidden_lines(const std::uint8_t* data, std::size_t size);

}  // namespace korvel
