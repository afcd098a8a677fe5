// Flat entries that move picked points back onto a body and describe what lies under them.
#pragma once

extern "C" {

// kind 0 edge, 1 face, 2 vertex. Fills out[14] with the nearest sub-shape's reference geometry
// (type, point, direction, radius, start, end) and returns 1; 0 when the body has no such sub-shape.
int occt_snap_reference(int shape, int kind, const double p[3], double out[14]);

// kind 0 edges, other faces. p itself when it lies within 0.5 mm of the body; otherwise the nearest
// point, strictly closer than max_dist, on a sub-shape whose axis or outward normal runs along d
// (any sub-shape when d is zero). 1 and out filled, or 0 with out untouched; 2 with out untouched when that
// nearest is not at least three times nearer than the next sub-shape running along d, however far that lies.
int occt_snap_axis_point(int shape, int kind, const double p[3], const double d[3], double max_dist, double out[3]);

// The point nearest p on the planar faces whose outward normal runs along dir: 1 and out filled when
// found, 0 otherwise (for an unknown handle or a zero dir with the text set).
int occt_nearest_parallel_face_point(int shape, const double p[3], const double dir[3], double out[3]);

// kind 0 edge, 1 face, 2 vertex. When an element of that kind that a pick can mean lies within 0.5 mm of p (an edge the
// display draws: no seam), the length of the name of the nearest (0: it has none) and the name in out (cut to
// capacity - 1 bytes, NUL-terminated); -1 when none lies that near. A face is named by the feature that made it and
// its role there, an edge by the faces it separates, a vertex by the faces meeting there; no two elements of a body
// carry one name (where nothing tells two apart, neither carries one).
int occt_element_name(int shape, int kind, const double p[3], char* out, int capacity);

// The same element, as "<name>\n<base>" (its name before it was told apart from another or withheld, which an older
// build gave it), with out_p a point on it that the body's own resolution takes to it: p, or where a seam or another
// element lies as near as it there, a point of it clear of them. -1 when none lies that near.
int occt_element_at(int shape, int kind, const double p[3], char* out, int capacity, double out_p[3]);

// The names of the elements of that kind a pick can mean within 0.5 mm of p, in the body's order, joined with line
// feeds ("" for one without a name): its length, the text in out as occt_element_name writes it; -1 for an unknown
// handle.
int occt_names_near(int shape, int kind, const double p[3], char* out, int capacity);

// kind 0 edge, 1 face, 2 vertex. The elements of that kind a stored name finds: how 0, those carrying it; 1, those an
// older build gave it before they were told apart or withheld (the pieces of a face an edit split, the two edges where
// a flat meets a round); 2, those whose name is the stored one in every part but what an older form of it wrote by its
// place in a list (a pipe's wall by its place along the path). `count` (may be null) receives how many; the one
// meant is the only one, or of several the one nearest `near` if it lies within the pick distance. For it, out_p is a
// point on it that the body resolves to that element (near `near` where possible) and out_d its line direction,
// circle axis or tangent (edge), its outward normal (face) or zeros (vertex: its point itself).
// Returns 1 when both were written; 0 when no element is meant or no such point exists; -1 with the text set
// for an unknown handle.
int occt_find_named(int shape, int kind, const char* name, int how, const double near[3], double out_p[3],
                    double out_d[3], int* count);

// When an older build gave the name to two or more faces (a face an earlier feature cut in pieces) that all lie on one
// surface (one plane facing one way, or one cylinder): 1, with out_p a point on the piece nearest `near` that the body
// resolves to that piece and out_d its outward normal there. 0 otherwise; -1 with the text set for an unknown handle.
int occt_named_on_one_surface(int shape, const char* name, const double near[3], double out_p[3], double out_d[3]);

// kind 0 edge, 1 face, 2 vertex. 1 when an element of that kind that the name finds (`how` as for occt_find_named)
// lies within the pick distance of p, 0 when none does, -1 with the text set for an unknown handle.
int occt_named_near(int shape, int kind, const char* name, int how, const double p[3]);

// The names of the shape's faces, each once, in the body's order, joined with line feeds: the length of that text,
// which goes into out cut to capacity - 1 bytes and NUL-terminated; -1 for an unknown handle.
int occt_face_names(int shape, char* out, int capacity);

// How many faces the shape has (in faces) and how many of them carry a name (returned); -1 for an unknown handle.
int occt_named_face_count(int shape, int* faces);

// How many different names the shape's builders gave its faces; -1 for an unknown handle.
int occt_distinct_face_names(int shape);

// The names that two of the shape's faces, edges or vertices carry: none, unless the naming fails its promise. Joined
// with line feeds: the length of that text, which goes into out cut to capacity - 1 bytes and NUL-terminated; -1 for
// an unknown handle.
int occt_names_given_twice(int shape, char* out, int capacity);

}  // extern "C"
