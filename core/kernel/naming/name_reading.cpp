// Reading stored element names: which labels in them are identities and which places in a list, their family, and
// whether the element under a pick can be the one a stored name named.
#include "kernel/naming/name_reading.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/naming/names.h"

namespace korvel::name_of {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::size_t digits_at(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && is_digit(s[j])) ++j;
  return j - i;
}

// Whether a token ends at i: nothing of a word follows.
bool token_ends(std::string_view s, std::size_t i) { return i >= s.size() || !is_alnum(s[i]); }

bool copy_label_char(char c) { return is_alnum(c) || c == '.' || c == '=' || c == '_' || c == '-'; }

// The roles whose label is a place in a list, as the word before the number: "s3", "patch12".
constexpr std::string_view kNumberedRoles[] = {"s", "flank", "wall", "bore", "tri", "patch"};
// The roles of a sheet's pieces: "face0" in older names, "face", "leg(...)" now.
constexpr std::string_view kSheetRoles[] = {"face", "leg", "bend", "loft", "strip"};

// One part of a name as the reader sees it: text that must be the same, a label (an identity or a place in a
// list) of some role, or a set of names (the faces an edge or a vertex lies between).
struct Part {
  enum class Kind { text, label, set } kind = Kind::text;
  std::string text;  // the text itself; a label's own text
  std::string role;  // a label's role: which list it counts in, or what it names
  bool ordinal = false;
  // An identity label's text as the names before it wrote it, where that can be told from the label alone: a
  // grid's first-row copy ("2" for "2.0"), a mirror's one copy ("1"), a sheet feature's one piece ("0").
  std::optional<std::string> older;
  // What the family shows in the label's place.
  std::string family;
  std::vector<std::vector<Part>> members;  // a set's names
};
using Parts = std::vector<Part>;

// The end of the bracketed text that starts at i (s[i] is `open`): the position after its `close`, nesting
// counted; the end of the text when it never closes.
std::size_t closing(std::string_view s, std::size_t i, char open, char close) {
  int depth = 0;
  for (std::size_t j = i; j < s.size(); ++j) {
    if (s[j] == open) ++depth;
    if (s[j] == close && --depth == 0) return j + 1;
  }
  return s.size();
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  // The parts up to the first character of `stop` outside brackets, or the end.
  Parts read(std::string_view stop = {}) {
    Parts out;
    // Whether the loop segments read next are sides of a piece the sheet builder draws itself (a flange's leg or
    // bend, a contour's strip): always the same four sides in the same order, so their place is what they are.
    bool drawn_piece = false;
    while (i_ < s_.size() && stop.find(s_[i_]) == std::string_view::npos) {
      const char c = s_[i_];
      if (c == '<') {
        ++i_;
        Part set;
        set.kind = Part::Kind::set;
        while (true) {
          set.members.push_back(read("|>"));
          if (i_ >= s_.size()) break;
          if (s_[i_++] == '>') break;
        }
        out.push_back(std::move(set));
      } else if (c == '(') {
        read_parenthesis(out);
      } else if (c == '[') {
        const std::size_t end = closing(s_, i_, '[', ']');
        label(out, "piece", s_.substr(i_, end - i_), false, "[]");
        i_ = end;
      } else if (c == '@') {
        read_path_piece(out);
      } else if (c == '~' && digits_at(s_, i_ + 1) > 0) {
        label(out, "twin", s_.substr(i_ + 1, digits_at(s_, i_ + 1)), true, "~");
        i_ += 1 + digits_at(s_, i_ + 1);
      } else if (c == '*' || c == '#') {
        read_copy_mark(out);
      } else if (c == '\'') {
        const std::size_t close = s_.find('\'', i_ + 1);
        const std::size_t end = close == std::string_view::npos ? s_.size() : close + 1;
        const std::string_view name = s_.substr(i_, end - i_);
        label(out, "file", name, false, std::string(name));
        i_ = end;
      } else if (c == ':' || c == '/') {
        text(out, c);
        ++i_;
        read_role(out, c == '/', drawn_piece);
      } else {
        text(out, c);
        ++i_;
      }
    }
    return out;
  }

 private:
  static void text(Parts& out, std::string_view t) {
    if (out.empty() || out.back().kind != Part::Kind::text) out.push_back(Part{});
    out.back().text.append(t);
  }
  static void text(Parts& out, char c) { text(out, std::string_view(&c, 1)); }

  static Part& label(Parts& out, std::string_view role, std::string_view t, bool ordinal, std::string family,
                     std::optional<std::string> older = std::nullopt) {
    Part p;
    p.kind = Part::Kind::label;
    p.role = std::string(role);
    p.text = std::string(t);
    p.ordinal = ordinal;
    p.family = std::move(family);
    p.older = std::move(older);
    out.push_back(std::move(p));
    return out.back();
  }

  // A hole part's centre, by its place ("(2)") or its id ("(id=k2)"); anything else in parentheses (the element
  // a face was made from, a sheet piece's edge) is read as names.
  void read_parenthesis(Parts& out) {
    const std::size_t d = digits_at(s_, i_ + 1);
    if (d > 0 && i_ + 1 + d < s_.size() && s_[i_ + 1 + d] == ')') {
      label(out, "centre", s_.substr(i_ + 1, d), true, "()");
      i_ += d + 2;
      return;
    }
    if (s_.substr(i_ + 1, 3) == "id=") {
      const std::size_t close = s_.find(')', i_);
      if (close != std::string_view::npos) {
        label(out, "centre", s_.substr(i_ + 1, close - i_ - 1), false, "()");
        i_ = close + 1;
        return;
      }
    }
    text(out, '(');
    ++i_;
    for (Part& p : read(")")) {
      if (p.kind == Part::Kind::text)
        text(out, p.text);
      else
        out.push_back(std::move(p));
    }
    if (i_ < s_.size()) {
      text(out, ')');
      ++i_;
    }
  }

  // A piece along a path (by its place, "@2", by its curve, "@cup"), or an older file's piece of a curve by its place
  // ("ctop@1"). The helix's last piece, "@end", is a role of its own.
  void read_path_piece(Parts& out) {
    const std::size_t d = digits_at(s_, i_ + 1);
    if (d > 0) {
      label(out, "piece", s_.substr(i_, d + 1), true, "@");
      i_ += d + 1;
      return;
    }
    if (s_.substr(i_ + 1, 1) == "c") {
      std::size_t j = i_ + 1;
      while (j < s_.size() && copy_label_char(s_[j])) ++j;
      label(out, "piece", s_.substr(i_, j - i_), false, "@");
      i_ = j;
      return;
    }
    text(out, '@');
    ++i_;
  }

  // A copy's mark: "*<feature>#<label>", or a mirror's "*<feature>" (its one copy needs no label).
  void read_copy_mark(Parts& out) {
    if (s_[i_] == '*') {
      std::size_t j = i_ + 1;
      while (j < s_.size() && std::string_view("#*|<>(),[]{}:/").find(s_[j]) == std::string_view::npos) ++j;
      text(out, s_.substr(i_, j - i_));
      i_ = j;
      if (i_ >= s_.size() || s_[i_] != '#') {
        label(out, "copy", "", false, "#", copy_label(1));
        return;
      }
    }
    std::size_t j = i_ + 1;
    while (j < s_.size() && copy_label_char(s_[j])) ++j;
    const std::string_view t = s_.substr(i_ + 1, j - i_ - 1);
    i_ = j;
    const bool place = !t.empty() && digits_at(t, 0) == t.size();
    std::optional<std::string> older;
    // A grid's copy in its first row was labelled by its column alone; every other row already by both.
    if (const std::size_t dot = t.find('.'); dot != std::string_view::npos && dot > 0 && digits_at(t, 0) == dot &&
                                             digits_at(t, dot + 1) == t.size() - dot - 1 && dot + 1 < t.size())
      older = t.substr(dot + 1) == "0" ? std::string(t.substr(0, dot)) : std::string(t);
    label(out, "copy", t, place, "#", std::move(older));
  }

  // A role that may follow ':' or '/': a region, a loop's segment, a numbered role, a sheet piece, a face brought
  // in without a name.
  void read_role(Parts& out, bool after_slash, bool& drawn_piece) {
    if (after_slash) {
      const std::size_t d = s_.substr(i_, 1) == "f" ? digits_at(s_, i_ + 1) : 0;
      if (d > 0 && token_ends(s_, i_ + 1 + d)) {
        // A sheet loft's faces by their place in it: its builder makes them from the same rails in the same order
        // (the loft's face, its offset, then a wall on each of its edges), so the place is what the face is.
        const bool lofted = std::any_of(out.begin(), out.end(), [](const Part& p) {
          return p.kind == Part::Kind::label && p.role == "loft" && !p.ordinal;
        });
        label(out, "file", s_.substr(i_, d + 1), !lofted, "f");
        i_ += d + 1;
      }
      return;
    }
    if (read_region(out, drawn_piece)) return;
    if (read_curve(out)) return;
    for (std::string_view role : kNumberedRoles) {
      if (s_.substr(i_, role.size()) != role) continue;
      const std::size_t d = digits_at(s_, i_ + role.size());
      if (d == 0 || !token_ends(s_, i_ + role.size() + d)) continue;
      text(out, role);
      // A rib's piece by its place, "s2", is the piece "s@c<id>" names by its curve.
      label(out, role == "s" ? "piece" : role, s_.substr(i_ + role.size(), d), true, "");
      i_ += role.size() + d;
      return;
    }
    for (std::string_view role : kSheetRoles) {
      if (s_.substr(i_, role.size()) != role) continue;
      const std::size_t at = i_ + role.size();
      const std::size_t d = digits_at(s_, at);
      if (d > 0 && token_ends(s_, at + d)) {  // an older file's piece by its place
        text(out, role);
        label(out, role, s_.substr(at, d), true, "");
        i_ = at + d;
        drawn_piece = false;
        return;
      }
      // A feature's piece by what it stands on ("leg(<edge>)"), or its only one ("leg"): a contour's strip was
      // its first piece, a face.
      const bool qualified = at < s_.size() && s_[at] == '(';
      if (!qualified && !token_ends(s_, at)) continue;
      const std::size_t end = qualified ? closing(s_, at, '(', ')') : at;
      const std::string_view word = role == "strip" ? "face" : role;
      const std::size_t from = role == "strip" ? i_ : at;
      // A region by its place stays a place: "face(r1)".
      const bool by_place = qualified && s_.substr(at + 1, 1) == "r" && digits_at(s_, at + 2) + 3 == end - at;
      text(out, word);
      label(out, word, s_.substr(from, end - from), by_place, "",
            qualified ? std::nullopt : std::optional<std::string>("0"));
      i_ = end;
      drawn_piece = role != "face" && role != "loft";
      return;
    }
  }

  // The sketch curve a side was swept from, by its id: "c<id>" after ":side:". Identity: the curve's id, which a
  // curve drawn anew in the same place does not keep.
  bool read_curve(Parts& out) {
    if (out.empty() || out.back().kind != Part::Kind::text || !out.back().text.ends_with("side:")) return false;
    if (s_.substr(i_, 1) != "c" || i_ + 1 >= s_.size() || !copy_label_char(s_[i_ + 1])) return false;
    std::size_t j = i_ + 1;
    while (j < s_.size() && copy_label_char(s_[j])) ++j;
    const std::string_view id = s_.substr(i_, j - i_);
    label(out, "curve", id, false, std::string(id));
    i_ = j;
    return true;
  }

  // A region (by its place, "r2", or by its outline's curves, "r{ca,cb}") and a segment of one of its loops that
  // lies on no curve ("r0l1s3", "r{ca,cb}l1s3", "l0s3").
  bool read_region(Parts& out, bool drawn_piece) {
    std::size_t j = i_;
    bool by_curves = false;
    if (s_.substr(j, 2) == "r{") {
      j = closing(s_, j + 1, '{', '}');
      by_curves = true;
    } else if (s_.substr(j, 1) == "r" && digits_at(s_, j + 1) > 0) {
      j += 1 + digits_at(s_, j + 1);
    }
    std::size_t end = j;  // after the loop segment, if one follows
    std::size_t loop = std::string_view::npos;
    if (s_.substr(j, 1) == "l" && digits_at(s_, j + 1) > 0) {
      const std::size_t k = j + 1 + digits_at(s_, j + 1);
      if (s_.substr(k, 1) == "s" && digits_at(s_, k + 1) > 0 && token_ends(s_, k + 1 + digits_at(s_, k + 1))) {
        loop = j;
        end = k + 1 + digits_at(s_, k + 1);
      }
    }
    if (j == i_ && loop == std::string_view::npos) return false;
    if (loop == std::string_view::npos && !by_curves && !token_ends(s_, j)) return false;
    if (by_curves) {
      label(out, "region", s_.substr(i_, j - i_), false, "r{}");
    } else if (j > i_ && loop == std::string_view::npos) {
      label(out, "region", s_.substr(i_, j - i_), true, "r");
    }
    if (loop != std::string_view::npos) {
      // The outline of a piece the builder draws itself keeps its four sides in their order: each is what it is.
      const bool fixed = drawn_piece && j == i_ && s_.substr(loop, 3) == "l0s";
      const std::size_t from = by_curves ? loop : i_;
      label(out, "loop segment", s_.substr(from, end - from), !fixed, "rls",
            fixed ? std::optional(std::string(s_.substr(from, end - from))) : std::nullopt);
    }
    i_ = end;
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

bool any_ordinal(const Parts& parts) {
  for (const Part& p : parts) {
    if (p.kind == Part::Kind::label && p.ordinal) return true;
    for (const Parts& m : p.members)
      if (any_ordinal(m)) return true;
  }
  return false;
}

void family_of(const Parts& parts, std::string& out) {
  for (const Part& p : parts) {
    switch (p.kind) {
      case Part::Kind::text:
        out += p.text;
        break;
      case Part::Kind::label:
        out += p.family;
        break;
      case Part::Kind::set:
        out += '<';
        for (std::size_t i = 0; i < p.members.size(); ++i) {
          if (i > 0) out += '|';
          family_of(p.members[i], out);
        }
        out += '>';
        break;
    }
  }
}

// How two names are compared: with the curves and regions they name taken for any others (a curve drawn anew in its
// place, with a new id; where `gone` is given, only the curves it holds), or as they are.
struct Comparison {
  bool any_curve = false;
  const std::set<std::string>* gone = nullptr;
};

// The feature a text that ends a name's piece before a label belongs to: what follows the last '(', '<', '|' or '/'
// up to its first ':' ("e2" of "h1/round(e2:side:").
std::string_view feature_before(std::string_view text) {
  const std::size_t from = text.find_last_of("(<|/");
  text = from == std::string_view::npos ? text : text.substr(from + 1);
  return text.substr(0, text.find(':'));
}

// The sides on sketch curves a label at parts[i] stands for, each as "<feature>:side:c<id>": a side's curve, or the
// curves of a region's outline ("e1:end:r{ca,cb}" stands on e1's sides ca and cb). None for any other label.
std::vector<std::string> sides_of_label(const Parts& parts, std::size_t i) {
  const Part& p = parts[i];
  if (p.kind != Part::Kind::label || i == 0 || parts[i - 1].kind != Part::Kind::text) return {};
  const std::string feature(feature_before(parts[i - 1].text));
  if (p.role == "curve") return {feature + ":side:" + p.text};
  if (p.role != "region" || !p.text.starts_with("r{")) return {};
  std::vector<std::string> out;
  const std::string_view inside = std::string_view(p.text).substr(2, p.text.size() - 3);
  for (std::size_t at = 0; at <= inside.size();) {
    std::size_t end = at;
    int depth = 0;
    while (end < inside.size() && (depth > 0 || inside[end] != ',')) {
      depth += inside[end] == '[' ? 1 : inside[end] == ']' ? -1 : 0;
      ++end;
    }
    const std::string_view member = inside.substr(at, end - at);
    if (!member.empty()) out.push_back(feature + ":side:" + std::string(member.substr(0, member.find('['))));
    at = end + 1;
  }
  return out;
}

void collect_sides(const Parts& parts, std::set<std::string>& out) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (std::string& side : sides_of_label(parts, i)) out.insert(std::move(side));
    for (const Parts& m : parts[i].members) collect_sides(m, out);
  }
}

// Whether the curve or region label at parts[i] may stand for another: any, or one of the curves drawn anew.
bool redrawn_label(const Parts& parts, std::size_t i, Comparison how) {
  const Part& p = parts[i];
  if (!how.any_curve || p.kind != Part::Kind::label || (p.role != "curve" && p.role != "region")) return false;
  if (how.gone == nullptr) return true;
  for (const std::string& side : sides_of_label(parts, i))
    if (how.gone->contains(side)) return true;
  return false;
}

bool same_parts(const Parts& stored, const Parts& here, Comparison how);

// The parts with the last text's ending `from` made `to`; none when it does not end so.
std::optional<Parts> ending_made(const Parts& parts, std::string_view from, std::string_view to) {
  if (parts.empty() || parts.back().kind != Part::Kind::text || !parts.back().text.ends_with(from)) return std::nullopt;
  Parts out = parts;
  out.back().text.replace(out.back().text.size() - from.size(), from.size(), to);
  return out;
}

// The parts as an older build wrote an engraving's faces: its floor as its end ("em:floor" as "em:end"), its pocket's
// walls as plain sides ("em:side:ca@pocket" as "em:side:ca"); none for any other face.
std::optional<Parts> older_engraving(const Parts& here) {
  if (auto floor = ending_made(here, ":floor", ":end")) return floor;
  if (here.size() >= 2 && here.back().kind == Part::Kind::label && here.back().role == "region")
    if (auto head = ending_made(Parts(here.begin(), here.end() - 1), ":floor:", ":end:")) {
      head->push_back(here.back());
      return head;
    }
  if (auto wall = ending_made(here, kPocketWall, "")) {
    if (wall->back().text.empty()) wall->pop_back();
    return wall;
  }
  return std::nullopt;
}

// Whether a face is the one an older name gave under another role, alike for each of several: the cap an older name
// gave every region of its feature alike ("e2:end" for "e2:end:r{qa,qb,qc,qd}"), an engraving's floor and walls an
// older name gave as a raised emboss's (older_engraving). The pick's point, where that face lies, says which it was.
bool older_cap(const Parts& stored, const Parts& here, Comparison how) {
  if (const auto older = older_engraving(here); older && same_parts(stored, *older, how)) return true;
  if (here.size() < 2 || here.size() != stored.size() + 1) return false;
  const Part& region = here.back();
  const Part& cap = here[here.size() - 2];
  if (region.kind != Part::Kind::label || region.role != "region" || cap.kind != Part::Kind::text) return false;
  if (cap.text.empty() || cap.text.back() != ':') return false;
  const std::string_view role = std::string_view(cap.text).substr(0, cap.text.size() - 1);
  if (!role.ends_with(":end") && !role.ends_with(":start") && role != "end" && role != "start") return false;
  Parts older(here.begin(), here.end() - 1);
  older.back().text.pop_back();
  return same_parts(stored, older, how);
}

// Whether every member of one set can be paired with its own member of the other.
bool same_members(const std::vector<Parts>& stored, std::vector<const Parts*>& left, std::size_t at, Comparison how) {
  if (at == stored.size()) return true;
  for (std::size_t k = 0; k < left.size(); ++k) {
    if (left[k] == nullptr) continue;
    if (!same_parts(stored[at], *left[k], how) && !older_cap(stored[at], *left[k], how)) continue;
    const Parts* taken = left[k];
    left[k] = nullptr;
    if (same_members(stored, left, at + 1, how)) return true;
    left[k] = taken;
  }
  return false;
}

bool same_part(const Part& stored, const Part& here, Comparison how) {
  if (stored.kind != here.kind) return false;
  switch (stored.kind) {
    case Part::Kind::text:
      return stored.text == here.text;
    case Part::Kind::set: {
      if (stored.members.size() != here.members.size()) return false;
      std::vector<const Parts*> left;
      for (const Parts& m : here.members) left.push_back(&m);
      return same_members(stored.members, left, 0, how);
    }
    case Part::Kind::label:
      if (stored.role != here.role) return false;
      if (!stored.ordinal) return !here.ordinal && stored.text == here.text;
      // A place in a list says nothing of which member it was, but a label that still reads as the names before
      // it wrote it must read as that place.
      if (here.ordinal || !here.older) return true;
      return *here.older == stored.text;
  }
  return false;
}

bool same_parts(const Parts& stored, const Parts& here, Comparison how) {
  if (stored.size() != here.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (redrawn_label(stored, i, how) && here[i].kind == Part::Kind::label && here[i].role == stored[i].role) continue;
    if (!same_part(stored[i], here[i], how)) return false;
  }
  return true;
}

// The parts without the labels `drop` says to leave out, the texts around them joined.
template <class Drop>
Parts without(const Parts& parts, const Drop& drop) {
  Parts out;
  for (const Part& p : parts) {
    if (p.kind == Part::Kind::label && drop(p)) continue;
    if (p.kind == Part::Kind::text && !out.empty() && out.back().kind == Part::Kind::text) {
      out.back().text += p.text;
      continue;
    }
    out.push_back(p);
    for (Parts& m : out.back().members) m = without(m, drop);
  }
  return out;
}

// The parts without the pieces of curves and paths (their labels, and which piece there is at all).
Parts without_pieces(const Parts& parts) {
  return without(parts, [](const Part& p) { return p.role == "piece"; });
}

// A pipe's wall or bore by its place in the section's wire ("wall0"): an older form of its name, made before the
// section was named as one edge ("wall").
bool older_pipe_section(const Part& p) { return p.ordinal && (p.role == "wall" || p.role == "bore"); }

bool any_older_form(const Parts& parts) {
  for (const Part& p : parts) {
    if (p.kind == Part::Kind::label && older_pipe_section(p)) return true;
    for (const Parts& m : p.members)
      if (any_older_form(m)) return true;
  }
  return false;
}

}  // namespace

NameReading read_name(std::string_view name) {
  const Parts parts = Reader(name).read();
  NameReading out;
  out.kind = any_ordinal(parts) ? NameKind::ordinal : NameKind::identity;
  out.older_form = any_older_form(parts);
  out.family.reserve(name.size());
  family_of(parts, out.family);
  return out;
}

std::set<std::string> curve_sides(std::string_view name) {
  std::set<std::string> out;
  collect_sides(Reader(name).read(), out);
  return out;
}

bool whole_name_matches(std::string_view stored, std::string_view here, Confirm how,
                        const std::set<std::string>* gone) {
  if (stored == here) return true;
  const Parts a = Reader(stored).read(), b = Reader(here).read();
  switch (how) {
    case Confirm::places:
      return same_parts(a, b, {}) || older_cap(a, b, {});
    case Confirm::reshaped:
    case Confirm::redrawn: {
      const Comparison compare{how == Confirm::redrawn, gone};
      const Parts x = without_pieces(a), y = without_pieces(b);
      return same_parts(x, y, compare) || older_cap(x, y, compare);
    }
    case Confirm::older_form: {
      const auto older = [](const Part& p) { return p.role == "piece" || older_pipe_section(p); };
      return same_parts(without(a, older), without(b, older), {});
    }
  }
  return false;
}

}  // namespace korvel::name_of
