// The volume, area, centre and box of a form body, taken from its bicubic spans in place of integrating its faces.
#pragma once

#include <gp_XYZ.hxx>

#include <array>
#include <vector>

#include "kernel/form/form_grid.h"
#include "kernel/form/form_shell.h"

namespace korvel::kernel {

// Volume, area and centre: those of the cones from `apex` over the faces. The terms at the quadrature points are
// made on the kernel's worker threads a batch at a time, each row of a grid's spans by one thread, and added on
// the caller's in the order of the points, so the sums are the same to the bit whatever the threads.
std::array<double, 5> form_measures(const std::vector<form_grid::Grid>& grids, const gp_XYZ& apex, FormThreads threads);

// The box of the grids' spans: each side at most some 1e-8 of the body's size beyond the surface, never within it.
std::array<double, 6> form_box(const std::vector<form_grid::Grid>& grids);

}  // namespace korvel::kernel
