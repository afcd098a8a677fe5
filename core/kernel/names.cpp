// The element names' constructors: the exact texts that documents store.
#include "kernel/names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvel::name_of {
namespace {

// The result owns its text, so the views need to live only through the call; that is what lets
// loop_segment and others pass temporaries made by numbered.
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

// The number is plain decimal without padding, so "r" and 2 give "r2".
std::string numbered(std::string_view text, std::size_t k) { return joined(text, std::to_string(k)); }

// "<feature><role><element>)", the role holding the opening parenthesis.
std::string wrapped(std::string_view feature, std::string_view role, std::string_view element) {
  // Only the closing parenthesis is added here: "h1", "/round(" and "e2" give "h1/round(e2)".
  std::string out = joined(feature, role, element);
  out += ')';
  return out;
}

}  // namespace

// The first piece carries no suffix: id "a" gives "ca" for piece 0 and "ca@2" for piece 2.
std::string curve(std::string_view id, std::size_t piece) {
  std::string out = joined("c", id);
  if (piece > 0) out.append(path_piece(piece));
  return out;
}

std::string region(std::size_t index) { return numbered("r", index); }

// Region "r0", loop 1 and segment 3 give "r0l1s3"; an empty region leaves "l1s3".
std::string loop_segment(std::string_view region, std::size_t loop, std::size_t segment) {
  return joined(region, numbered("l", loop), numbered("s", segment));
}

std::string wire_edge(WireEdge role, std::size_t k) {
  switch (role) {
    case WireEdge::rib_piece:
      return numbered("s", k);
    case WireEdge::thread_flank:
      return numbered("flank", k);
    case WireEdge::pipe_wall:
      return numbered("wall", k);
    case WireEdge::pipe_bore:
      return numbered("bore", k);
  }
  return {};
}

// `along` is appended without a separator, so it has to bring its own, as path_piece does: "e1",
// "ca" and "@2" give "e1:side:ca@2". An empty one leaves the plain side.
std::string side(std::string_view feature, std::string_view edge, std::string_view along) {
  std::string out = joined(feature, ":side:", edge);
  out.append(along);
  return out;
}

// Place 0 gives an empty text, so the result can be appended without a test and the first piece
// keeps the plain name.
std::string path_piece(std::size_t k) { return k == 0 ? std::string() : numbered("@", k); }

std::string path_curve(std::string_view piece) { return joined("@", piece); }

std::string start(std::string_view feature) { return joined(feature, ":start"); }
std::string end(std::string_view feature) { return joined(feature, ":end"); }

std::string profile(std::string_view feature, std::string_view region) {
  return region.empty() ? joined(feature, ":profile") : joined(feature, ":profile:", region);
}

// A part is appended as it stands, with its separator already in it; only an empty part falls back
// to ":side".
std::string primitive_wall(std::string_view feature, std::string_view part) {
  return part.empty() ? joined(feature, ":side") : joined(feature, part);
}
std::string primitive_start(std::string_view feature, std::string_view part) { return joined(feature, part, ":start"); }
std::string primitive_end(std::string_view feature, std::string_view part) { return joined(feature, part, ":end"); }

// No feature is written, so the text begins at the slash: a wall with k = 2 gives "/wall(2)".
std::string hole_part(HolePart part, std::size_t k) {
  const char* role = "";
  switch (part) {
    case HolePart::wall:
      role = "/wall(";
      break;
    case HolePart::tip:
      role = "/tip(";
      break;
    case HolePart::counterbore:
      role = "/counterbore(";
      break;
    case HolePart::countersink:
      role = "/countersink(";
      break;
  }
  return wrapped("", role, std::to_string(k));
}

// The element's whole name goes between the parentheses, so names nest: "h1", round and
// "e2:side:ca" give "h1/round(e2:side:ca)".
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

// Feature "p1" with label "2" gives "*p1#2".
std::string copy_mark(std::string_view feature, std::string_view label) {
  return joined("*", feature, joined("#", label));
}

std::string copy_label(std::size_t place) { return std::to_string(place); }

std::string angle_label(double degrees) {
  // Rounded first, so the same turn reached as 2 x 60° or 4 x 30° reads alike, then taken round into [0, 360).
  double micro = std::round(degrees * 1e6);
  // fmod keeps the sign of its first argument, so -90 degrees is still -90e6 here, and the next
  // step lifts it to 270e6.
  micro = std::fmod(micro, 360e6);
  if (micro < 0) micro += 360e6;
  // A negative zero is not below zero, so the step above passes it by, and it would print with a
  // minus sign.
  if (micro == 0 || micro == 360e6) micro = 0;  // also -0
  char text[48];
  std::snprintf(text, sizeof text, "%.6f", micro / 1e6);
  // Six decimals are printed for a finite angle, so stripping zeros stops at the point at the
  // latest: "270.000000" becomes "270." and then "270", keeping the zero that belongs to the
  // number.
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return "a" + out;
}

// Only the leading 'a' and the presence of something after it are tested, not that a number
// follows.
bool is_angle_label(std::string_view label) { return label.size() > 1 && label[0] == 'a'; }

// Column 2 gives "2" in row 0 and "2.1" in row 1; the dot keeps column 1, row 12 apart from column
// 11, row 2.
std::string grid_label(std::size_t column, std::size_t row) {
  return row == 0 ? std::to_string(column) : std::to_string(column) + "." + std::to_string(row);
}

std::string brought_in(std::string_view feature) { return joined(feature, "/"); }

// The quotes let the reader of names take the text between them as one label, so a ':' or '/'
// inside it starts no role.
std::string file_face(std::string_view name) { return joined("'", name, "'"); }

std::string unnamed_face(std::size_t k) { return numbered("f", k); }

std::string mesh_triangle(std::string_view feature, std::size_t t) { return joined(feature, numbered(":tri", t)); }

std::string form_patch(std::string_view feature, std::size_t k) { return joined(feature, numbered(":patch", k)); }

std::string sheet_piece(std::string_view feature, SheetPiece role, std::size_t k) {
  const char* text = "";
  switch (role) {
    case SheetPiece::face:
      text = ":face";
      break;
    case SheetPiece::leg:
      text = ":leg";
      break;
    case SheetPiece::bend:
      text = ":bend";
      break;
    case SheetPiece::loft:
      text = ":loft";
      break;
  }
  return joined(feature, numbered(text, k));
}

// Sorting makes the name independent of the order in which the faces were found, and it has to
// come before unique, which drops only neighbouring duplicates: "b", "a", "b" give "<a|b>". An
// empty list gives "<>".
std::string between(std::vector<std::string> faces) {
  std::sort(faces.begin(), faces.end());
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  std::string out = "<";
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (i > 0) out += '|';
    out += faces[i];
  }
  out += '>';
  return out;
}

}  // namespace korvel::name_of
