// What a stored element name tells (see names.h for the grammar): whether every label in it is an identity or some is
// a place in a list, its family, and whether the element under a pick can be the one it named.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace korvel::name_of {

enum class NameKind {
  identity,  // every label in it is made of what the document keeps: the pick may follow it anywhere
  ordinal,   // some label is a place in a list (or a form no longer made): it only confirms the element at a point
};
struct NameReading {
  NameKind kind = NameKind::identity;
  // The name with every label taken out: two elements of one family (pieces of one curve, copies of one pattern,
  // walls of one hole, patches of one form) read the same.
  std::string family;
  // It holds a form no longer made, written by a place in a list where names now say what the element is (a pipe's
  // wall by its place in the section's wire, "wall0@1"): what else it says may still find its element.
  bool older_form = false;
};
NameReading read_name(std::string_view name);

// How much of a stored name the element under a pick's point must share to be taken for it.
enum class Confirm {
  // An ordinal name: every part but its places in lists.
  places,
  // An identity nothing carries any more (an element an older version named otherwise, or one an edit reshaped):
  // also which piece of a curve or a path it is, and where that piece lies on it, since another curve added,
  // moved or taken away on the same curve reshapes its pieces, and which of the pieces of one face or edge it is
  // ("[...]"); never another curve, side, copy or feature.
  reshaped,
  // A curve drawn anew in its place, with a new id: as reshaped, and the curves and regions it names may be others;
  // never another feature or role.
  redrawn,
  // An older form of a name (NameReading::older_form): every part but those the older form wrote by place, and the
  // pieces of paths.
  older_form,
};
// Whether the element named `here` can be the one the stored name named, as far as the name tells: every part of
// `here` is the stored one's (feature ids, roles, sides, curves, regions, copies), except where the stored name
// holds a place in a list, whose member only the pick's point can confirm; and even there a label that still
// reads as an older name's place (a grid's first-row copy, a mirror's copy, a sheet feature's one piece) must read
// as that place. The faces an edge or a vertex lies between are compared as sets. A face an older name gave under
// another role, alike for several (the cap of every region of a feature, "e1:end" for "e1:end:r{ca,cb}"; an
// engraving's floor, "em:end" for "em:floor"), is taken: the pick's point says which it was.
// With `gone` (Confirm::redrawn only), only the curves it holds may be others: the sides, as curve_sides names them,
// that the body no longer has, whose curves were drawn anew; a curve still there is the curve it names.
bool whole_name_matches(std::string_view stored, std::string_view here, Confirm how = Confirm::places,
                        const std::set<std::string>* gone = nullptr);

// The sides on sketch curves a name's faces stand on, each as "<feature>:side:c<id>": the faces swept from a curve,
// and the caps of a region whose outline names its curves ("e1:end:r{ca,cb}" stands on e1's sides ca and cb).
std::set<std::string> curve_sides(std::string_view name);

}  // namespace korvel::name_of
