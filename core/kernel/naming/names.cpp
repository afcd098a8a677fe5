// The element names' constructors: the exact texts that documents store.
#include "kernel/naming/names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace korvel::name_of {
namespace {

std::string joined(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a).append(b);
  return out;
}

std::string joined(std::string_view a, std::string_view b, std::string_view c) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

// The digits live in a temporary that lasts until the whole expression ends, and joined copies
// them before then, so passing them as a view is sound. Callers that nest joined inside joined
// rely on the same thing.
std::string numbered(std::string_view text, std::size_t k) { return joined(text, std::to_string(k)); }

// "<open><a><sep><b>...<close>": the names sorted, each once, so the text does not depend on their order.
std::string set_text(std::string_view open, std::vector<std::string> names, char close, char sep = '|') {
  // Sorting must come first: std::unique drops only equal neighbours. From cb, ca, cb the sort
  // gives ca, cb, cb and the next line leaves ca, cb.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string out(open);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += sep;
    out += names[i];
  }
  out += close;
  return out;
}

// "<feature><role><element>)", the role holding the opening parenthesis.
std::string wrapped(std::string_view feature, std::string_view role, std::string_view element) {
  std::string out = joined(feature, role, element);
  out += ')';
  return out;
}

}  // namespace

std::string curve(std::string_view id, std::size_t piece) {
  std::string out = joined("c", id);
  // Piece 0 gets no suffix, so a curve's first piece reads the same as the whole curve: "ctop",
  // then "ctop@1".
  if (piece > 0) out.append(path_piece(piece));
  return out;
}

namespace {

// A length or an angle to 1e-4, without trailing zeros: the same text for the same place however it was computed.
std::string place_text(double v) {
  double r = std::round(v * 1e4) / 1e4;
  // A tiny negative such as -0.00003 rounds to -0.0, which equals 0 but would print with its sign;
  // assigning plain 0 removes it.
  if (r == 0) r = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", r);
  std::string out(buf);
  while (!out.empty() && out.back() == '0') out.pop_back();
  // The point is still there while zeros are stripped, which protects the whole part: "350.0000"
  // becomes "350." and then "350", never "35". Likewise "12.5000" becomes "12.5".
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

// The two ends are written in the order given, not sorted, because on a closed curve from may
// rightly exceed to: 350 and 10 describe the short piece over the start, 10 and 350 the rest.
std::string curve_piece(std::string_view id, double from, double to) {
  std::string out = joined("c", id);
  out += '[';
  out += place_text(from);
  out += ',';
  out += place_text(to);
  out += ']';
  return out;
}

std::string region(std::size_t index) { return numbered("r", index); }

// The comma keeps this list apart from the '|' that between puts between faces, so a cap named by
// its region can stand inside an edge's name.
std::string region_of_curves(std::vector<std::string> sides) { return set_text("r{", std::move(sides), '}', ','); }

std::string loop_segment(std::string_view region, std::size_t loop, std::size_t segment) {
  return joined(region, numbered("l", loop), numbered("s", segment));
}

std::string wire_edge(WireEdge role, std::size_t k) {
  switch (role) {
    case WireEdge::rib_piece:
      return numbered("s", k);
    case WireEdge::thread_flank:
      return numbered("flank", k);
  }
  // Only a value outside the enumerators gets here. A role added to WireEdge without its own case
  // would leave its edges with an empty name.
  return {};
}

std::string pipe_section(bool bore) { return bore ? "bore" : "wall"; }

// The suffix is appended as it stands, so it must bring its own '@', as path_piece, path_curve and
// the constants such as kBackHalf do.
std::string side(std::string_view feature, std::string_view edge, std::string_view along) {
  std::string out = joined(feature, ":side:", edge);
  out.append(along);
  return out;
}

std::string path_piece(std::size_t k) { return k == 0 ? std::string() : numbered("@", k); }

std::string path_curve(std::string_view piece) { return joined("@", piece); }

std::string start(std::string_view feature) { return joined(feature, ":start"); }
std::string end(std::string_view feature) { return joined(feature, ":end"); }
std::string start(std::string_view feature, std::string_view region) { return joined(feature, ":start:", region); }
std::string end(std::string_view feature, std::string_view region) { return joined(feature, ":end:", region); }
std::string floor(std::string_view feature) { return joined(feature, ":floor"); }
std::string floor(std::string_view feature, std::string_view region) { return joined(feature, ":floor:", region); }

std::string profile(std::string_view feature, std::string_view region) {
  return region.empty() ? joined(feature, ":profile") : joined(feature, ":profile:", region);
}

// A part brings its own leading '/', as hole_part writes it: "h1" with "/wall(0)" gives
// "h1/wall(0)", and its caps add ":start" or ":end" after that. Only without a part is ":side"
// needed to name the face.
std::string primitive_wall(std::string_view feature, std::string_view part) {
  return part.empty() ? joined(feature, ":side") : joined(feature, part);
}
std::string primitive_start(std::string_view feature, std::string_view part) { return joined(feature, part, ":start"); }
std::string primitive_end(std::string_view feature, std::string_view part) { return joined(feature, part, ":end"); }

namespace {
const char* hole_role(HolePart part) {
  switch (part) {
    case HolePart::wall:
      return "/wall(";
    case HolePart::tip:
      return "/tip(";
    case HolePart::counterbore:
      return "/counterbore(";
    case HolePart::countersink:
      return "/countersink(";
  }
  return "";
}
}  // namespace

// The arguments sit one slot along: the role fills wrapped's feature slot and "id=" its role slot,
// giving "/wall(id=p1)". The feature is left out because the primitive_ functions put it in front.
// The "id=" keeps a centre whose id is "0" apart from the centre at place 0, "/wall(0)".
std::string hole_part(HolePart part, std::string_view centre_id) { return wrapped(hole_role(part), "id=", centre_id); }

std::string hole_part(HolePart part, std::size_t k) { return wrapped("", hole_role(part), std::to_string(k)); }

// The element's name goes in whole, brackets and all, so names nest: a round on the edge
// "<e1:end|e1:side:ca>" by f2 is "f2/round(<e1:end|e1:side:ca>)".
std::string made_from(std::string_view feature, Made role, std::string_view element) {
  switch (role) {
    case Made::round:
      return wrapped(feature, "/round(", element);
    case Made::corner:
      return wrapped(feature, "/corner(", element);
    case Made::wall:
      return wrapped(feature, "/wall(", element);
    case Made::from:
      return wrapped(feature, "/from(", element);
  }
  return {};
}

std::string copy_mark(std::string_view feature, std::string_view label) {
  return joined("*", feature, joined("#", label));
}

std::string mirror_mark(std::string_view feature) { return joined("*", feature); }

std::string copy_label(std::size_t place) { return std::to_string(place); }

std::string angle_label(double degrees) {
  // Rounded first, so the same turn reached as 2 x 60° or 4 x 30° reads alike, then taken round into [0, 360).
  double micro = std::round(degrees * 1e6);
  // fmod keeps the sign of its first argument, so -90° stays at -90e6 and the next line lifts it
  // to 270e6, "a270". Because rounding came before, 359.9999999° is already 360e6 here and wraps
  // to "a0" instead of printing as 360.
  micro = std::fmod(micro, 360e6);
  if (micro < 0) micro += 360e6;
  if (micro == 0 || micro == 360e6) micro = 0;  // also -0
  char text[48];
  // micro is a whole number of millionths, so six decimals show it exactly: 51.4285714° was
  // rounded to 51428571 and prints as 51.428571.
  std::snprintf(text, sizeof text, "%.6f", micro / 1e6);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return "a" + out;
}

// Looks only at the first letter and that something follows, not at the digits. That is enough
// among the labels built here: places and grid cells begin with a digit, point labels with "pt=",
// and a mirror's is "*".
bool is_angle_label(std::string_view label) { return label.size() > 1 && label[0] == 'a'; }

std::string point_label(std::string_view point_id) { return joined("pt=", point_id); }

// The answer holds for the whole list: one unusable or repeated id turns every label back to
// places, so the two kinds never mix in one list. An empty list passes. The allowed characters
// include none of the grammar's own marks, such as '#', '*', '@', '|' or brackets.
bool labels_by_id(const std::vector<std::string>& ids) {
  const auto usable = [](const std::string& id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    });
  };
  if (!std::all_of(ids.begin(), ids.end(), usable)) return false;
  // A copy is sorted so that equal ids become neighbours for adjacent_find, while the caller's
  // list keeps its order, which may matter for places.
  std::vector<std::string> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// Differs from grid_cell only in the first row: column 4, row 0 is "4" here and "4.0" there; from
// row 1 on both give "4.1".
std::string grid_label(std::size_t column, std::size_t row) {
  return row == 0 ? std::to_string(column) : grid_cell(column, row);
}

std::string grid_cell(std::size_t column, std::size_t row) {
  return std::to_string(column) + "." + std::to_string(row);
}

std::string brought_in(std::string_view feature) { return joined(feature, "/"); }

std::string file_face(std::string_view name) { return joined("'", name, "'"); }

std::string unnamed_face(std::size_t k) { return numbered("f", k); }

std::string mesh_triangle(std::string_view feature, std::size_t t) { return joined(feature, numbered(":tri", t)); }

std::string form_patch(std::string_view feature, std::size_t k) { return joined(feature, numbered(":patch", k)); }

namespace {
std::string_view sheet_role(SheetPiece role) {
  switch (role) {
    case SheetPiece::face:
      return ":face";
    case SheetPiece::leg:
      return ":leg";
    case SheetPiece::bend:
      return ":bend";
    case SheetPiece::loft:
      return ":loft";
    case SheetPiece::strip:
      return ":strip";
  }
  return {};
}
}  // namespace

std::string sheet_piece(std::string_view feature, SheetPiece role, std::string_view on) {
  std::string out = joined(feature, sheet_role(role));
  if (!on.empty()) out.append("(").append(on).append(")");
  return out;
}

std::string sheet_piece_by_place(std::string_view feature, SheetPiece role, std::size_t k) {
  // No parentheses around the place, which keeps "fl:leg0" apart from a piece named by what it
  // stands on, "fl:leg(c0)".
  return joined(feature, numbered(sheet_role(role), k));
}

std::string twin(std::string_view name, std::size_t k) { return numbered(joined(name, "~"), k); }

// Since equal names merge, an edge whose two faces share one name comes out with that name once,
// "<a>", and the order in which the faces are found does not matter.
std::string between(std::vector<std::string> faces) { return set_text("<", std::move(faces), '>'); }

}  // namespace korvel::name_of
