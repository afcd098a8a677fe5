// Flat entry of the rib: a thin wall grown from an open sketch line until it meets the part.
#pragma once

extern "C" {

// The body fused with a slab of the thickness, centred on the sketch plane (9 numbers: origin,
// x direction, normal; only the normal is read), that fills the space between the line (a wire)
// and the body on the side where the body closes that space off. Arcs of the line count as their chords.
int occt_rib(int body, int line, const double plane[9], double thickness);

}  // extern "C"
