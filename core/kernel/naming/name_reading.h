// What a stored element name tells (see names.h for the grammar): whether every label in it is an identity or some is
// a place in a list, its family, and whether the element under a pick can be the one it named.
#pragma once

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
};
NameReading read_name(std::string_view name);

// How much of a stored name the element under a pick's point must share to be taken for it.
enum class Confirm {
  // An ordinal name: every part but its places in lists.
  places,
  // An identity nothing carries any more (an element an older version named otherwise, or one an edit reshaped):
  // also which piece of a curve or a path it is, and where that piece lies on it, since another curve added,
  // moved or taken away on the same curve reshapes its pieces; never another curve, side, copy or feature.
  reshaped,
};
// Whether the element named `here` can be the one the stored name named, as far as the name tells: every part of
// `here` is the stored one's (feature ids, roles, sides, curves, regions, copies), except where the stored name
// holds a place in a list, whose member only the pick's point can confirm; and even there a label that still
// reads as an older name's place (a grid's first-row copy, a mirror's copy, a sheet feature's one piece) must read
// as that place. The faces an edge or a vertex lies between are compared as sets.
bool whole_name_matches(std::string_view stored, std::string_view here, Confirm how = Confirm::places);

}  // namespace korvel::name_of
