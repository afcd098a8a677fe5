// Copies of the parts of a rebuild state that hold shapes.
#include "rebuild/state_copy.h"

#include <utility>

namespace korvel {

// Takes a snapshot of a rebuild state and puts it back. StateBefore::take copies each shape handle
// through copy_of, directly for bodies and tools and by way of copy_sheet for the sheet-metal
// pieces, then assigns the handle-free members. The first failed copy ends the whole snapshot, and
// the source state is only read.
Result<ShapeHandle> copy_of(const ShapeHandle& h) {
  if (!h) return ShapeHandle();
  return h.copy();
}

// Built member by member, so a member added to SheetState must be added here too, or a restored
// state holds its default.
std::optional<SheetState> copy_sheet(const SheetState& from) {
  SheetState to;
  to.faces = from.faces;
  to.bends = from.bends;
  to.thickness = from.thickness;
  to.bend_radius = from.bend_radius;
  to.k_factor = from.k_factor;
  to.next_index = from.next_index;
  for (const BendPiece& p : from.bend_pieces) {
    auto c = copy_of(p.solid);
    if (!c) return std::nullopt;
    to.bend_pieces.push_back(BendPiece{p.index, std::move(*c)});
  }
  for (const LoftPiece& p : from.lofts) {
    auto c = copy_of(p.solid);
    if (!c) return std::nullopt;
    to.lofts.push_back(LoftPiece{p.index, std::move(*c), p.flat});
  }
  return to;
}

Result<StateBefore> StateBefore::take(const RebuildState& state) {
  StateBefore before;
  before.bodies_.reserve(state.bodies.size());
  for (const ShapeHandle& b : state.bodies) {
    auto c = copy_of(b);
    if (!c) return std::move(c).take_error();
    before.bodies_.push_back(std::move(*c));
  }
  for (const auto& [id, entry] : state.tools) {
    auto c = copy_of(entry.tool);
    if (!c) return std::move(c).take_error();
    before.tools_.emplace(id, ToolEntry{std::move(*c), entry.op, entry.body});
  }
  auto sheet = copy_sheet(state.sheet);
  if (!sheet) return fail("could not keep the sheet metal state");
  before.sheet_ = std::move(*sheet);
  before.sheet_body_ = state.sheet_body;
  // The entries point at curves and regions they do not own, so those must outlive the snapshot.
  before.sketches_ = state.sketches;
  before.sketches3d_ = state.sketches3d;
  before.moved_ = state.moved;
  before.reach_ = state.reach;
  return before;
}

// Moves the members out, so a snapshot serves once. The sheet body is an index into the bodies, so
// both go back together.
void StateBefore::restore(RebuildState& state) && {
  state.bodies = std::move(bodies_);
  state.tools = std::move(tools_);
  state.sheet = std::move(sheet_);
  state.sheet_body = sheet_body_;
  state.sketches = std::move(sketches_);
  state.sketches3d = std::move(sketches3d_);
  state.moved = std::move(moved_);
  state.reach = reach_;
}

}  // namespace korvel
