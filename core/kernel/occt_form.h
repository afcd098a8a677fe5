// The flat entry that turns freeform patch grids into a sewn body.
#pragma once

#include <cstdint>

extern "C" {

// One bicubic B-spline face per grid, smoothed across its inner span borders within the tolerance
// and sewn: a solid when the faces close, else the sewn shell or a compound of the pieces. dims holds
// u, v (spans, at least 1) per grid; poles the (3u + 1)(3v + 1) poles of each grid (x, y, z, u index
// outer), grid after grid; flags 2u + 2v sharp flags per grid (the spans of u = 0, u = u, v = 0,
// v = v), grid after grid. Every surface made is entered in the form-surface table. Each face is named after
// the running feature and origins[g], the cage patch its grid g was started from (g itself when origins is NULL).
int occt_form(int npatches, const int* dims, const double* poles, const std::uint8_t* flags, const int* origins,
              double tolerance);

}  // extern "C"
