// Pick points across the kernel boundary and the typed answers of the reference searches.
#include "occt/refs.h"

#include "kernel/occt.h"
#include "kernel/occt_refs.h"
#include "occt/kernel_error.h"

namespace korvel {

// Turns picks and stored names into kernel queries, and the integers they return into optionals
// and Results. A query writes into buffers owned here, and its return value tells a hit, a miss, a
// failure or the length of a text; a text too long for the first buffer is asked for a second
// time. Functions returning a bare optional give nothing on a failure, while the searches
// returning a Result can fail with a text. The Naming classes set a kernel naming state for a
// scope and reset it in their destructors.
std::vector<double> flatten_subrefs(const std::vector<Vec3>& points) {
  std::vector<double> out;
  out.reserve(points.size() * 3);
  for (const Vec3& p : points) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::optional<RefGeometry> snap_reference(const ShapeHandle& body, SnapKind kind, const Vec3& p) {
  RefNumbers out{};
  // Only 1 counts as a hit; on any other answer the numbers in out are not read.
  if (occt_snap_reference(body.raw(), static_cast<int>(kind), p.data(), out.data()) != 1) return std::nullopt;
  return ref_from_numbers(out);
}

const char* text_for_kind(SnapKind kind, const char* edge, const char* face, const char* vertex) {
  return kind == SnapKind::Edge ? edge : kind == SnapKind::Vertex ? vertex : face;
}

const char* ambiguous_pick_text(SnapKind kind) {
  return text_for_kind(kind, "the picked edge is ambiguous after an earlier change; pick it again",
                       "the picked face is ambiguous after an earlier change; pick it again",
                       "the picked vertex is ambiguous after an earlier change; pick it again");
}

Result<std::optional<Vec3>> snap_axis_point(const ShapeHandle& body, SnapKind kind, const Vec3& p, const Vec3& d,
                                            double max_dist) {
  Vec3 out{};
  // Any kind but Edge is sent as 1, so the entry tells only edges from faces.
  const int edges_or_faces = kind == SnapKind::Edge ? 0 : 1;
  const int found = occt_snap_axis_point(body.raw(), edges_or_faces, p.data(), d.data(), max_dist, out.data());
  if (found == 2) return fail(ambiguous_pick_text(kind));
  // A miss is a success holding an empty optional, which keeps it apart from the ambiguous pick, a
  // failure with a text.
  if (found != 1) return std::optional<Vec3>();
  return std::optional(out);
}

std::optional<std::string> element_name_at(const ShapeHandle& body, SnapKind kind, const Vec3& p) {
  std::string name(128, '\0');
  const int element = static_cast<int>(kind);
  int n = occt_element_name(body.raw(), element, p.data(), name.data(), static_cast<int>(name.size()));
  if (n < 0) return std::nullopt;
  // The returned length leaves out the closing NUL, so a name of 127 characters fits the 128
  // bytes, while one of 128 needs a second call with 129.
  if (static_cast<size_t>(n) >= name.size()) {
    name.assign(static_cast<size_t>(n) + 1, '\0');
    n = occt_element_name(body.raw(), element, p.data(), name.data(), static_cast<int>(name.size()));
    if (n < 0) return std::nullopt;
  }
  // Cuts off the unused zero bytes. An unnamed element has length 0 and gives an empty string,
  // which is not the same as nullopt.
  name.resize(static_cast<size_t>(n));
  return name;
}

std::optional<FaceNames> face_names(const ShapeHandle& body) {
  FaceNames out;
  out.named = occt_named_face_count(body.raw(), &out.faces);
  // The named count doubles as the check of the handle, so it comes before the query for distinct
  // names, whose answer is not checked.
  if (out.named < 0) return std::nullopt;
  out.distinct = occt_distinct_face_names(body.raw());
  return out;
}

namespace {

// The lines of a text a kernel query writes into a buffer (`query`(out, capacity) → its length, or -1); none for -1.
template <class Query>
std::optional<std::vector<std::string>> text_lines(const Query& query) {
  std::string text(256, '\0');
  int n = query(text.data(), static_cast<int>(text.size()));
  if (n >= 0 && static_cast<std::size_t>(n) >= text.size()) {
    text.assign(static_cast<std::size_t>(n) + 1, '\0');
    n = query(text.data(), static_cast<int>(text.size()));
  }
  // Stands after the retry so that it covers a failure of either call; a negative length must not
  // reach the resize.
  if (n < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  std::vector<std::string> out;
  // Each newline ends a line: "a\nb" gives two lines, "a\n" only one, and an empty text none. An
  // empty line between two newlines is kept as an empty string.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> names_given_twice(const ShapeHandle& body) {
  return text_lines([&](char* out, int capacity) { return occt_names_given_twice(body.raw(), out, capacity); });
}

Result<std::vector<std::string>> names_of_faces(const ShapeHandle& body) {
  auto lines = text_lines([&](char* out, int capacity) { return occt_face_names(body.raw(), out, capacity); });
  if (!lines) return fail(last_kernel_error());
  // Moves the vector itself out of the optional, so the names are not copied.
  return std::move(*lines);
}

namespace {
// Element names never hold a NUL; a stored name that does would reach the kernel cut short, as the name of
// another element.
bool can_name_an_element(const std::string& name) { return name.find('\0') == std::string::npos; }
}  // namespace

std::optional<ElementHere> element_here(const ShapeHandle& body, SnapKind kind, const Vec3& p) {
  std::string text(256, '\0');
  Vec3 at{};
  const int element = static_cast<int>(kind);
  int n = occt_element_at(body.raw(), element, p.data(), text.data(), static_cast<int>(text.size()), at.data());
  if (n < 0) return std::nullopt;
  if (static_cast<std::size_t>(n) >= text.size()) {
    text.assign(static_cast<std::size_t>(n) + 1, '\0');
    // The retry fills the point again as well as the text, so both come from the same call.
    n = occt_element_at(body.raw(), element, p.data(), text.data(), static_cast<int>(text.size()), at.data());
    if (n < 0) return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(n));
  const std::size_t cut = std::min(text.find('\n'), text.size());
  // The text is the name, a newline and the base: "F2\nF1" gives name F2 and base F1. Without a
  // newline the whole text is the name and the base stays empty.
  return ElementHere{text.substr(0, cut), cut < text.size() ? text.substr(cut + 1) : std::string(), at};
}

Result<std::vector<std::string>> names_near(const ShapeHandle& body, SnapKind kind, const Vec3& p) {
  auto lines = text_lines([&](char* out, int capacity) {
    return occt_names_near(body.raw(), static_cast<int>(kind), p.data(), out, capacity);
  });
  if (!lines) return fail(last_kernel_error());
  return std::move(*lines);
}

Result<NameSearch> find_named(const ShapeHandle& body, SnapKind kind, const std::string& name, const Vec3& near,
                              NameMatch how) {
  NameSearch out;
  // Such a name counts as finding nothing, not as an error: count stays 0 and the kernel is not
  // asked.
  if (!can_name_an_element(name)) return out;
  NamedElement at;
  const int found = occt_find_named(body.raw(), static_cast<int>(kind), name.c_str(), static_cast<int>(how),
                                    near.data(), at.point.data(), at.dir.data(), &out.count);
  if (found < 0) return fail(last_kernel_error());
  // The count is written straight into the result, so it is returned even when no element is
  // singled out and meant stays empty.
  if (found == 1) out.meant = at;
  return out;
}

Result<bool> named_near(const ShapeHandle& body, SnapKind kind, const std::string& name, const Vec3& p, NameMatch how) {
  if (!can_name_an_element(name)) return false;
  const int r = occt_named_near(body.raw(), static_cast<int>(kind), name.c_str(), static_cast<int>(how), p.data());
  if (r < 0) return fail(last_kernel_error());
  return r == 1;
}

Result<std::optional<NamedElement>> named_on_one_surface(const ShapeHandle& body, SnapKind kind,
                                                         const std::string& name, const Vec3& near) {
  // Other kinds get an empty answer rather than a failure, so a caller need not check the kind
  // first.
  if (kind != SnapKind::Face || !can_name_an_element(name)) return std::optional<NamedElement>();
  NamedElement at;
  const int found = occt_named_on_one_surface(body.raw(), name.c_str(), near.data(), at.point.data(), at.dir.data());
  if (found < 0) return fail(last_kernel_error());
  if (found == 0) return std::optional<NamedElement>();
  return std::optional(at);
}

// Saves the name in force before setting the new one; the other way round, the destructor would
// restore the new name.
NamingFeature::NamingFeature(const std::string& name) {
  outer_.assign(64, '\0');
  // The capacity counts the string's own terminator, so 64 characters fit exactly. That is why the
  // test below is > and not >=, unlike in the text queries above.
  const int n = occt_naming_feature(outer_.data(), static_cast<int>(outer_.size()) + 1);
  if (static_cast<std::size_t>(n) > outer_.size()) {
    outer_.assign(static_cast<std::size_t>(n), '\0');
    occt_naming_feature(outer_.data(), n + 1);
  }
  outer_.resize(static_cast<std::size_t>(n));
  occt_set_naming_feature(name.c_str());
}
// Puts the saved name back instead of clearing it, so scopes can nest if they end in reverse
// order.
NamingFeature::~NamingFeature() { occt_set_naming_feature(outer_.c_str()); }

Result<ShapeHandle> named_copy(const ShapeHandle& body, const std::string& prefix) {
  return adopt_handle(occt_named_copy(body.raw(), prefix.c_str()));
}

NamingCopy::NamingCopy(const std::string& copy) { occt_set_naming_copy(copy.c_str()); }
// Passes null and not an earlier label, as this class saves none; NamingPart does the same.
NamingCopy::~NamingCopy() { occt_set_naming_copy(nullptr); }

NamingPart::NamingPart(const std::string& part) { occt_set_naming_part(part.c_str()); }
NamingPart::~NamingPart() { occt_set_naming_part(nullptr); }

// Passing false sets 0 outright, so a caller can declare the scope unconditionally and let the
// flag decide.
NamingRegionsApart::NamingRegionsApart(bool apart) { occt_set_naming_regions_apart(apart ? 1 : 0); }
NamingRegionsApart::~NamingRegionsApart() { occt_set_naming_regions_apart(0); }

// The values run opposite to the other switches: 0 on entry, and 1 on exit whatever was set
// before.
NamingOff::NamingOff() { occt_set_naming_enabled(0); }
NamingOff::~NamingOff() { occt_set_naming_enabled(1); }

NamingBackHalf::NamingBackHalf() { occt_set_naming_back_half(1); }
NamingBackHalf::~NamingBackHalf() { occt_set_naming_back_half(0); }

NamingTurned::NamingTurned(bool turned) { occt_set_naming_turned(turned ? 1 : 0); }
NamingTurned::~NamingTurned() { occt_set_naming_turned(0); }

NamingEngraved::NamingEngraved(bool engraved) { occt_set_naming_engraved(engraved ? 1 : 0); }
NamingEngraved::~NamingEngraved() { occt_set_naming_engraved(0); }

std::optional<Vec3> parallel_face_point(const ShapeHandle& body, const Vec3& p, const Vec3& dir) {
  Vec3 out{};
  if (occt_nearest_parallel_face_point(body.raw(), p.data(), dir.data(), out.data()) != 1) return std::nullopt;
  return out;
}

}  // namespace korvel
