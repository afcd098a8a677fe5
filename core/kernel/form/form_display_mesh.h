// The display mesh of a form body cut from its bicubic spans at the deflection asked for, the faces meeting without
// gaps along the border spans they share.
#pragma once

#include <memory>
#include <vector>

#include "kernel/form/form_grid.h"
#include "kernel/form/form_shell.h"
#include "kernel/mesh/known_mesh.h"

namespace korvel::kernel {

// The mesh of the grids at any deflection, each kept for a rebuild that asks for it again (the last two); the
// grids point into `store`, which it keeps. Made on the kernel's worker threads unless `threads` asks for one,
// the same to the bit either way.
std::shared_ptr<const DeflectedMesh> form_display_mesh(std::unique_ptr<const form_grid::GridStore> store,
                                                       std::vector<form_grid::Grid> grids,
                                                       std::vector<form_grid::Edge> edges, FormThreads threads);

}  // namespace korvel::kernel
