// The kernel document reader: the document, its features and meshes straight from the text.
#include <cmath>
#include <limits>

#include "model/direct.h"
#include "model/document.h"
#include "model/kind_reader.h"

namespace korvel {
namespace {

using json::Number;
using json::Reader;

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// Nearest 32-bit float, ties to even; beyond the float range an infinity of the same sign.
float narrow(double d) {
  constexpr double kRoundsToInfinity = 0x1.ffffffp+127;  // halfway between the largest float and 2^128
  // The bound itself goes to infinity: it is a tie, and ties to even pick 2^128 over the largest
  // float. A value just below it reaches the cast and becomes the largest float.
  if (d >= kRoundsToInfinity) return std::numeric_limits<float>::infinity();
  if (d <= -kRoundsToInfinity) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

bool read_f32_list(Reader& r, std::vector<float>& out) {
  if (r.peek() != '[') return r.fail_type("a sequence");
  if (!r.enter()) return false;
  int st = r.list_first();
  Number n;
  while (st == 1) {
    if (!starts_number(r.peek())) return r.fail_type("f32");
    if (!r.number(n)) return false;
    switch (n.kind) {
      case Number::Kind::UInt:
        // Integers convert straight to float, so they round once; a detour through double could
        // round twice. They skip narrow because no 64-bit integer comes near the float limit of
        // about 3.4e38.
        out.push_back(static_cast<float>(n.u));
        break;
      case Number::Kind::Int:
        out.push_back(static_cast<float>(n.i));
        break;
      case Number::Kind::Float:
        out.push_back(narrow(n.f));
        break;
    }
    st = r.list_next();
  }
  if (st < 0) return false;
  r.leave();
  return true;
}

// Elements are appended as they are read, so a failure partway leaves the earlier ones in out.
bool read_u32_list(Reader& r, std::vector<std::uint32_t>& out) {
  if (r.peek() != '[') return r.fail_type("a sequence");
  if (!r.enter()) return false;
  int st = r.list_first();
  Number n;
  while (st == 1) {
    if (!starts_number(r.peek())) return r.fail_type("u32");
    if (!r.number(n)) return false;
    if (n.kind == Number::Kind::Float) return r.fail("invalid type: " + json::describe(n) + ", expected u32", r.pos());
    // Float has already returned and Int short-circuits, so n.u is compared only for a UInt.
    // 4294967295 passes and 4294967296 is refused, which keeps the cast below lossless.
    if (n.kind == Number::Kind::Int || n.u > 0xFFFFFFFFull) return r.fail_value(json::describe(n), "u32", r.pos());
    out.push_back(static_cast<std::uint32_t>(n.u));
    st = r.list_next();
  }
  if (st < 0) return false;
  r.leave();
  return true;
}

// A feature's own keys are read here; every other pair is buffered for the kind reader, and any
// fault the kind reader reports is placed at the feature's closing brace.
bool read_feature(Reader& r, Feature& out) {
  // Unlike the records read through read_direct, a feature has no positional form: a list is
  // refused here.
  if (r.peek() != '{') return r.fail_type("struct Feature");
  const std::size_t begin = r.pos();
  if (!r.enter()) return false;
  Pairs pairs;
  bool has_id = false;
  bool has_suppressed = false;
  std::string key;
  int st = r.object_first(key);
  while (st == 1) {
    if (key == "id") {
      // Checked before the value is read, so a repeated key is reported even if its second value
      // is malformed.
      if (has_id) return r.fail("duplicate field `id`", r.key_end());
      has_id = true;
      if (!r.value_start() || !json::read_text(r, out.id)) return false;
    } else if (key == "suppressed") {
      if (has_suppressed) return r.fail("duplicate field `suppressed`", r.key_end());
      has_suppressed = true;
      if (!r.value_start() || !json::read_bool(r, out.suppressed)) return false;
    } else {
      if (!r.value_start()) return false;
      // The key is moved into the pair, and object_next is then handed the same string for the
      // next key. Repeats of these other keys are not refused here: each is kept, in document
      // order, and passed on to deserialize_kind.
      pairs.push_back(Pair{std::move(key), Value{}});
      if (!r.buffer_value(pairs.back().second)) return false;
    }
    st = r.object_next(key);
  }
  if (st < 0) return false;
  // Taken before leave, because this one position ends the slice and also places the two errors
  // below.
  const std::size_t end = r.pos();
  out.text = r.slice(begin, end);
  // Comes before the kind is read, so a feature with both faults reports the missing id. A missing
  // suppressed is no error and keeps its false default.
  if (!has_id) return r.fail("missing field `id`", end);
  auto kind = deserialize_kind(std::move(pairs));
  if (!kind) return r.fail(kind.error(), end);
  out.kind = std::move(kind).value();
  r.leave();
  return true;
}

// Row order is also the positional order, so a mesh may be written as [id, positions, indices].
// Reordering rows changes what such a list means.
const json::DirectField<MeshData> kMeshData[] = {
    DIRECT(MeshData, id, true, return json::read_text(r, rec.id);),
    DIRECT(MeshData, positions, true, return read_f32_list(r, rec.positions);),
    DIRECT(MeshData, indices, true, return read_u32_list(r, rec.indices);),
};

bool read_mesh(Reader& r, MeshData& m) { return json::read_direct(r, m, "MeshData", kMeshData); }

// Since meshes is optional, an object without it and a one-element list holding just the features
// both read, leaving meshes empty.
const json::DirectField<Document> kDocument[] = {
    DIRECT(Document, features, true, return json::read_list(r, rec.features, read_feature);),
    DIRECT(Document, meshes, false, return json::read_list(r, rec.meshes, read_mesh);),
};

}  // namespace

Result<Document> document_from_json(std::string_view text) {
  Reader r(text);
  Document doc;
  // The readers return only true or false and leave the message in r, so a failure in either call
  // is reported by the line below. finish runs only after the document itself has been read.
  if (json::read_direct(r, doc, "Document", kDocument) && r.finish()) return doc;
  return fail(r.error_text());
}

}  // namespace korvel
