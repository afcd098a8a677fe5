// The grammar of element names: every name a face or a profile edge is given is built here, by one constructor per
// role. Names are stored in documents with the picks that resolved to them, so their text must never change: a
// later version has to find the element an older one named. A face's name is the feature that made it (or the
// sheet piece it belongs to), then its role; an edge or a vertex is named by the faces that meet there. Within one
// body no two elements carry one name: where a role would give two (the caps of several regions extruded at once),
// what tells them apart goes into it; the pieces of one face an edit split, and edges between the same faces, are
// told apart where a body's names are read (by the faces each touches that the other does not, "[...]"), or carry
// none where nothing tells them apart.
// Plain text only, no OpenCASCADE: the rebuild engine names sketch sides and copies with the same constructors.
//
// Each role's label is either an identity, made of what the document keeps for that element, so no edit of a
// list elsewhere hands it to another element, or an ordinal, a place in a list that an edit can renumber. A pick
// follows an identity wherever it went; an ordinal only confirms the element under the pick's point, and only when
// every other part of that element's name is the stored one's (whole_name_matches, name_reading.h).
//   feature ids, cap and side roles ("e1:start", ":side:")     identity: the feature's id; a feature that reaches
//                                                                 both ways has its end on its sketch's normal's side,
//                                                                 a loft its start at the section first by sketch id,
//                                                                 a pipe at the end of the path's curve first by id
//   an engraving's floor ("em:floor")                            identity: no raised emboss's top
//   cap of one of several regions ("e1:end:r{ca,cb,cc}")        identity: the region's (ordinal where it is "r<i>")
//   sketch curve, whole ("c<id>")                                identity: the curve's id
//   sketch curve piece ("c<id>[<from>,<to>]")                    identity: the curve's id and the piece's interval
//   sketch curve piece, older files ("c<id>@<k>")                ordinal: no longer made
//   region ("r{<sides>}")                                        identity: its outer loop's sides on the curves
//   region ("r<i>") where its outer loop is not all curves       ordinal: its place in the sketch's list
//   loop segment on no curve ("r0l1s3", "l0s3")                  ordinal: its loop's and its own place
//   kernel-made wire edges ("s<k>", "flank<k>")                   ordinal: the edge's place in the wire
//   a pipe's section ("wall", its bore "bore")                    identity: a pipe has one of each
//   a pipe's section, older files ("wall<k>", "bore<k>")          older form: its place in the section's wire
//   path piece by its curve ("@c<id>"), a helix's last ("@end")  identity
//   side of a two-sided feature's back half ("<side>@back")     identity
//   an engraving's side, its pocket's wall ("<side>@pocket")   identity: no raised emboss's side
//   path piece by place ("@<k>")                                 ordinal: its place along the path
//   hole part with a centre id ("/wall(id=<id>)")                identity: the id the document keeps with the centre
//   hole part without one ("/wall(<k>)")                         ordinal: the centre's place in the hole's list
//   made from an element ("/round(<element>)")                   as the element's name
//   copy of a rectangular pattern ("#<column>.<row>")            identity: column and row, the first row included
//   copy of a circular pattern ("#a<degrees>")                   identity: the turn of the rule
//   copy of a sketch pattern ("#pt=<id>")                        identity: the sketch point's id
//   a mirror's copy ("*<feature>", no label)                     identity: a mirror makes one copy
//   other copies ("#<k>": sketch patterns without usable ids;    ordinal: the copy's place in the list (older files'
//     older files' mirror copies, grid first rows, circles)      mirror "#1" and grid "#<column>" still confirm theirs)
//   brought-in face with its own name ("<feature>/<name>")       as the name it had there
//   brought-in face the file names ("<feature>/'<name>'")        identity
//   brought-in face without one ("<feature>/f<k>")               ordinal: its place among the shape's faces
//   a sheet loft's face ("<feature>:loft/f<k>")                  identity: its builder makes the same faces in the
//                                                                 same order from the rails (face, offset, walls)
//   mesh triangle (":tri<t>"), form patch (":patch<k>")          ordinal: the triangle's or the cage face's place
//   sheet face piece (":face", several regions ":face(<region>)") identity: the feature, the region
//   sheet leg, bend (":leg", ":bend"; a contour's ":leg(c<id>)")  identity: the feature and the edge they stand on
//   a contour's strip (":strip(c<id>)"), a sheet loft (":loft")   identity: the feature (and its first line)
//   a leg's, bend's or strip's outline side (":side:l0s<k>")     identity: the builder draws the same four sides
//   a side a sheet cut leaves (":side:<cut>/from(c<id>)")         identity: the cut and the curve it lies on
//   sheet piece, older files (":face<k>", ":leg<k>", ...)        ordinal: its place among its feature's pieces
//   a face given a name another source gave first ("<name>~<k>")  ordinal: its place among those sources
//   edge or vertex ("<a|b>")                                     identity only when every face's name is one
//   a piece among several of one name ("<name>[<faces>]")         identity: the faces it touches that the others
//                                                                 do not (a face's around it, an edge's at its ends)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::name_of {

// ---- profile edges: the faces swept from an edge carry its name in theirs

// A sketch region's side on the sketch curve `id`: "c<id>"; the curve's further pieces in the same region (cut where
// other curves cross it, or drawn as a sheet's polygon, an arc as 12 edges), counted along the curve from its
// start, "c<id>@<piece>" (so "ctop", "ctop@1"). A side made from a picked curve is "c<id>" whole.
std::string curve(std::string_view id, std::size_t piece = 0);

// A piece of the sketch curve `id` by where it lies on the curve, "c<id>[<from>,<to>]": a line's or a spline's
// length from its start, an arc's angle in degrees counter-clockwise from its start, a circle's or an ellipse's
// from its +x side or major axis (a piece over that side runs from the larger to the smaller: "[350,10]"); each to
// 1e-4. Another curve added, removed or moved elsewhere on the curve leaves it as it is.
std::string curve_piece(std::string_view id, double from, double to);

// A sketch region, "r<index>": its own face and its sides that lie on no curve are named after it.
std::string region(std::size_t index);
// A sketch region by its outer loop's sides, each on a sketch curve: "r{<side>,<side>...}", the sides' names
// (curve or curve_piece) sorted, each once. No other region has the same outer loop.
std::string region_of_curves(std::vector<std::string> sides);

// A loop's segment that lies on no sketch curve: "<region>l<loop>s<segment>" ("r0l1s3"); `region` is empty for an
// outline that is no sketch region (a sheet piece's polygon: "l0s3").
std::string loop_segment(std::string_view region, std::size_t loop, std::size_t segment);

// The edges of a wire the kernel makes itself, in the wire's order: "<role><k>". Ordinal: the edge's place in a
// wire an edit of the feature can lengthen or cut (the rib's line gains a point, the thread a turn), so it only
// confirms the edge under a pick's point.
enum class WireEdge {
  rib_piece,     // "s<k>": the pieces of a rib's line drawn of no named curves, and the edges closing its slab
  thread_flank,  // "flank<k>": the sides of a thread's triangle
};
std::string wire_edge(WireEdge role, std::size_t k);

// A pipe's round section: "wall" for its outside, "bore" for its inside. The faces swept from it along the path are
// named after it and the path's piece they run along ("pi:side:wall@cup"); older files wrote its edge by its place in
// the section's wire ("wall0").
std::string pipe_section(bool bore);

// ---- faces of a solid swept, revolved or lofted from a profile

// The face swept from profile edge `edge` (the edge's name): "<feature>:side:<edge>", followed by `along`.
std::string side(std::string_view feature, std::string_view edge, std::string_view along = {});
// Which piece of a path a side was swept along, for `side`: nothing for the first, "@<k>" for a later one.
// Ordinal: a path curve split or added before the piece gives its place to another.
std::string path_piece(std::size_t k);
// Which piece of a path a side was swept along, by the name of the path's edge (a sketch curve's, "c<id>"):
// "@<name>". Identity: the curve stays the curve when others are added, split off or taken away.
std::string path_curve(std::string_view piece);
// The last piece of a helix, whatever its count, so a coil's end keeps its name when turns are added: "@end".
inline constexpr std::string_view kLastPathPiece = "@end";
// The half of a two-sided feature that runs against its direction, for its sides: "e1:side:ca@back". Its caps
// turn round: its far one is the feature's start.
inline constexpr std::string_view kBackHalf = "@back";
// The sides of an engraving, the walls of the pocket it cuts: "em:side:ca@pocket". No raised emboss's wall: an emboss
// switched between the two makes other faces, and a pick on one never follows its name onto the other.
inline constexpr std::string_view kPocketWall = "@pocket";

// The caps: the profile where the sweep starts, "<feature>:start", and where it ends, "<feature>:end".
std::string start(std::string_view feature);
std::string end(std::string_view feature);
// The caps of one of several regions a feature sweeps at once, told apart by the region's label
// (region_of_curves, or region): "<feature>:start:<region>", "<feature>:end:<region>".
std::string start(std::string_view feature, std::string_view region);
std::string end(std::string_view feature, std::string_view region);
// The far cap of an engraving, the floor of the pocket it cuts: "<feature>:floor", or "<feature>:floor:<region>" for
// one of several regions. A raised emboss's top is its end.
std::string floor(std::string_view feature);
std::string floor(std::string_view feature, std::string_view region);

// The planar face of a profile itself (a patch, a surface made of it): "<feature>:profile", or
// "<feature>:profile:<region>" for a sketch region.
std::string profile(std::string_view feature, std::string_view region);

// ---- solids of revolution made whole (a drill's cylinder or cone)

// Without a part: the lateral face "<feature>:side" (the caps are `start` and `end`). With a part (a hole's):
// the lateral face "<feature><part>", the caps "<feature><part>:start" and "<feature><part>:end".
std::string primitive_wall(std::string_view feature, std::string_view part);
std::string primitive_start(std::string_view feature, std::string_view part);
std::string primitive_end(std::string_view feature, std::string_view part);

// The parts of a hole at its position k (from 0), given as the part of the solids its cutter is made of.
enum class HolePart {
  wall,         // "/wall(<k>)": the drilled cylinder
  tip,          // "/tip(<k>)": the drill point's cone
  counterbore,  // "/counterbore(<k>)"
  countersink,  // "/countersink(<k>)"
};
std::string hole_part(HolePart part, std::size_t k);
// The same by the id the document keeps with the centre: "/wall(id=<id>)".
std::string hole_part(HolePart part, std::string_view centre_id);

// ---- faces a feature made from an element of its input (named by the element's name)

enum class Made {
  round,   // "<feature>/round(<element>)": a fillet's or chamfer's face on an edge, an offset's round
  corner,  // "<feature>/corner(<element>)": a face made at a vertex
  wall,    // "<feature>/wall(<element>)": a thickened face's or a thick solid's wall on an edge
  from,    // "<feature>/from(<element>)": a face made from a face (a shell's inner face, a drafted face)
};
std::string made_from(std::string_view feature, Made role, std::string_view element);

// ---- copies of a pattern or mirror

// What a copy adds to each name of the shape it copies: "*<feature>#<label>" ("e1:end*p1#2.1"). A copy of a copy
// carries both marks.
std::string copy_mark(std::string_view feature, std::string_view label);
// A mirror's one copy: "*<feature>" ("e1:end*m1"). That it is the mirror's copy says which one it is.
std::string mirror_mark(std::string_view feature);
// The label a mirror's copy is moved with (occt_set_naming_copy): its faces then carry mirror_mark. No other
// label is one: '*' never stands in a label.
inline constexpr std::string_view kMirrorCopy = "*";
// A copy's label: its place in the list from 1 (sketch patterns, "1" for a mirror's one copy), or a rectangular
// pattern's column and row, "<column>" in the first row and "<column>.<row>" after it, so adding rows or columns
// leaves the other copies' labels as they were. A number alone reads as an ordinal (read_name): it cannot tell a
// mirror's one copy or a grid's first row from a place in a list, so a pick on one of them is only confirmed where
// its point lies; "<column>.<row>" is an identity.
std::string copy_label(std::size_t place);
std::string grid_label(std::size_t column, std::size_t row);
// A rectangular pattern's copy by its column and row, in every row: "<column>.<row>" ("4.0", "0.3"). Identity:
// a change of the spacing, the count or the other direction leaves it the copy in that column and row. Names
// before it wrote the first row as grid_label does, and such a name confirms the copy of its column.
std::string grid_cell(std::size_t column, std::size_t row);
// A circular pattern's copy by the angle it is turned through about the axis, in degrees from 0 up to 360, to a
// millionth of a degree: "a<degrees>" ("a180", "a51.428571"). The copy at 180° of four stays the copy at 180° of
// six, and never becomes the copy at 120° that now holds the second place. Identity: the turn of the rule.
std::string angle_label(double degrees);
// Whether a copy's label is an angle_label.
bool is_angle_label(std::string_view label);
// A sketch pattern's copy by the id of the sketch point it stands on: "pt=<id>".
std::string point_label(std::string_view point_id);

// Whether a document's id can stand in a name as a label: 1 to 64 letters, digits, '_' or '-'. A list whose ids
// are not all such, or not all different, is labelled by place instead.
bool labels_by_id(const std::vector<std::string>& ids);

// ---- bodies brought in whole (a file, another part, a piece of the sheet)

// Their faces are named "<feature>/" and the name each had there: this prefix.
std::string brought_in(std::string_view feature);
// Identity: the name the face had in the other part, or in the file where the file names its faces.
// A face a file names: its name in single quotes, "'<name>'", told apart from any name this program makes.
std::string file_face(std::string_view name);
// A face that had no name there: "f<k>", its place among the shape's faces from 0. Ordinal: the same box
// written again by another program lists its faces in another order.
std::string unnamed_face(std::size_t k);

// ---- faces of one mesh triangle, one form patch, one sheet piece

// A face made of triangle t of a mesh: "<feature>:tri<t>". Ordinal: a mesh reduced, repaired or edited lists
// its triangles anew.
std::string mesh_triangle(std::string_view feature, std::size_t t);
// A face of a form's surface grown from cage patch k: "<feature>:patch<k>". Ordinal: the cage keeps no ids for
// its faces, and a face extruded or deleted, or the list turned round, gives patch k to another face.
std::string form_patch(std::string_view feature, std::size_t k);

// A piece of the sheet. The piece takes the place of the feature in the names of its faces ("f1:face:start",
// "fl:leg:side:l0s2"), since the sheet body is rebuilt whole by whichever feature comes last.
enum class SheetPiece {
  face,   // a face piece drawn from a sketch region
  leg,    // a flange's flat leg
  bend,   // a flange's bend
  loft,   // a sheet loft
  strip,  // a contour flange's first piece, standing on its first line
};
// By what it stands on: "<feature>:<role>" for a feature's only piece of that role (a face of one region, a
// flange's leg and bend, a loft), "<feature>:<role>(<on>)" where the feature makes several (a face piece per
// region, by the region's label; a contour's legs and bends by the line each stands on, "c<id>"). Identity: the
// feature and the edge or region, whatever else an edit adds or takes away.
std::string sheet_piece(std::string_view feature, SheetPiece role, std::string_view on = {});
// The k-th piece (from 0) of a feature, as names before them wrote it: "<feature>:<role><k>" ("fl:leg0"). Ordinal:
// the k-th piece of a feature whose edit adds pieces before it.
std::string sheet_piece_by_place(std::string_view feature, SheetPiece role, std::size_t k);
// The naming feature while the sheet body is put together from its pieces.
inline constexpr std::string_view kSheet = "sheet";

// ---- two elements a role would give one name

// The name a second (third...) element is given where nothing else tells it from the first, "<name>~<k>" (k from
// 2): a face that two bodies joined both carried, a document whose two features share an id. Ordinal: its place
// among the sources of the name, which an edit can change.
std::string twin(std::string_view name, std::size_t k);

// ---- edges and vertices

// An edge (or a vertex) named by the faces that meet there: "<a|b>", the names sorted and each once.
std::string between(std::vector<std::string> faces);

}  // namespace korvel::name_of
