// Flat entries that grow or hollow bodies by offsetting their faces: shell, offset and thicken.
#pragma once

extern "C" {

// Hollows the body to a wall of thickness (positive: inside its surface), opened at the faces that the
// nrefs points (3 doubles each) pick; no point gives a closed hollow body.
int occt_shell(int shape, int nrefs, const double* refs, double thickness);
// Moves every face by distance, positive outwards.
int occt_offset(int shape, double distance);
// A surface body grown into a solid of the signed thickness.
int occt_thicken_surface(int shape, double thickness);
// The one face at ref grown into a solid along its normal; fix_orientation turns an inside-out result round.
int occt_thicken(int shape, const double ref[3], double distance, int fix_orientation);

}  // extern "C"
