// The table of the feature kinds (tag and record reader), the tag search and the kind reader.
#include "model/kind_reader.h"

#include <array>

#include "model/forms.h"
#include "model/kind_row.h"

namespace korvel {
namespace {

// Turns a feature's buffered key/value pairs into one alternative of Kind. The tag pair is taken
// out first and resolved, as text or as an integer, to a kind index; the remaining pairs then go
// to the reader in that row of the kind table. That reader fills its record from a constant field
// table giving, per key, the record member, a required flag and a decoder. Variant, rows and
// integer tags share one numbering, so an index found by any route subscripts the table directly.
// Errors travel back as failed Results, and no state is kept between calls.
const Field<Sketch> kSketch[] = {
    FIELD(Sketch, plane, true, de_plane_def),           FIELD(Sketch, attach, false, opt<de_attach>),
    FIELD(Sketch, geom, false, list<de_geom>),          FIELD(Sketch, regions, false, list<de_region>),
    FIELD(Sketch, sketch, false, opt<de_sketch_links>),
};

const Field<Sketch3d> kSketch3d[] = {
    FIELD(Sketch3d, points, true, list<de_vec3>),
};

// A key marked false may be absent, and the record's initializer in kinds.h then stands:
// `direction` becomes "one", `distance2` and `taper` 0. `body` is wrapped in opt, so a file that
// names no body stays distinct from one that names body 0.
const Field<Extrude> kExtrude[] = {
    FIELD(Extrude, sketch, true, de_string),     FIELD(Extrude, regions, false, list<de_index>),
    FIELD(Extrude, distance, true, de_f64),      FIELD(Extrude, distance2, false, de_f64),
    FIELD(Extrude, direction, false, de_string), FIELD(Extrude, through, false, de_bool),
    FIELD(Extrude, reverse, false, de_bool),     FIELD(Extrude, operation, false, de_operation),
    FIELD(Extrude, body, false, opt<de_index>),  FIELD(Extrude, taper, false, de_f64),
    FIELD(Extrude, surface, false, de_bool),     FIELD(Extrude, curves, false, list<de_string>),
};

const Field<Revolve> kRevolve[] = {
    FIELD(Revolve, sketch, true, de_string),        FIELD(Revolve, regions, false, list<de_index>),
    FIELD(Revolve, axis, true, de_string),          FIELD(Revolve, angle, true, de_f64),
    FIELD(Revolve, reverse, false, de_bool),        FIELD(Revolve, operation, false, de_operation),
    FIELD(Revolve, body, false, opt<de_index>),     FIELD(Revolve, surface, false, de_bool),
    FIELD(Revolve, curves, false, list<de_string>),
};

const Field<Loft> kLoft[] = {
    FIELD(Loft, sections, true, list<de_section>), FIELD(Loft, ruled, false, de_bool),
    FIELD(Loft, operation, false, de_operation),   FIELD(Loft, body, false, opt<de_index>),
    FIELD(Loft, surface, false, de_bool),
};

const Field<Sweep> kSweep[] = {
    FIELD(Sweep, sketch, true, de_string),        FIELD(Sweep, regions, false, list<de_index>),
    FIELD(Sweep, path, true, de_path_ref),        FIELD(Sweep, operation, false, de_operation),
    FIELD(Sweep, body, false, opt<de_index>),     FIELD(Sweep, surface, false, de_bool),
    FIELD(Sweep, curves, false, list<de_string>),
};

const Field<Patch> kPatch[] = {
    FIELD(Patch, sketch, true, de_string),
    FIELD(Patch, regions, false, list<de_index>),
};

// Without a `tolerance` key the record keeps its 0.01, not zero, so the default is changed in
// kinds.h and not here.
const Field<Stitch> kStitch[] = {
    FIELD(Stitch, bodies, true, list<de_index>),
    FIELD(Stitch, tolerance, false, de_f64),
};

const Field<Pipe> kPipe[] = {
    FIELD(Pipe, path, true, de_path_ref),    FIELD(Pipe, diameter, true, de_f64),
    FIELD(Pipe, thickness, false, de_f64),   FIELD(Pipe, operation, false, de_operation),
    FIELD(Pipe, body, false, opt<de_index>),
};

const Field<Coil> kCoil[] = {
    FIELD(Coil, sketch, true, de_string),    FIELD(Coil, regions, false, list<de_index>),
    FIELD(Coil, axis, true, de_string),      FIELD(Coil, pitch, true, de_f64),
    FIELD(Coil, turns, true, de_f64),        FIELD(Coil, clockwise, false, de_bool),
    FIELD(Coil, reverse, false, de_bool),    FIELD(Coil, operation, false, de_operation),
    FIELD(Coil, body, false, opt<de_index>),
};

const Field<Rib> kRib[] = {
    FIELD(Rib, body, true, de_index),
    FIELD(Rib, path, true, de_path_ref),
    FIELD(Rib, thickness, true, de_f64),
};

const Field<Emboss> kEmboss[] = {
    FIELD(Emboss, sketch, true, de_string), FIELD(Emboss, regions, false, list<de_index>),
    FIELD(Emboss, depth, true, de_f64),     FIELD(Emboss, engrave, false, de_bool),
    FIELD(Emboss, reverse, false, de_bool), FIELD(Emboss, body, false, opt<de_index>),
};

const Field<Derive> kDerive[] = {
    FIELD(Derive, path, true, de_string),
};

const Field<Fillet> kFillet[] = {
    FIELD(Fillet, edges, true, list<de_sub_ref>),
    FIELD(Fillet, radius, true, de_f64),
};

const Field<Chamfer> kChamfer[] = {
    FIELD(Chamfer, edges, true, list<de_sub_ref>),
    FIELD(Chamfer, distance, true, de_f64),
};

const Field<Shell> kShell[] = {
    FIELD(Shell, faces, true, list<de_sub_ref>),
    FIELD(Shell, thickness, true, de_f64),
};

const Field<Draft> kDraft[] = {
    FIELD(Draft, faces, true, list<de_sub_ref>), FIELD(Draft, pull, true, de_vec3),
    FIELD(Draft, angle, true, de_f64),           FIELD(Draft, fixedOrigin, true, de_vec3),
    FIELD(Draft, fixedNormal, true, de_vec3),
};

// `external` starts as true in the record, so a thread without that key is an external one;
// `modeled` starts as false.
const Field<Thread> kThread[] = {
    FIELD(Thread, body, true, de_index),     FIELD(Thread, origin, true, de_vec3),
    FIELD(Thread, axis, true, de_vec3),      FIELD(Thread, radius, true, de_f64),
    FIELD(Thread, pitch, true, de_f64),      FIELD(Thread, length, true, de_f64),
    FIELD(Thread, external, false, de_bool), FIELD(Thread, modeled, false, de_bool),
};

const Field<Split> kSplit[] = {
    FIELD(Split, body, true, de_index),
    FIELD(Split, origin, true, de_vec3),
    FIELD(Split, normal, true, de_vec3),
    FIELD(Split, keep, false, de_string),
};

// Here `operation` is required, while the other kinds that have one leave it optional with
// Op::New. The record's Op::Join initializer therefore matters only to records built in code.
const Field<Combine> kCombine[] = {
    FIELD(Combine, base, true, de_index),
    FIELD(Combine, tools, true, list<de_index>),
    FIELD(Combine, operation, true, de_operation),
    FIELD(Combine, keepTools, false, de_bool),
};

// Only `body` is required. Absent vectors and an absent angle stay zero, so a pure translation can
// leave out the rotation keys and a pure rotation can leave out `translate`.
const Field<MoveBody> kMoveBody[] = {
    FIELD(MoveBody, body, true, de_index),       FIELD(MoveBody, translate, false, de_vec3),
    FIELD(MoveBody, rotateAxis, false, de_vec3), FIELD(MoveBody, rotateOrigin, false, de_vec3),
    FIELD(MoveBody, angle, false, de_f64),       FIELD(MoveBody, copy, false, de_bool),
};

// `body` is a plain index here, not an optional one: a record without the key holds 0, the same as
// one that names body 0.
const Field<Thicken> kThicken[] = {
    FIELD(Thicken, faces, false, list<de_sub_ref>),
    FIELD(Thicken, body, false, de_index),
    FIELD(Thicken, distance, true, de_f64),
    FIELD(Thicken, mode, false, de_string),
};

const Field<DeleteFace> kDeleteFace[] = {
    FIELD(DeleteFace, faces, true, list<de_sub_ref>),
};

// Neither `sketch` nor `positions` is required on its own, because a hole may be placed by either.
// For the two opt<list> fields an absent key and an empty list differ: absent skips the length
// check in read_hole, while an empty list must still match the number of positions.
const Field<Hole> kHole[] = {
    FIELD(Hole, body, true, de_index),
    FIELD(Hole, sketch, false, opt<de_string>),
    FIELD(Hole, positions, false, list<de_vec3>),
    FIELD(Hole, positionNames, false, opt<list<de_string>>),
    FIELD(Hole, positionIds, false, opt<list<de_string>>),
    FIELD(Hole, normal, true, de_vec3),
    FIELD(Hole, diameter, true, de_f64),
    FIELD(Hole, depth, true, de_f64),
    FIELD(Hole, through, false, de_bool),
    FIELD(Hole, holeType, false, de_string),
    FIELD(Hole, cbDiameter, false, de_f64),
    FIELD(Hole, cbDepth, false, de_f64),
    FIELD(Hole, csDiameter, false, de_f64),
    FIELD(Hole, csAngle, false, de_f64),
    FIELD(Hole, drillPoint, false, de_bool),
    FIELD(Hole, tap, false, opt<de_tap>),
};

// A hole's position names and ids stand beside its positions, one each: a list of another length would pair a
// name or an id with the wrong position.
Result<Kind> read_hole(const Pairs& params) {
  // The whole record is read before any lengths are compared, so the order of the keys in the
  // document does not matter.
  auto r = read_pairs<Hole>(params, kHole, std::size(kHole));
  if (!r) return std::move(r).take_error();
  // This refers into `r` without copying, so it must not be used once the record is moved out at
  // the end.
  const Hole& hole = r.value();
  // With three positions and two names this fails with length 2 against an expected 3. With no
  // positions, as a sketch-placed hole may have, an empty list passes and a list of one name
  // fails.
  if (hole.positionNames && hole.positionNames->size() != hole.positions.size())
    return invalid_length(hole.positionNames->size(),
                          "`positionNames` of " + elements(hole.positions.size()) + ", one per position");
  // Checked after the names, so when both lists have a wrong length the error speaks of
  // `positionNames`.
  if (hole.positionIds && hole.positionIds->size() != hole.positions.size())
    return invalid_length(hole.positionIds->size(),
                          "`positionIds` of " + elements(hole.positions.size()) + ", one per position");
  return Kind{std::move(r).value()};
}

const Field<Mirror> kMirror[] = {
    FIELD(Mirror, body, true, de_index),
    FIELD(Mirror, origin, true, de_vec3),
    FIELD(Mirror, normal, true, de_vec3),
    FIELD(Mirror, merge, false, de_bool),
    FIELD(Mirror, features, false, list<de_string>),
};

// The second direction is optional as a group: without its keys `dir2` is empty, `count2` is 1 and
// `spacing2` is 0, which leaves a single row along `dir1`.
const Field<PatternRect> kPatternRect[] = {
    FIELD(PatternRect, body, true, de_index),    FIELD(PatternRect, features, false, list<de_string>),
    FIELD(PatternRect, dir1, true, de_vec3),     FIELD(PatternRect, count1, true, de_index),
    FIELD(PatternRect, spacing1, true, de_f64),  FIELD(PatternRect, dir2, false, opt<de_vec3>),
    FIELD(PatternRect, count2, false, de_index), FIELD(PatternRect, spacing2, false, de_f64),
};

const Field<PatternCirc> kPatternCirc[] = {
    FIELD(PatternCirc, body, true, de_index),  FIELD(PatternCirc, features, false, list<de_string>),
    FIELD(PatternCirc, origin, true, de_vec3), FIELD(PatternCirc, axis, true, de_vec3),
    FIELD(PatternCirc, count, true, de_index), FIELD(PatternCirc, angle, true, de_f64),
};

const Field<PatternSketch> kPatternSketch[] = {
    FIELD(PatternSketch, body, true, de_index),
    FIELD(PatternSketch, features, false, list<de_string>),
    FIELD(PatternSketch, sketch, true, de_string),
};

const Field<Import> kImport[] = {
    FIELD(Import, path, true, de_string),
};

const Field<MeshSolid> kMeshSolid[] = {
    FIELD(MeshSolid, mesh, true, de_string),
};

// A face is itself a list of indices, so faces of one form may differ in their number of corners.
const Field<Form> kForm[] = {
    FIELD(Form, verts, true, list<de_vec3>),
    FIELD(Form, faces, true, list<list<de_index>>),
    FIELD(Form, creases, false, list<de_index_pair>),
};

const Field<SmFace> kSmFace[] = {
    FIELD(SmFace, sketch, true, de_string), FIELD(SmFace, regions, false, list<de_index>),
    FIELD(SmFace, thickness, true, de_f64), FIELD(SmFace, bendRadius, true, de_f64),
    FIELD(SmFace, kFactor, true, de_f64),   FIELD(SmFace, reverse, false, de_bool),
};

// An absent `bendRadius` stays empty instead of turning into 0, so later code can tell "not given"
// from a radius of zero.
const Field<SmFlange> kSmFlange[] = {
    FIELD(SmFlange, edge, true, de_sub_ref),
    FIELD(SmFlange, angle, true, de_f64),
    FIELD(SmFlange, length, true, de_f64),
    FIELD(SmFlange, bendRadius, false, opt<de_f64>),
};

const Field<SmContour> kSmContour[] = {
    FIELD(SmContour, path, true, de_path_ref), FIELD(SmContour, width, true, de_f64),
    FIELD(SmContour, thickness, true, de_f64), FIELD(SmContour, bendRadius, true, de_f64),
    FIELD(SmContour, kFactor, true, de_f64),   FIELD(SmContour, flip, false, de_bool),
};

const Field<SmLoft> kSmLoft[] = {
    FIELD(SmLoft, path, true, de_path_ref),        FIELD(SmLoft, path2, true, de_path_ref),
    FIELD(SmLoft, mids, false, list<de_path_ref>), FIELD(SmLoft, thickness, true, de_f64),
    FIELD(SmLoft, flip, false, de_bool),
};

const Field<SmCut> kSmCut[] = {
    FIELD(SmCut, sketch, true, de_string),
    FIELD(SmCut, regions, false, list<de_index>),
};

// Both sources are optional, so a work plane with neither key still reads, giving a record with
// two empty sources.
const Field<WorkPlane> kWorkPlane[] = {
    FIELD(WorkPlane, baseSrc, false, opt<de_geo_src>),
    FIELD(WorkPlane, axisSrc, false, opt<de_geo_src>),
};

const Field<WorkAxis> kWorkAxis[] = {
    FIELD(WorkAxis, refs, false, list<de_work_ref>),
};

// The one table of feature kinds, in kind order: each row binds a tag to the reader of its record.
// Adding a kind is its record in kinds.h, its field table above, one row here and its rebuild arm.
constexpr KindRow kKindRows[] = {
    kind_row<Sketch, kSketch>("sketch"),
    kind_row<Sketch3d, kSketch3d>("sketch3d"),
    kind_row<Extrude, kExtrude>("extrude"),
    kind_row<Revolve, kRevolve>("revolve"),
    kind_row<Loft, kLoft>("loft"),
    kind_row<Sweep, kSweep>("sweep"),
    kind_row<Patch, kPatch>("patch"),
    kind_row<Stitch, kStitch>("stitch"),
    kind_row<Pipe, kPipe>("pipe"),
    kind_row<Coil, kCoil>("coil"),
    kind_row<Rib, kRib>("rib"),
    kind_row<Emboss, kEmboss>("emboss"),
    kind_row<Derive, kDerive>("derive"),
    kind_row<Fillet, kFillet>("fillet"),
    kind_row<Chamfer, kChamfer>("chamfer"),
    kind_row<Shell, kShell>("shell"),
    kind_row<Draft, kDraft>("draft"),
    kind_row<Thread, kThread>("thread"),
    kind_row<Split, kSplit>("split"),
    kind_row<Combine, kCombine>("combine"),
    kind_row<MoveBody, kMoveBody>("moveBody"),
    kind_row<Thicken, kThicken>("thicken"),
    kind_row<DeleteFace, kDeleteFace>("deleteFace"),
    KindRow{kind_index<Hole>, "hole", &read_hole},
    kind_row<Mirror, kMirror>("mirror"),
    kind_row<PatternRect, kPatternRect>("patternRect"),
    kind_row<PatternCirc, kPatternCirc>("patternCirc"),
    kind_row<PatternSketch, kPatternSketch>("patternSketch"),
    kind_row<Import, kImport>("import"),
    kind_row<MeshSolid, kMeshSolid>("meshSolid"),
    kind_row<Form, kForm>("form"),
    kind_row<SmFace, kSmFace>("smFace"),
    kind_row<SmFlange, kSmFlange>("smFlange"),
    kind_row<SmContour, kSmContour>("smContour"),
    kind_row<SmLoft, kSmLoft>("smLoft"),
    kind_row<SmCut, kSmCut>("smCut"),
    kind_row<WorkPlane, kWorkPlane>("workPlane"),
    kind_row<WorkAxis, kWorkAxis>("workAxis"),
    fieldless_kind_row<WorkPoint>("workPoint"),
    fieldless_kind_row<Ucs>("ucs"),
};
// The subscripts in kind_tag and deserialize_kind rely on this. Extrude is alternative 2 of Kind,
// so its row must be kKindRows[2]; swapping two rows or leaving one out stops the build. Only the
// record types are compared, not the tag texts, so the tags must be kept distinct by hand: the
// text search returns the first match.
static_assert(rows_follow_kind_order(kKindRows), "row i reads kind i, one row per kind");

// Builds the list for the unknown-tag error from the table itself, so a new row shows up in the
// message unaided. The result runs from `sketch`, `sketch3d` to `ucs`, in kind order.
std::string all_tags() {
  std::string out;
  for (std::size_t i = 0; i < kKindCount; ++i) {
    // The separator goes before each tag but the first, so none trails at the end.
    if (i) out += ", ";
    out += '`';
    out += kKindRows[i].tag;
    out += '`';
  }
  return out;
}

}  // namespace

// The index is not checked, so it must be below kKindCount. The returned view points at the row's
// string literal and stays valid for the whole run.
std::string_view kind_tag(std::size_t kind) { return kKindRows[kind].tag; }
// The variant's own index is the row number, so no search is needed.
std::string_view kind_tag(const Kind& kind) { return kind_tag(kind.index()); }

// A linear search over the rows, where the row number found is the kind index. The match is exact:
// "Extrude" and an empty text both end in the error, which quotes the tag and lists the accepted
// ones.
Result<std::size_t> visit_kind_tag_str(std::string_view tag) {
  for (std::size_t i = 0; i < kKindCount; ++i)
    if (kKindRows[i].tag.size() == tag.size() && kKindRows[i].tag == tag) return i;
  return fail("unknown variant `" + std::string(tag) + "`, expected one of " + all_tags());
}

// The integer is the position in Kind: 2 is extrude, 39 is ucs and 40 is refused. Reordering the
// variant would therefore change what stored integer tags mean, while text tags would keep their
// meaning.
Result<std::size_t> visit_kind_tag_index(std::uint64_t tag) {
  // The comparison is made before the cast, so a large 64-bit value cannot wrap into range where
  // size_t is narrower.
  if (tag < kKindCount) return static_cast<std::size_t>(tag);
  return fail("invalid value: integer `" + std::to_string(tag) + "`, expected variant index 0 <= i < " +
              std::to_string(kKindCount));
}

// The type of the value picks the lookup. A text such as "2" is searched for as a name and not
// converted to a number; any type other than text or unsigned integer gets the invalid-type error.
Result<std::size_t> visit_kind_tag(const Value& tag) {
  if (tag.type == Value::Type::String) return visit_kind_tag_str(tag.s);
  if (tag.type == Value::Type::UInt) return visit_kind_tag_index(tag.u);
  return invalid_type(tag, "variant identifier");
}

// The tag may stand anywhere among the pairs, so the others are set aside until the kind is known.
// The pairs are moved from as the loop runs, so the caller must not use them afterwards, even when
// this fails.
Result<Kind> deserialize_kind(Pairs&& pairs) {
  Pairs params;
  params.reserve(pairs.size());
  // A separate flag is needed because 0 is itself a valid kind, the sketch.
  bool tagged = false;
  std::size_t kind = 0;
  for (auto& pair : pairs) {
    if (pair.first == "type") {
      // A second `type` is refused before its value is looked at, even when it repeats the first.
      if (tagged) return fail("duplicate field `type`");
      auto r = visit_kind_tag(pair.second);
      if (!r) return std::move(r).take_error();
      kind = r.value();
      tagged = true;
    } else {
      // Order and repeated keys are kept as they came; what to do with them is left to the
      // record's reader.
      params.push_back(std::move(pair));
    }
  }
  // Reported before the record is read, so a missing tag takes precedence over errors in the other
  // fields.
  if (!tagged) return fail("missing field `type`");
  // `kind` came from visit_kind_tag, which only returns indices below kKindCount, so the subscript
  // is in range.
  return kKindRows[kind].read(params);
}

}  // namespace korvel
