// The flat interface of the geometry kernel layer: handles, counts and flags as integers, numbers as
// doubles, arrays as pointer plus count, texts as NUL-terminated UTF-8. Lengths are in millimetres,
// angles in radians (the tapered prism's taper alone in degrees); the tolerances the entries work to
// are named in kernel/base/tolerances.h.
//
// Return codes, the same for every entry (this header and the occt_*.h beside it):
//   - an entry that makes a shape returns its new handle (1 or more), or 0;
//   - an entry that fills out-arrays, writes a file, finds something or answers a yes-no question
//     returns 1 when it did (or the answer is yes), or 0;
//   - an entry that returns a count or a measure returns it (0 or more), or -1;
//   - occt_release, occt_free and occt_registry_count cannot fail.
// Every entry starts by clearing the calling thread's error text (read with occt_last_error), so what
// is there afterwards belongs to that call: a failure (0 or -1 above) leaves its reason, a success
// leaves it empty. Some 0 and -1 answers are not failures but "no answer", and leave it empty too, so
// the caller words them: a search that finds nothing (the snap and nearest-face entries), a check that
// answers no (occt_check_valid), and a shape with nothing to measure (occt_bounding_box of a void
// shape, occt_distance it cannot compute). No exception ever leaves an entry.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Handles, error text and buffers.
int occt_copy_handle(int shape);
// A copy whose faces are named `prefix` and the name each had, or "f" and its place among the faces when it had
// none: a body brought in from elsewhere, named after the feature that brought it.
int occt_named_copy(int shape, const char* prefix);
void occt_release(int shape);
const char* occt_last_error(void);
void occt_free(void* buffer);
// Number of shapes the registry holds now; for leak checks in tests and diagnostics.
int occt_registry_count(void);

// Process set-up of a kernel process: OpenCASCADE's signal handling (floating-point signals off),
// where a fault outside OpenCASCADE's own recovery points ends the process at once.
void occt_install_signal_handling(void);

// Hands the memory that OpenCASCADE's and TBB's allocators keep for reuse back to the system; for a
// process that runs many large operations one after another.
void occt_release_free_memory(void);
// An allocation failed somewhere in this process (noted by the entries, or by their callers through
// occt_note_out_of_memory): its heap may be left fragmented or short, and the process is best replaced.
void occt_note_out_of_memory(void);
int occt_ran_out_of_memory(void);

// Time limits. Each entry may run `seconds` (0: no limit, the default); an algorithm that takes a
// progress range is broken off past it, and the entry fails with a text saying so.
void occt_set_time_limit(double seconds);
// The limit in force, in seconds (0: none).
double occt_time_limit(void);
// Names the calling thread's entries (by the call they serve) in the overdue list; 0 = none.
void occt_set_operation_tag(std::uint64_t tag);
// Names what the calling thread works on within its call (a feature's id; NULL or "" = nothing), so
// an overdue entry can be blamed on it.
void occt_set_operation_label(const char* label);
// Names the feature the calling thread builds for (NULL or "" = none): the faces its entries make are named
// after it, so picks can find them again after an earlier feature changed.
void occt_set_naming_feature(const char* id);
// Labels the copy of a pattern or mirror that the calling thread's moves make (NULL or "" = not a copy): its
// faces' names carry the label, so the copies are told apart. A copy keeps its label when the pattern gains or
// loses copies elsewhere (a rectangular pattern labels its copies by column and row).
void occt_set_naming_copy(const char* copy);
// Copies the feature named by occt_set_naming_feature into `out` (cut to `capacity` - 1 bytes, NUL-terminated)
// and returns its whole length.
int occt_naming_feature(char* out, int capacity);

// Names the part of the feature the calling thread's primitives make (e.g. "/wall(3)" for the drill of a hole's
// fourth centre; NULL or "" = none): their faces are named after the feature and this part.
void occt_set_naming_part(const char* part);
// With 1, the calling thread sweeps one of several regions of a feature at once: the caps of what it sweeps are
// named after the region the profile was made of ("e2:end:r{ca,cb,cc,cd}"), since the other regions' caps would
// carry the feature's caps' names too. 0 (the default) names them after the feature alone.
void occt_set_naming_regions_apart(int on);
// With 1, the calling thread sweeps the half of a two-sided feature that runs against its direction: its sides are
// named "<side>@back" and its caps the other way round (the far one is the feature's start), so the two halves'
// faces keep names of their own. 0 (the default) for any other sweep.
void occt_set_naming_back_half(int on);
// With 1, the calling thread builds a feature turned round (a loft whose sections are listed the other way than their
// sketches' ids run): its caps swap and its sides take the last profile's names, so they are named as the same solid
// built the other way round. 0 (the default) otherwise.
void occt_set_naming_turned(int on);
// With 1, the calling thread sweeps an engraving: the far cap, the pocket's floor, is named "<feature>:floor" and no
// raised emboss's top. 0 (the default) otherwise.
void occt_set_naming_engraved(int on);
// With 0, the shapes the calling thread's entries make carry no names: the flat pattern of a sheet, which no pick
// ever names, and benchmarks, which measure the cost of naming against the same work without it. 1 by default.
void occt_set_naming_enabled(int on);
// Copies the label of the thread serving the call `tag` into `out` (cut to `capacity` - 1 bytes and
// NUL-terminated) and returns its whole length; 0 when none is named.
int occt_operation_label(std::uint64_t tag, char* out, int capacity);
// One operation of the core made of its own work and several entries (a form built from its cage): the
// entries inside share the clock begun here, so the whole counts against the limit and the watchdog sees
// it. Every begin is paired with one end on the same thread.
void occt_operation_begin(void);
void occt_operation_end(void);
// 1 once the calling thread's running operation has run past the limit; its work should stop there.
int occt_operation_overran(void);
// Counts one overrun on the calling thread (see occt_overrun_count) without running an entry.
void occt_count_overrun(void);
// Writes up to `max` tags of the entries that have run longer than the limit plus `grace` seconds
// and returns how many there are.
int occt_overdue_operations(double grace, std::uint64_t* tags, int max);
// How many of the calling thread's entries have run past the time limit so far: a result made meanwhile
// depends on the clock, not only on its inputs.
std::uint64_t occt_overrun_count();

// For the supervisor's tests only: 1 faults on address 0, 2 aborts, 3 never returns, 4 works until
// the time limit breaks it off, 5 runs out of memory. Answers 0.
int occt_test_fault(int kind);

// Queries, placement and primitives.
int occt_bounding_box(int shape, double out[6]);
int occt_mass_properties(int shape, double out[5]);
// The same always integrated over the faces, never taken from what is known of how the shape was made: for
// comparing a body with one made from it, both measured alike.
int occt_face_mass_properties(int shape, double out[5]);
int occt_count_solids(int shape);
// The parts of a body: out[0] solids, out[1] their inner shells (voids), out[2] shells and faces outside any solid.
int occt_count_parts(int shape, int out[3]);
// 1 when OpenCASCADE's checker finds the shape's topology and geometry sound, else 0.
int occt_check_valid(int shape);
// 1 when OpenCASCADE's argument analyser finds faces or edges of the shape crossing one another, else 0.
// It costs about a boolean of the shape with itself.
int occt_self_intersects(int shape);
// The number of solids in the shape (as occt_count_solids counts them), with the signed volume of each of the
// first `capacity` in `out`, in explorer order: negative for a solid whose faces point inwards.
int occt_solid_volumes(int shape, int capacity, double* out);
// For each solid in explorer order, its signed volume and its area, two numbers a solid written while capacity
// lasts; returns the count of solids, -1 on failure.
int occt_solid_sizes(int shape, int capacity, double* out);
// For each solid in explorer order, three numbers while capacity lasts: a volume within the third number of the
// one occt_solid_sizes reports (infinite where only that one can tell), and its area as occt_solid_sizes reports it
// (where the third is finite). Faces met again are not integrated again until occt_forget_face_shares.
int occt_solid_estimates(int shape, int capacity, double* out);
void occt_forget_face_shares();
// Forgets the shares of every face but those of the `count` shapes; a handle no longer held is passed over.
void occt_keep_face_shares_of(int count, const int* shapes);
// Forgets the measures kept of the solids occt_solid_volumes and occt_solid_sizes measured: a rebuild measures its
// bodies more than once, and they last it. The answers stay the same.
void occt_forget_body_measures();
// How many face shares are kept: of the shape's faces, or in all for shape 0; -1 on failure.
int occt_face_shares_kept(int shape);
// 1 when every kept share has the bits its face's integral gives now, else 0; -1 on failure.
int occt_face_shares_kept_hold();
double occt_distance(int a, int b);
int occt_transform(int shape, const double m[12]);
int occt_make_compound(int count, const int* shapes);
int occt_make_cone(const double origin[3], const double dir[3], double r1, double r2, double height);
int occt_make_cylinder(const double origin[3], const double dir[3], double radius, double height);

// Booleans and plane cuts. op: 0 fuse, 1 cut, anything else common.
int occt_boolean(int a, int b, int op);
// The union of count shapes: those that do not touch are put side by side in compounds, and only
// those compounds are fused, one after another. One shape gives a new handle of it.
int occt_fuse_all(int count, const int* shapes);
// How copies of the shape, each placed by 12 numbers of `placements`, lie on the shape itself: out[0] is the
// first copy (from 1) that coincides with it face for face (0: none); out[1] how many curved faces (cylinders,
// cones, spheres, tori) of all the copies lie on the shape's own faces (on the same surface, overlapping, bounding
// the same side); out[2] the shape's number of faces. 1, or 0 on failure.
int occt_copies_on_shape(int shape, int count, const double* placements, int out[3]);
int occt_split(int shape, const double origin[3], const double normal[3]);
int occt_section(int shape, const double origin[3], const double normal[3]);

// Profiles and paths from segment buffers on a plane frame (origin, x direction, normal).
int occt_profile_face(const double plane[9], int nloops, const int* counts, const double* segbuf,
                      const char* const* names);
int occt_path_wire(const double plane[9], int nsegs, const double* segbuf);
// A path wire whose edges are named, segment i's edge names[i], so the faces swept from them are named after them.
int occt_profile_wire(const double plane[9], int nsegs, const double* segbuf, const char* const* names);
int occt_polyline_path(int npoints, const double* points);

// Prisms, revolutions and lofts. Angles in radians, except the taper in degrees.
int occt_extrude(int profile, double dx, double dy, double dz);
int occt_tapered_prism(int profile_face, double dx, double dy, double dz, double taper_deg);
int occt_revolve(int profile, const double origin[3], const double dir[3], double angle);
int occt_loft(int count, const int* sections, std::uint8_t solid, std::uint8_t ruled);

// Display mesh ("KRM1" blob) and hidden-line projection; the buffer is released with occt_free.
int occt_tessellate(int shape, double linear, double angular, std::uint8_t** out, std::size_t* out_len);
// The same blob, kept per shape and deflections in a process-wide cache bounded by occt_set_mesh_cache_limit
// (bytes; 0, the default, keeps nothing). A kept blob is exactly the one meshing would give again.
int occt_tessellate_cached(int shape, double linear, double angular, std::uint8_t** out, std::size_t* out_len);
void occt_set_mesh_cache_limit(double bytes);
void occt_clear_mesh_cache();
// Entries, bytes held, hits and misses so far.
void occt_mesh_cache_stats(double out[4]);
// A generous estimate of the memory a shape's topology and geometry hold, in bytes; -1 on failure.
double occt_shape_bytes(int shape);
int occt_hidden_lines(int shape, const double dir[3], const double xdir[3], double deflection, std::uint8_t** out,
                      std::size_t* out_len);
// occt_hidden_lines of a shape made of the given bodies (a copy of one, their compound, a cut of it), whose
// buffer goes on after the polylines with where each came from: per polyline an i32 index into `bodies` of
// the body holding the model edge it was drawn from (-1: none), then the names of that edge and of the corners
// at its first and last point, each a u32 byte count and UTF-8 bytes (empty: none, or one the body gives two
// elements).
int occt_hidden_lines_named(int shape, int body_count, const int* bodies, const double dir[3], const double xdir[3],
                            double deflection, std::uint8_t** out, std::size_t* out_len);

}  // extern "C"
