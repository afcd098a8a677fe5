// Flat entry of the modelled screw thread, cut into a shaft or into the wall of a hole.
#pragma once

#include <cstdint>

extern "C" {

// Cuts a right-hand thread of the given pitch into the body: a triangular groove swept along a helix
// about the axis through origin, over length from origin along axis. radius is the threaded surface's
// (a shaft's major radius when external is non-zero, else the hole's radius). A new handle of the
// threaded body, or 0 with the text set; the body is left as it was.
int occt_thread(int body, const double origin[3], const double axis[3], double radius, double pitch, double length,
                std::uint8_t external);

}  // extern "C"
