// The bindings of the modelling, profile and display entries.
#include "occt/bindings.h"

#include <cstring>

#include "kernel/occt.h"
#include "occt/body_refs.h"
#include "occt/kernel_buffer.h"
#include "occt/kernel_error.h"

namespace korvel {

// Shows the pattern of the shape-making bindings: the kernel entry gets borrowed raw ids and
// returns an id, which `adopt_handle` turns into an owned handle or an error. The operation
// crosses as a plain int, so the values of BooleanOp must agree with the numbers `occt_boolean`
// expects.
Result<ShapeHandle> boolean_shapes(const ShapeHandle& a, const ShapeHandle& b, BooleanOp op) {
  return adopt_handle(occt_boolean(a.raw(), b.raw(), static_cast<int>(op)));
}

Result<ShapeHandle> fuse_shapes(const ShapeHandle& a, const ShapeHandle& b) {
  return boolean_shapes(a, b, BooleanOp::fuse);
}

// An empty list succeeds with a default handle and no kernel call, so a caller that may pass none
// has to expect a result without a shape.
Result<ShapeHandle> fuse_all(std::span<const ShapeHandle> shapes) {
  if (shapes.empty()) return ShapeHandle();
  const std::vector<int> ids = handle_ids(shapes);
  return adopt_handle(occt_fuse_all(static_cast<int>(ids.size()), ids.data()));
}

Result<ShapeHandle> split_body(const ShapeHandle& body, const Vec3& origin, const Vec3& normal) {
  return adopt_handle(occt_split(body.raw(), origin.data(), normal.data()));
}

Result<ShapeHandle> section_body(const ShapeHandle& body, const Vec3& origin, const Vec3& normal) {
  return adopt_handle(occt_section(body.raw(), origin.data(), normal.data()));
}

Result<ShapeHandle> transform_shape(const ShapeHandle& shape, const Transform3x4& m) {
  return adopt_handle(occt_transform(shape.raw(), m.data()));
}

// The matrix is the identity with `t` in the fourth column of each row: t = {5, 0, 2} gives the
// rows 1 0 0 5, 0 1 0 0 and 0 0 1 2.
Result<ShapeHandle> translate_shape(const ShapeHandle& shape, const Vec3& t) {
  return transform_shape(shape, {1, 0, 0, t[0], 0, 1, 0, t[1], 0, 0, 1, t[2]});
}

Result<ShapeHandle> make_compound(std::span<const ShapeHandle> shapes) {
  std::vector<int> ids = handle_ids(shapes);
  return adopt_handle(occt_make_compound(static_cast<int>(ids.size()), ids.data()));
}

// Moving the vector into a local empties the caller's, so the input handles end with this call. A
// single shape is passed on as it is; any other number, none included, goes to `make_compound`,
// which finishes before `owned` is destroyed.
Result<ShapeHandle> one_or_compound(std::vector<ShapeHandle>&& shapes) {
  std::vector<ShapeHandle> owned = std::move(shapes);
  if (owned.size() == 1) return std::move(owned.front());
  return make_compound(owned);
}

// The span is only borrowed, so a single shape is returned as a copy of its handle and the caller
// keeps its own.
Result<ShapeHandle> one_or_compound(std::span<const ShapeHandle> shapes) {
  if (shapes.size() == 1) return shapes.front().copy();
  return make_compound(shapes);
}

Result<ShapeHandle> make_cylinder(const Vec3& origin, const Vec3& dir, double radius, double height) {
  return adopt_handle(occt_make_cylinder(origin.data(), dir.data(), radius, height));
}

Result<ShapeHandle> make_cone(const Vec3& origin, const Vec3& dir, double r1, double r2, double height) {
  return adopt_handle(occt_make_cone(origin.data(), dir.data(), r1, r2, height));
}

// The matrices go down end to end, 12 numbers each: for two placements `flat` holds 24, and the
// second one's translation is at 15, 19 and 23. The kernel returns 0 for failure, and `out` is
// used only after that test.
Result<CopiesOnShape> copies_on_shape(const ShapeHandle& shape, std::span<const Transform3x4> placements) {
  std::vector<double> flat;
  flat.reserve(placements.size() * 12);
  for (const Transform3x4& m : placements) flat.insert(flat.end(), m.begin(), m.end());
  int out[3] = {};
  if (occt_copies_on_shape(shape.raw(), static_cast<int>(placements.size()), flat.data(), out) == 0)
    return fail(last_kernel_error());
  return CopiesOnShape{out[0], out[1], out[2]};
}

namespace {

// The texts as the kernel takes them, borrowed from `names` for as long as it lives.
std::vector<const char*> c_texts(const std::vector<std::string>& names) {
  std::vector<const char*> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(n.c_str());
  return out;
}

}  // namespace

// The loops are flattened into one number buffer, with `counts` telling where each loop ends.
// `names` is flat as well and runs through the loops in order: with an outer loop of 4 segments
// and a hole of 1, names[4] belongs to the hole.
Result<ShapeHandle> profile_face(const PlaneFrame& plane, const std::vector<std::vector<Seg>>& loops,
                                 const std::vector<std::string>& names) {
  std::vector<int> counts;
  std::vector<double> buf;
  std::size_t segments = 0;
  for (const std::vector<Seg>& loop : loops) {
    counts.push_back(static_cast<int>(loop.size()));
    segments += loop.size();
    for (const Seg& s : loop) encode_segment(s, buf);
  }
  // The kernel gets the name pointers without a length, so their number has to match the segments
  // before the call. An empty list is allowed and means no names at all.
  if (!names.empty() && names.size() != segments) return fail("a name for each profile segment");
  std::vector<const char*> texts = c_texts(names);
  // the kernel names a segment given none by its loop and place
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].empty()) texts[i] = nullptr;
  // Without names the kernel gets a null array, not a pointer to an empty one. `texts` points into
  // `names`, which therefore has to stay unchanged until the call returns.
  return adopt_handle(occt_profile_face(plane.data(), static_cast<int>(counts.size()), counts.data(), buf.data(),
                                        names.empty() ? nullptr : texts.data()));
}

Result<ShapeHandle> path_wire(const PlaneFrame& plane, const std::vector<Seg>& segments) {
  std::vector<double> buf;
  for (const Seg& s : segments) encode_segment(s, buf);
  return adopt_handle(occt_path_wire(plane.data(), static_cast<int>(segments.size()), buf.data()));
}

// Unlike `profile_face`, this needs a name for each segment, so an empty list fails unless there
// are no segments. An empty name goes down as an empty text, not as null.
Result<ShapeHandle> profile_wire(const PlaneFrame& plane, const std::vector<Seg>& segments,
                                 const std::vector<std::string>& names) {
  if (names.size() != segments.size()) return fail("a name for each profile segment");
  std::vector<double> buf;
  for (const Seg& s : segments) encode_segment(s, buf);
  const std::vector<const char*> texts = c_texts(names);
  return adopt_handle(occt_profile_wire(plane.data(), static_cast<int>(segments.size()), buf.data(), texts.data()));
}

Result<ShapeHandle> polyline_wire(const std::vector<Vec3>& points) {
  std::vector<double> flat;
  flat.reserve(points.size() * 3);
  for (const Vec3& p : points) flat.insert(flat.end(), p.begin(), p.end());
  return adopt_handle(occt_polyline_path(static_cast<int>(points.size()), flat.data()));
}

Result<ShapeHandle> extrude_profile(const ShapeHandle& profile, const Vec3& v) {
  return adopt_handle(occt_extrude(profile.raw(), v[0], v[1], v[2]));
}

Result<ShapeHandle> tapered_prism(const ShapeHandle& face, const Vec3& v, double taper_deg) {
  return adopt_handle(occt_tapered_prism(face.raw(), v[0], v[1], v[2], taper_deg));
}

Result<ShapeHandle> revolve_profile(const ShapeHandle& profile, const Vec3& origin, const Vec3& dir, double angle) {
  return adopt_handle(occt_revolve(profile.raw(), origin.data(), dir.data(), angle));
}

Result<ShapeHandle> loft_sections(std::span<const ShapeHandle> sections, bool solid, bool ruled) {
  std::vector<int> ids = handle_ids(sections);
  return adopt_handle(occt_loft(static_cast<int>(ids.size()), ids.data(), solid ? 1 : 0, ruled ? 1 : 0));
}

Result<MassProperties> mass_properties(const ShapeHandle& shape) {
  // `out` starts uninitialised, so it may be read only after the kernel has reported success with
  // something other than 0.
  double out[5];
  if (occt_mass_properties(shape.raw(), out) == 0) return fail(last_kernel_error());
  return MassProperties{out[0], out[1], {out[2], out[3], out[4]}};
}

Result<MassProperties> face_mass_properties(const ShapeHandle& shape) {
  double out[5];
  if (occt_face_mass_properties(shape.raw(), out) == 0) return fail(last_kernel_error());
  return MassProperties{out[0], out[1], {out[2], out[3], out[4]}};
}

// Here 0 is a real answer, a shape without solids; only a negative number is a failure. The
// entries that fill an `out` array use 0 for failure instead, so the two tests must not be
// swapped.
Result<int> count_solids(const ShapeHandle& shape) {
  const int n = occt_count_solids(shape.raw());
  if (n < 0) return fail(last_kernel_error());
  return n;
}

Result<BodyParts> body_parts(const ShapeHandle& shape) {
  int out[3];
  if (occt_count_parts(shape.raw(), out) == 0) return fail(last_kernel_error());
  return BodyParts{out[0], out[1], out[2]};
}

// There are three outcomes: valid, not valid, and the check itself failing. The return code
// singles out only the first; the kernel's error text separates the other two.
Result<bool> is_valid_shape(const ShapeHandle& shape) {
  if (occt_check_valid(shape.raw()) == 1) return true;
  // A "no" leaves the error text empty; only a failure (an unknown handle, an exception) writes one.
  if (const char* text = occt_last_error(); text != nullptr && *text != '\0') return fail(last_kernel_error());
  return false;
}

// Tries with room for four volumes and calls again only if the kernel reports more. With 6 solids
// the first call returns 6, the buffer grows to 6 and the second call fills it; with 2 the buffer
// is cut down to 2 at the end.
Result<std::vector<double>> solid_volumes(const ShapeHandle& shape) {
  std::vector<double> volumes(4);
  int n = occt_solid_volumes(shape.raw(), static_cast<int>(volumes.size()), volumes.data());
  // The size is cast to int to keep the comparison signed. Compared with a size_t, a failure of -1
  // would turn into a huge number and be taken for a buffer that is too small.
  if (n > static_cast<int>(volumes.size())) {
    volumes.resize(static_cast<std::size_t>(n));
    n = occt_solid_volumes(shape.raw(), n, volumes.data());
  }
  if (n < 0) return fail(last_kernel_error());
  volumes.resize(static_cast<std::size_t>(n));
  return volumes;
}

Result<std::vector<SolidSize>> solid_sizes(const ShapeHandle& shape) {
  // The buffer holds two numbers per solid, but the room told to the kernel and the count it
  // returns are in solids: 8 numbers are room for 4, and 5 solids need 10.
  std::vector<double> numbers(2 * 4);
  int n = occt_solid_sizes(shape.raw(), static_cast<int>(numbers.size() / 2), numbers.data());
  if (n > static_cast<int>(numbers.size() / 2)) {
    numbers.resize(2 * static_cast<std::size_t>(n));
    n = occt_solid_sizes(shape.raw(), n, numbers.data());
  }
  if (n < 0) return fail(last_kernel_error());
  std::vector<SolidSize> out(static_cast<std::size_t>(n));
  // The numbers come in pairs, so solid 1 takes numbers[2] and numbers[3].
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {numbers[2 * i], numbers[2 * i + 1]};
  return out;
}

Result<std::vector<SolidEstimate>> solid_estimates(const ShapeHandle& shape) {
  // Same two-step call as `solid_sizes`, with three numbers per solid: 12 are room for 4, and 7
  // solids make the buffer grow to 21. The factor 3 has to agree in the sizes, the divisions and
  // the unpacking below.
  std::vector<double> numbers(3 * 4);
  int n = occt_solid_estimates(shape.raw(), static_cast<int>(numbers.size() / 3), numbers.data());
  if (n > static_cast<int>(numbers.size() / 3)) {
    numbers.resize(3 * static_cast<std::size_t>(n));
    n = occt_solid_estimates(shape.raw(), n, numbers.data());
  }
  if (n < 0) return fail(last_kernel_error());
  std::vector<SolidEstimate> out(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {numbers[3 * i], numbers[3 * i + 1], numbers[3 * i + 2]};
  return out;
}

void forget_face_shares() { occt_forget_face_shares(); }

// Takes raw kernel ids, not handles, and hands them on as they are, so the caller must keep the
// shapes behind them alive for the call.
void keep_face_shares_of(std::span<const int> shapes) {
  occt_keep_face_shares_of(static_cast<int>(shapes.size()), shapes.data());
}

void forget_body_measures() { occt_forget_body_measures(); }

// `of` may be null, in which case id 0 goes down in place of a shape's id. A count of 0 is a valid
// result; only a negative one is an error.
Result<std::size_t> face_shares_kept(const ShapeHandle* of) {
  const int n = occt_face_shares_kept(of == nullptr ? 0 : of->raw());
  if (n < 0) return fail(last_kernel_error());
  return static_cast<std::size_t>(n);
}

// A negative answer is a failure, 1 is yes, and what remains is a plain no without an error.
Result<bool> face_shares_kept_hold() {
  const int held = occt_face_shares_kept_hold();
  if (held < 0) return fail(last_kernel_error());
  return held == 1;
}

// A distance cannot be negative, so the kernel uses the sign for failure; 0 is a valid result for
// shapes that touch.
Result<double> shape_distance(const ShapeHandle& a, const ShapeHandle& b) {
  const double d = occt_distance(a.raw(), b.raw());
  if (d < 0) return fail(last_kernel_error());
  return d;
}

Result<std::array<double, 6>> bounding_box(const ShapeHandle& shape) {
  std::array<double, 6> out{};
  // A void box leaves no kernel text, so the binding words its own.
  if (occt_bounding_box(shape.raw(), out.data()) == 0) return fail("shape has no bounding box");
  return out;
}

void set_mesh_cache_limit(double bytes) { occt_set_mesh_cache_limit(bytes); }

// There is no error to return here: a negative or NaN answer fails the `> 0` test and becomes 0,
// so a caller adding up sizes is never led below zero.
double shape_memory(const ShapeHandle& shape) {
  const double bytes = occt_shape_bytes(shape.raw());
  return bytes > 0 ? bytes : 0;
}

Result<KernelBuffer> tessellate_shape_buffer(const ShapeHandle& shape, double linear, double angular, MeshReuse reuse) {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // Both kernel entries have the same signature, so the choice is made once and the call and its
  // error handling are shared. The `KernelBuffer` takes over the returned memory only on success.
  const auto tessellate = reuse == MeshReuse::kept ? occt_tessellate_cached : occt_tessellate;
  if (tessellate(shape.raw(), linear, angular, &data, &size) == 0) return fail(last_kernel_error());
  return KernelBuffer(data, size);
}

Result<std::vector<std::uint8_t>> tessellate_shape(const ShapeHandle& shape, double linear, double angular,
                                                   MeshReuse reuse) {
  auto buffer = tessellate_shape_buffer(shape, linear, angular, reuse);
  if (!buffer) return std::move(buffer).take_error();
  // The bytes are copied out because the kernel's own memory goes with `buffer` when this returns.
  return buffer->copy();
}

namespace {

// Reads a hidden-line buffer from `at` on, every read bounded by its length.
class LineReader {
 public:
  LineReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The subtraction is unsigned and would wrap if `at_` were past the end; the second test covers
  // that case. The bytes are copied with memcpy because a value may start at any offset, for
  // example right after a name of 3 bytes.
  bool read4(void* out) {
    if (size_ - at_ < 4 || at_ > size_) return false;
    std::memcpy(out, data_ + at_, 4);
    at_ += 4;
    return true;
  }

  // A text is a 4-byte length followed by that many bytes, without a terminator. On failure `at_`
  // may already be past the length, so the reader cannot be used to try again.
  bool text(std::string& out) {
    std::uint32_t n = 0;
    if (!read4(&n) || size_ - at_ < n) return false;
    out.assign(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return true;
  }

  // Reads a line count, then for each line its kind, its number of points and the points, two
  // 4-byte values each. On success `at_` is left just behind the last line, where
  // `read_named_hidden_lines` goes on with the names. A count that is too large ends in a failed
  // read inside the loop.
  Result<std::vector<ProjectedLine>> lines() {
    std::uint32_t count = 0;
    if (!read4(&count)) return truncated();
    std::vector<ProjectedLine> lines;
    for (std::uint32_t i = 0; i < count; ++i) {
      ProjectedLine line;
      std::uint32_t n = 0;
      if (!read4(&line.kind) || !read4(&n)) return truncated();
      // Checked before the resize, so a wrong count cannot ask for a huge allocation. It divides
      // because n * 8 would wrap in 32 bits: 536870912 points would come out as 0 bytes. With 100
      // bytes left, at most 12 points pass.
      if ((size_ - at_) / 8 < n) return truncated();
      line.points.resize(n);
      for (std::uint32_t k = 0; k < n; ++k) {
        // The results of these reads can be ignored, since the test above has already shown that
        // all n points fit.
        read4(&line.points[k][0]);
        read4(&line.points[k][1]);
      }
      lines.push_back(std::move(line));
    }
    return lines;
  }

  static Err truncated() { return fail("hidden-line buffer is shorter than its counts"); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

// Bytes behind the last line are not looked at, so a buffer that carries names as well reads as
// its lines alone.
Result<std::vector<ProjectedLine>> read_hidden_lines(const std::uint8_t* data, std::size_t size) {
  return LineReader(data, size).lines();
}

// The names follow all the lines, one record per line in the same order, so names[i] belongs to
// lines[i]. They have no count of their own; the number of lines read decides how many are
// expected.
Result<NamedLines> read_named_hidden_lines(const std::uint8_t* data, std::size_t size) {
  LineReader reader(data, size);
  auto lines = reader.lines();
  if (!lines) return std::move(lines).take_error();
  NamedLines out{std::move(*lines), {}};
  out.names.resize(out.lines.size());
  for (LineNames& names : out.names) {
    // The order of these reads is the layout of the buffer: body, edge, start, end. The chain
    // stops at the first one that does not fit.
    if (!reader.read4(&names.body) || !reader.text(names.edge) || !reader.text(names.start) || !reader.text(names.end))
      return LineReader::truncated();
  }
  return out;
}

Result<std::vector<ProjectedLine>> project_edges_hlr(const ShapeHandle& shape, const Vec3& dir, const Vec3& xdir,
                                                     double deflection) {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (occt_hidden_lines(shape.raw(), dir.data(), xdir.data(), deflection, &data, &size) == 0) {
    return fail(last_kernel_error());
  }
  KernelBuffer buffer(data, size);
  // The bytes are copied and the kernel's memory is released before parsing, so
  // `read_hidden_lines` works on memory owned here and its errors need no clean-up.
  std::vector<std::uint8_t> copy = buffer.copy();
  buffer.reset();
  return read_hidden_lines(copy.data(), copy.size());
}

// Follows the same path as `project_edges_hlr`, but also hands over the ids of `bodies` and reads
// the buffer with the names behind the lines. The two kernel entries fill different layouts, so
// each must keep its own reader.
Result<NamedLines> project_edges_hlr_named(const ShapeHandle& shape, std::span<const ShapeHandle> bodies,
                                           const Vec3& dir, const Vec3& xdir, double deflection) {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  const std::vector<int> ids = handle_ids(bodies);
  if (occt_hidden_lines_named(shape.raw(), static_cast<int>(ids.size()), ids.data(), dir.data(), xdir.data(),
                              deflection, &data, &size) == 0) {
    return fail(last_kernel_error());
  }
  KernelBuffer buffer(data, size);
  std::vector<std::uint8_t> copy = buffer.copy();
  buffer.reset();
  return read_named_hidden_lines(copy.data(), copy.size());
}

}  // namespace korvel
