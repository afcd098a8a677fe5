// Flat entries that move a profile along a path: sweeps of faces and wires, round pipes and coils.
#pragma once

#include <cstdint>

extern "C" {

// Sweeps a face (its outer boundary, each hole cut out again) or a wire along a path wire, the
// profile turned square to the path where it starts; a solid when the sweep closes, else a shell.
int occt_sweep(int profile, int path);

// Sweeps a profile wire along a path wire into an open surface; no solid is made.
int occt_sweep_surface(int profile, int path);

// A round tube of outer_radius along a path wire, bored to inner_radius (0: a solid rod). The
// path's sharp corners are rounded when round_corners is non-zero, else mitred.
int occt_pipe(int path, double outer_radius, double inner_radius, std::uint8_t round_corners);

// Sweeps a profile face along the helix through its centre about the axis through origin, rising
// pitch per turn for `turns` turns, counter-clockwise seen from the axis's tip when ccw is non-zero.
int occt_coil(int profile, const double origin[3], const double axis[3], double pitch, double turns, std::uint8_t ccw);

}  // extern "C"
