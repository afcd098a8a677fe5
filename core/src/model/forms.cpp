// The plain value forms and the shared placement, reference and sketch-curve records.
#include "model/forms.h"

#include <array>

namespace korvel {

// The expectation is appended with += because std::string has long had no operator+ for a
// string_view. No position is added: a buffered value's message is placed by whoever reports it.
Err invalid_type(const Value& v, std::string_view expecting) {
  std::string m = "invalid type: " + json::describe(v) + ", expected ";
  m += expecting;
  return fail(std::move(m));
}

Err invalid_length(std::size_t n, std::string_view expecting) {
  std::string m = "invalid length " + std::to_string(n) + ", expected ";
  m += expecting;
  return fail(std::move(m));
}

std::string elements(std::size_t m) { return m == 1 ? "1 element" : std::to_string(m) + " elements"; }

// All three number kinds are accepted. Integers beyond 2^53 may round: 9007199254740993 becomes
// 9007199254740992.
Result<double> de_f64(const Value& v) {
  switch (v.type) {
    case Value::Type::UInt:
      return static_cast<double>(v.u);
    case Value::Type::Int:
      return static_cast<double>(v.i);
    case Value::Type::Float:
      return v.f;
    default:
      return invalid_type(v, "f64");
  }
}

// Gives the same messages as read_index does for direct text: Int is a bad value, while Float and
// non-numbers are a bad type.
Result<Index> de_index(const Value& v) {
  if (v.type == Value::Type::UInt) return Index{v.u};
  if (v.type == Value::Type::Int) return fail("invalid value: " + json::describe(v) + ", expected usize");
  return invalid_type(v, "usize");
}

Result<std::string> de_string(const Value& v) {
  if (v.type == Value::Type::String) return v.s;
  return invalid_type(v, "a string");
}

Result<bool> de_bool(const Value& v) {
  if (v.type == Value::Type::Bool) return v.b;
  return invalid_type(v, "a boolean");
}

namespace {

// A list of exactly N elements of one form.
template <class T, std::size_t N>
Result<std::array<T, N>> fixed(const Value& v, ReadFn<T> read) {
  // Used for a value that is no list and for a list that is too short; a list that is too long
  // gets different wording below.
  const std::string expect = "an array of length " + std::to_string(N);
  if (v.type != Value::Type::Array) return invalid_type(v, expect);
  std::array<T, N> out{};
  const std::size_t n = v.items.size();
  // Elements are read before the length is judged, so a bad element wins over a wrong count. For N
  // = 2, [1, "x", 3] reports the string, [1] gives "invalid length 1, expected an array of length
  // 2", and [1, 2, 3] gives "invalid length 3, expected 2 elements in sequence".
  for (std::size_t i = 0; i < N && i < n; ++i) {
    auto r = read(v.items[i]);
    if (!r) return std::move(r).take_error();
    out[i] = r.value();
  }
  if (n < N) return invalid_length(n, expect);
  if (n > N) return invalid_length(n, elements(N) + " in sequence");
  return out;
}

}  // namespace

Result<Vec2> de_vec2(const Value& v) { return fixed<double, 2>(v, de_f64); }
Result<Vec3> de_vec3(const Value& v) { return fixed<double, 3>(v, de_f64); }
Result<IndexPair> de_index_pair(const Value& v) { return fixed<Index, 2>(v, de_index); }

// Accepts a bare name or a map with that name as its single key. "cut", {"cut": null} and {"cut":
// {}} all give Op::Cut, while {"cut": 1} fails expecting a unit. Names must match exactly,
// including case.
Result<Op> de_operation(const Value& v) {
  const auto by_name = [](const std::string& s) -> Result<Op> {
    if (s == "new") return Op::New;
    if (s == "join") return Op::Join;
    if (s == "cut") return Op::Cut;
    if (s == "intersect") return Op::Intersect;
    return fail("unknown variant `" + s + "`, expected one of `new`, `join`, `cut`, `intersect`");
  };
  if (v.type == Value::Type::String) return by_name(v.s);
  if (v.type == Value::Type::Object) {
    if (v.members.size() != 1) return fail("invalid value: map, expected map with a single key");
    // The name is resolved before its payload is examined, so an unknown name is reported even if
    // the payload is wrong too.
    auto op = by_name(v.members[0].first);
    if (!op) return op;
    const Value& unit = v.members[0].second;
    const bool empty_map = unit.type == Value::Type::Object && unit.members.empty();
    if (unit.type != Value::Type::Null && !empty_map) return invalid_type(unit, "unit");
    return op;
  }
  return invalid_type(v, "string or map");
}

// ---- shared records --------------------------------------------------------------------------

namespace {

const Field<PlaneDef> kPlaneDef[] = {
    FIELD(PlaneDef, origin, true, de_vec3),
    FIELD(PlaneDef, xDir, true, de_vec3),
    FIELD(PlaneDef, normal, true, de_vec3),
};

// offset may be absent, which keeps the value Attach starts with, but it is not wrapped in opt, so
// an explicit null fails as an invalid type. The same holds for other optional rows without opt,
// such as those of Tap.
const Field<Attach> kAttach[] = {
    FIELD(Attach, point, true, de_vec3),
    FIELD(Attach, normal, true, de_vec3),
    FIELD(Attach, offset, false, de_f64),
};

const Field<Tap> kTap[] = {
    FIELD(Tap, pitch, true, de_f64),
    FIELD(Tap, length, false, de_f64),
    FIELD(Tap, modeled, false, de_bool),
};

// The first three rows double as the positional form, so their order is fixed and
// kSubRefPositional must match them. A field meant for objects only belongs after them.
const Field<SubRef> kSubRef[] = {
    FIELD(SubRef, body, true, de_index),           FIELD(SubRef, p, true, de_vec3),
    FIELD(SubRef, d, false, opt<de_vec3>),         FIELD(SubRef, name, false, opt<de_string>),
    FIELD(SubRef, bodyKey, false, opt<de_string>),
};
// The name and the body's key are read in the object form only: the positional form keeps its three fields and
// their texts.
constexpr std::size_t kSubRefPositional = 3;

// Only el is required, so the list ["e"] reads with the rest none. A fifth list element is
// refused, since kGeoSrcPositional stops before name.
const Field<GeoSrc> kGeoSrc[] = {
    FIELD(GeoSrc, el, true, de_string),         FIELD(GeoSrc, body, false, opt<de_index>),
    FIELD(GeoSrc, p, false, opt<de_vec3>),      FIELD(GeoSrc, d, false, opt<de_vec3>),
    FIELD(GeoSrc, name, false, opt<de_string>), FIELD(GeoSrc, bodyKey, false, opt<de_string>),
};
// The name and the body's key are read in the object form only, as a SubRef's are.
constexpr std::size_t kGeoSrcPositional = 4;

const Field<EntityLink> kEntityLink[] = {
    FIELD(EntityLink, srcM, false, opt<de_geo_src>),
};

const Field<SketchLinks> kSketchLinks[] = {
    FIELD(SketchLinks, entities, false, list<de_entity_link>),
};

const Field<WorkRef> kWorkRef[] = {
    FIELD(WorkRef, src, false, opt<de_geo_src>),
};

// An absent geom leaves the list empty, but null is refused because list takes nothing but an
// array.
const Field<PathRef> kPathRef[] = {
    FIELD(PathRef, sketch, true, de_string),
    FIELD(PathRef, geom, false, list<de_string>),
};

const Field<Section> kSection[] = {
    FIELD(Section, sketch, true, de_string),
    FIELD(Section, region, false, de_index),
    FIELD(Section, curves, false, list<de_string>),
};

// For pts and poles, opt around list keeps two cases apart: absent or null gives none, while []
// gives a present but empty list. No row checks that the coordinates suit the value of k; that
// combination passes through here unjudged.
const Field<Geom> kGeom[] = {
    FIELD(Geom, id, true, de_string),
    FIELD(Geom, k, true, de_string),
    FIELD(Geom, a, false, opt<de_vec2>),
    FIELD(Geom, b, false, opt<de_vec2>),
    FIELD(Geom, c, false, opt<de_vec2>),
    FIELD(Geom, r, false, opt<de_f64>),
    FIELD(Geom, r2, false, opt<de_f64>),
    FIELD(Geom, rot, false, opt<de_f64>),
    FIELD(Geom, pts, false, opt<list<de_vec2>>),
    FIELD(Geom, poles, false, opt<list<de_vec2>>),
    FIELD(Geom, construction, false, de_bool),
    FIELD(Geom, center, false, de_bool),
};

// Same optional geometry as Geom, but with m and without id or the two flags. The positional order
// differs too: k comes first here and second in Geom.
const Field<SegDef> kSegDef[] = {
    FIELD(SegDef, k, true, de_string),
    FIELD(SegDef, a, false, opt<de_vec2>),
    FIELD(SegDef, b, false, opt<de_vec2>),
    FIELD(SegDef, m, false, opt<de_vec2>),
    FIELD(SegDef, c, false, opt<de_vec2>),
    FIELD(SegDef, r, false, opt<de_f64>),
    FIELD(SegDef, r2, false, opt<de_f64>),
    FIELD(SegDef, rot, false, opt<de_f64>),
    FIELD(SegDef, pts, false, opt<list<de_vec2>>),
    FIELD(SegDef, poles, false, opt<list<de_vec2>>),
};

// loops must be present but may be empty, as may each inner list. The first bad segment ends the
// whole read, and its message passes up unchanged, without saying which loop or segment it was.
const Field<Region> kRegion[] = {
    FIELD(Region, loops, true, list<list<de_seg_def>>),
};

// A pick's record: the object form reads every field, its name too; the positional form only the fields it had
// before picks kept names.
template <class Rec, std::size_t N>
Result<Rec> read_named_pick(const Value& v, std::string_view name, const Field<Rec> (&fields)[N],
                            std::size_t positional) {
  // Objects go straight to read_pairs with all N rows, since read_record would apply the shorter
  // positional count to them as well and silently drop name and bodyKey as unknown keys.
  if (v.type == Value::Type::Object) return read_pairs(v.members, fields, N);
  // The shortened shape also sets the numbers in the messages. A SubRef list with four elements
  // gives "invalid length 4, expected 3 elements in sequence"; one with only body gives "invalid
  // length 1, expected struct SubRef with 3 elements".
  return read_record(v, RecordShape<Rec>{name, fields, positional});
}

}  // namespace

// shape takes the row count from the table's array type, so adding a row widens both the object
// and the positional form of these records. Only the two picks below hold the positional count
// separately.
Result<PlaneDef> de_plane_def(const Value& v) { return read_record(v, shape("PlaneDef", kPlaneDef)); }
Result<Attach> de_attach(const Value& v) { return read_record(v, shape("Attach", kAttach)); }
Result<Tap> de_tap(const Value& v) { return read_record(v, shape("Tap", kTap)); }
Result<SubRef> de_sub_ref(const Value& v) { return read_named_pick(v, "SubRef", kSubRef, kSubRefPositional); }
Result<GeoSrc> de_geo_src(const Value& v) { return read_named_pick(v, "GeoSrc", kGeoSrc, kGeoSrcPositional); }
Result<EntityLink> de_entity_link(const Value& v) { return read_record(v, shape("EntityLink", kEntityLink)); }
Result<SketchLinks> de_sketch_links(const Value& v) { return read_record(v, shape("SketchLinks", kSketchLinks)); }
Result<WorkRef> de_work_ref(const Value& v) { return read_record(v, shape("WorkRef", kWorkRef)); }
Result<PathRef> de_path_ref(const Value& v) { return read_record(v, shape("PathRef", kPathRef)); }
Result<Section> de_section(const Value& v) { return read_record(v, shape("Section", kSection)); }
Result<Geom> de_geom(const Value& v) { return read_record(v, shape("Geom", kGeom)); }
Result<SegDef> de_seg_def(const Value& v) { return read_record(v, shape("SegDef", kSegDef)); }
Result<Region> de_region(const Value& v) { return read_record(v, shape("Region", kRegion)); }

}  // namespace korvel
