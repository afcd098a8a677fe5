// Flat entries of the dress-ups on picked edges and faces: fillet, chamfer, draft and face deletion.
#pragma once

extern "C" {

// refs: nrefs points (3 doubles each) on the picked edges or faces. Each returns a new handle, or 0
// with the text set; the input body is left as it was.
int occt_fillet(int shape, int nrefs, const double* refs, double radius);
int occt_chamfer(int shape, int nrefs, const double* refs, double distance);
// A fillet or chamfer asked again on the same body (its shapes shared), edges, size and naming settings is the
// one built before, while it is kept. This forgets every kept one but those built on one of the `count` bodies;
// a handle no longer held is passed over.
void occt_keep_blends_on(int count, const int* bodies);
// How many fillets and chamfers are kept; `taken`, when not null, gets how many times a kept one was given in
// place of a new build since the process started. -1 on failure.
int occt_blends_kept(long long* taken);
// angle in radians; the faces tilt about the neutral plane (fixed_origin, fixed_normal) away from pull.
int occt_draft(int shape, int nrefs, const double* refs, const double pull[3], double angle,
               const double fixed_origin[3], const double fixed_normal[3]);
int occt_delete_faces(int shape, int nrefs, const double* refs);

}  // extern "C"
