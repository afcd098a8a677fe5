// The rebuild summary's JSON writer: fixed member order, optional members left out, never null.
#include "rebuild/summary.h"

#include <new>

#include "common/json/writer.h"

namespace korvel {
namespace {

// Turns a rebuild's results into one JSON text. write_summary owns the string and passes it down
// through the feature, body and flat pattern writers, which append to it in order. Commas come
// from the small helpers: lists and number arrays place them by index, objects through write_key.
// Running out of memory anywhere below write_summary becomes its error, and the partial text is
// dropped.
template <class T, size_t N>
void write_numbers(std::string& out, const std::array<T, N>& v) {
  out += '[';
  for (size_t i = 0; i < N; ++i) {
    if (i) out += ',';
    append_json_number(out, v[i]);
  }
  out += ']';
}

// The first member of an object must pass true, all later ones the default, or the commas come out
// wrong. The key is written unescaped, so it must be plain text that needs no escaping.
void write_key(std::string& out, const char* key, bool first = false) {
  if (!first) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

// An empty list gives []. The callback must write exactly one value per item, since the comma
// before it is already out.
template <class T, class W>
void write_list(std::string& out, const std::vector<T>& items, W write_one) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    write_one(out, items[i]);
  }
  out += ']';
}

}  // namespace

void write_feature_status(std::string& out, const FeatureStatus& s) {
  out += '{';
  write_key(out, "id", true);
  append_json_string(out, s.id);
  write_key(out, "ok");
  out += s.ok ? "true" : "false";
  if (s.error) {
    write_key(out, "error");
    append_json_string(out, *s.error);
  }
  if (s.warning) {
    write_key(out, "warning");
    append_json_string(out, *s.warning);
  }
  // The two points go out as a pair; when only one is set, neither is written.
  if (s.plane_origin && s.attach_point) {
    write_key(out, "planeOrigin");
    write_numbers(out, *s.plane_origin);
    write_key(out, "attachPoint");
    write_numbers(out, *s.attach_point);
  }
  // An empty entry is written as null instead of being skipped, so the references after it keep
  // their positions. A list that is set but empty still gives [].
  if (s.refs) {
    write_key(out, "refs");
    write_list(out, *s.refs, [](std::string& o, const RefEntry& r) {
      // The page reads each reference as its 14 numbers.
      if (r)
        write_numbers(o, ref_numbers(*r));
      else
        o += "null";
    });
  }
  if (s.picks) {
    write_key(out, "picks");
    write_list(out, *s.picks, [](std::string& o, const ResolvedPick& f) {
      o += '{';
      write_key(o, "i", true);
      o += std::to_string(f.index);
      write_key(o, "p");
      write_numbers(o, f.p);
      if (f.d) {
        write_key(o, "d");
        write_numbers(o, *f.d);
      }
      write_key(o, "name");
      append_json_string(o, f.name);
      if (f.body) {
        write_key(o, "body");
        o += std::to_string(*f.body);
      }
      // An empty key means the member is left out, whereas write_body_info writes its key even
      // when empty.
      if (!f.body_key.empty()) {
        write_key(o, "bodyKey");
        append_json_string(o, f.body_key);
      }
      o += '}';
    });
  }
  out += '}';
}

void write_body_info(std::string& out, const BodyInfo& b) {
  out += '{';
  write_key(out, "volume", true);
  append_json_number(out, b.volume);
  write_key(out, "area");
  append_json_number(out, b.area);
  write_key(out, "cog");
  write_numbers(out, b.cog);
  write_key(out, "bbox");
  write_numbers(out, b.bbox);
  write_key(out, "surface");
  out += b.surface ? "true" : "false";
  write_key(out, "key");
  append_json_string(out, b.key);
  out += '}';
}

namespace {

// [edge, start, end] with each name a text or null, and an ordinal count (1 edge, 2 start, 4 end) where some name
// holds a place in a list; null for a line without any name.
void write_flat_line_name(std::string& out, const FlatLineName& n) {
  if (n.edge.empty() && n.start.empty() && n.end.empty()) {
    out += "null";
    return;
  }
  out += '[';
  bool first = true;
  // The order is part of the format: the position in the array tells which name it is, so a
  // missing name holds its place as null.
  for (const std::string* name : {&n.edge, &n.start, &n.end}) {
    if (!first) out += ',';
    first = false;
    if (name->empty())
      out += "null";
    else
      append_json_string(out, *name);
  }
  // The flags add up as bits: an edge and an end ordinal give 1 + 4 = 5, as in ["e",null,"x",5].
  // With no flag set, the array stops at three entries.
  const int ordinals = (n.edge_ordinal ? 1 : 0) | (n.start_ordinal ? 2 : 0) | (n.end_ordinal ? 4 : 0);
  if (ordinals != 0) out += "," + std::to_string(ordinals);
  out += ']';
}

}  // namespace

void write_flat_pattern(std::string& out, const FlatPattern& f) {
  out += '{';
  write_key(out, "outline", true);
  write_list(out, f.outline, [](std::string& o, const std::vector<std::array<float, 2>>& line) {
    write_list(o, line, [](std::string& o2, const std::array<float, 2>& p) { write_numbers(o2, p); });
  });
  // Names pair with outline polylines by index, so they are written only when the counts agree; 4
  // polylines with 3 names give no names member at all.
  if (f.names.size() == f.outline.size() && !f.names.empty()) {
    write_key(out, "names");
    write_list(out, f.names, write_flat_line_name);
  }
  write_key(out, "bends");
  write_list(out, f.bends, [](std::string& o, const BendLine& b) {
    o += '{';
    write_key(o, "a", true);
    write_numbers(o, b.a);
    write_key(o, "b");
    write_numbers(o, b.b);
    write_key(o, "angle");
    append_json_number(o, b.angle);
    write_key(o, "radius");
    append_json_number(o, b.radius);
    write_key(o, "up");
    o += b.up ? "true" : "false";
    // The edge name decides: a bend with only a start or end name gets no names member.
    if (!b.name.edge.empty()) {
      write_key(o, "names");
      write_flat_line_name(o, b.name);
    }
    o += '}';
  });
  write_key(out, "thickness");
  append_json_number(out, f.thickness);
  out += '}';
}

Result<std::string> write_summary(const std::vector<FeatureStatus>& features, const std::vector<BodyInfo>& bodies,
                                  const std::optional<FlatPattern>& flat,
                                  const std::optional<std::string>& flat_error) {
  try {
    std::string out;
    out.reserve(128);
    out += '{';
    write_key(out, "features", true);
    write_list(out, features, write_feature_status);
    write_key(out, "bodies");
    write_list(out, bodies, write_body_info);
    // The pattern and its error are tested separately, so the text can hold either, both or
    // neither.
    if (flat) {
      write_key(out, "flat");
      write_flat_pattern(out, *flat);
    }
    if (flat_error) {
      write_key(out, "flatError");
      append_json_string(out, *flat_error);
    }
    out += '}';
    return out;
  } catch (const std::bad_alloc&) {
    return fail("out of memory while writing the rebuild summary");
  }
}

}  // namespace korvel
