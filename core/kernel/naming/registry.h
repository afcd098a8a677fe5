// The process-wide shape registry: handles 1, 2, 3, ... to shapes, never reused, one mutex.
#pragma once

#include <TopoDS_Shape.hxx>

#include <cstddef>

#include "kernel/mesh/known_mesh.h"
#include "kernel/naming/naming.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {

// Copies the stored shape into out; an unknown id writes "invalid shape handle" and gives false.
bool registry_get(int id, TopoDS_Shape& out);

// Stores a shape, with the names of its faces, under the next id; a null shape writes "operation produced an
// empty shape" and gives 0.
int registry_put(const TopoDS_Shape& shape, Names names = nullptr);

// The same, with the display mesh and measures the shape is known to have.
int registry_put(const TopoDS_Shape& shape, Names names, KnownMeshPtr known);

// The known mesh stored with the shape of that id; null when it has none or the id is unknown.
KnownMeshPtr registry_known(int id);

// Gives the shape of that id this known mesh in place of any it had; an unknown id is ignored.
void registry_set_known(int id, KnownMeshPtr known);

// Gives the shape of that id these names in place of any it had; an unknown id is ignored.
void registry_set_names(int id, Names names);

// The names stored with the shape of that id; null when it has none or the id is unknown.
Names registry_names(int id);

// The shape of that id with its names, or false with the text set.
bool registry_get_named(int id, NamedInput& out);

// Erases one entry; unknown ids are ignored and leave the error text alone.
void registry_erase(int id);

std::size_t registry_size();

// Builds an OpenCASCADE operation under the thread's progress range and stores its shape; a build that is
// not done (a break included) writes failure and gives 0.
template <class Op>
int build_and_put(Op& op, const char* failure) {
  op.Build(thread_progress());
  if (!op.IsDone()) {
    set_last_error(failure);
    return 0;
  }
  return registry_put(op.Shape());
}

// build_and_put that names the result's faces after the input's through the operation's history; with
// `from_edges`, faces made from an edge or a vertex are named after it.
template <class Op>
int build_and_put(Op& op, const char* failure, const NamedInput& input, bool from_edges) {
  op.Build(thread_progress());
  if (!op.IsDone()) {
    set_last_error(failure);
    return 0;
  }
  BuilderHistory history(op);
  return registry_put(op.Shape(), carry_names({input}, history, op.Shape(), from_edges));
}

}  // namespace korvel::kernel
