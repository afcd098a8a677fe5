// The process-wide shape registry: handles 1, 2, 3, ... to shapes, never reused, one mutex.
#pragma once

#include <TopoDS_Shape.hxx>

#include <cstddef>

namespace korvel::kernel {

// Copies the stored shape into out; an unknown id writes "invalid shape handle" and gives false.
bool registry_get(int id, TopoDS_Shape& out);

// Stores a shape under the next id; a null shape writes "operation produced an empty shape" and gives 0.
int registry_put(const TopoDS_Shape& shape);

// Erases one entry; unknown ids are ignored and leave the error text alone.
void registry_erase(int id);

std::size_t registry_size();

}  // namespace korvel::kernel
