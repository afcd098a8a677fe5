// Sewing loose faces into pieces: closed shells made solids, the rest kept as they are, and the pieces registered.
#include "kernel/stitch/sewing.h"

#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include <utility>

#include "kernel/naming/registry.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/progress.h"
#include "kernel/runtime/time_limit.h"

namespace korvel::kernel {

// Performs the sewing, then lets register_pieces sort the result into pieces. After an overrun it
// returns 0 before the sewn shape is read, and sets no error text here.
int sew_and_register(BRepBuilderAPI_Sewing& sewing, const SolidOfShell& solid_of) {
  sewing.Perform(thread_progress());
  if (operation_overran()) return 0;
  return register_pieces(sewing.SewedShape(), solid_of);
}

int register_pieces(const TopoDS_Shape& sewn, const SolidOfShell& solid_of, Names names) {
  if (sewn.IsNull()) {
    set_last_error("stitch failed");
    return 0;
  }
  TopoDS_Builder builder;
  TopoDS_Compound pieces;
  builder.MakeCompound(pieces);
  int n = 0;
  // Counts the pieces across both loops: two shells and one loose face make 3.
  for (TopExp_Explorer ex(sewn, TopAbs_SHELL); ex.More(); ex.Next(), ++n) {
    const TopoDS_Shell& shell = TopoDS::Shell(ex.Current());
    TopoDS_Shape solid;
    // An open shell, or one for which solid_of gives a null shape, goes in as the shell itself.
    if (BRep_Tool::IsClosed(shell)) solid = solid_of(shell);
    builder.Add(pieces, solid.IsNull() ? TopoDS_Shape(shell) : solid);
  }
  // Skips faces inside a shell, which would otherwise be added twice.
  for (TopExp_Explorer ex(sewn, TopAbs_FACE, TopAbs_SHELL); ex.More(); ex.Next(), ++n) {
    builder.Add(pieces, ex.Current());
  }
  // A single piece is registered without the compound around it.
  if (n == 1) return registry_put(TopoDS_Iterator(pieces).Value(), std::move(names));
  return registry_put(pieces, std::move(names));
}

}  // namespace korvel::kernel
