// A flat face's share of its solid's volume and area taken from its boundary alone, against OpenCASCADE's
// integration of the same face.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <STEPControl_Reader.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/measure/measures.h"
#include "kernel_test.h"
#include "occt_shapes.h"
#include "test_shapes.h"

namespace korvel {
namespace {

using kernel::face_share;
using kernel::FaceShare;
using kernel::flat_face_share;
using kernel::integrated_face_share;

// The adaptor looks through a trimmed surface to its basis, so a bounded piece of a plane counts
// as flat too. The kind of surface decides, not its shape: a spline surface that happens to be
// flat is not a plane here.
bool on_plane(const TopoDS_Face& face) {
  return GeomAdaptor_Surface(BRep_Tool::Surface(face)).GetType() == GeomAbs_Plane;
}

// How far the face's cones reach: its vertices' farthest distance from the origin, and its size.
double cone_reach(const TopoDS_Face& face, double area) {
  // Vertices alone can say little about a face, as one bounded by a single circle has just one, so
  // the square root of the area is added for its extent. For the top of plain_box the farthest
  // corner is (17, 32, 15), 39.2 from the origin, and the area 600 adds 24.5, giving about 63.7.
  double far = 0;
  for (TopExp_Explorer ex(face, TopAbs_VERTEX); ex.More(); ex.Next())
    far = std::max(far, BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ().Modulus());
  return far + std::sqrt(std::abs(area));
}

// How many of the face's edges keep a parameter curve on it (against those whose curve on the plane is made up
// again on every call).
int kept_pcurves(const TopoDS_Face& face) {
  int n = 0;
  for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
    // BRep_Tool sets this flag to false when it had to project the 3D curve onto the plane, and to
    // true when it found a curve stored on the edge. The returned curve itself is not needed.
    Standard_Boolean stored = Standard_False;
    double f = 0, l = 0;
    BRep_Tool::CurveOnSurface(TopoDS::Edge(ex.Current()), face, f, l, &stored);
    n += stored ? 1 : 0;
  }
  return n;
}

// The counts for one shape: flat is its faces on planes and answered those of them that
// flat_face_share took. Over the answered faces, kept counts edges with a stored parameter curve
// and laid those without. An edge shared by two answered faces counts once for each.
struct Tally {
  int flat = 0, answered = 0, kept = 0, laid = 0;
};

// Every flat face of the shape answered from its boundary, within 1e-12 of its area (and of its area times its
// reach for the volume) of the integral, and the share the estimate sums is that one bit for bit; every other face
// answered by the integral.
Tally expect_shares_agree(const TopoDS_Shape& shape, const std::string& what) {
  Tally tally;
  int index = 0;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next(), ++index) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    const FaceShare integrated = integrated_face_share(face);
    FaceShare mine;
    const bool answered = flat_face_share(face, mine);
    const FaceShare summed = face_share(face);
    // The share that face_share has to return: the boundary's when flat_face_share took the face,
    // otherwise the integral's.
    const FaceShare& expected = answered ? mine : integrated;
    EXPECT_EQ(summed.follows, expected.follows) << what << ", face " << index;
    // Bits are compared rather than values, because the two routes agree to about 1e-12 and a
    // tolerance could not tell which of them face_share used.
    EXPECT_EQ(std::memcmp(&summed.volume, &expected.volume, sizeof(double)), 0) << what << ", face " << index;
    EXPECT_EQ(std::memcmp(&summed.area, &expected.area, sizeof(double)), 0) << what << ", face " << index;
    // On a curved face the checks above have already compared face_share with the integral, as
    // expected falls back to it when nothing was answered. What remains is that the boundary route
    // declined, and such a face adds nothing to the tally.
    if (!on_plane(face)) {
      EXPECT_FALSE(answered) << what << ", face " << index;
      continue;
    }
    ++tally.flat;
    // A flat face left to the integral is not a failure here. It shows as answered falling short
    // of flat, and the caller decides whether that is allowed.
    if (!answered) continue;
    ++tally.answered;
    const int kept = kept_pcurves(face);
    tally.kept += kept;
    // Counted with the same kind of explorer as kept_pcurves, so both see an edge as often as the
    // face uses it and the difference cannot go negative.
    int edges = 0;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) ++edges;
    tally.laid += edges - kept;
    EXPECT_TRUE(integrated.follows) << what << ", face " << index;
    // The bounds below are multiples of this, and a negative bound could not be met by any
    // difference, so the sign is dropped first.
    const double area = std::abs(integrated.area);
    EXPECT_NEAR(mine.area, integrated.area, 1e-12 * area) << what << ", face " << index;
    // The volume share is that of a cone from the origin over the face, so its rounding error
    // grows with distance as well as area. With area 600 and reach 63.7, as on top of plain_box,
    // the bound is about 3.8e-8.
    EXPECT_NEAR(mine.volume, integrated.volume, 1e-12 * area * cone_reach(face, area))
        << what << ", face " << index << " of area " << area;
  }
  return tally;
}

// ---- bodies ----

TopoDS_Shape plain_box() { return BRepPrimAPI_MakeBox(gp_Pnt(-3, 2, 5), 20, 30, 10).Shape(); }

// The product applies the turn first and then the shift: the point (1, 2, 3) lies on the axis,
// stays there in the turn and ends at (151, -38, 78). Moved changes the location alone and leaves
// the geometry shared with the original, so code that forgets a face's location gives wrong shares
// here.
TopoDS_Shape moved(const TopoDS_Shape& shape) {
  gp_Trsf turn, shift;
  turn.SetRotation(gp_Ax1(gp_Pnt(1, 2, 3), gp_Dir(1, -2, 0.5)), 0.7);
  shift.SetTranslation(gp_Vec(150, -40, 75));
  return shape.Moved(TopLoc_Location(shift * turn));
}

// The 28 holes have radii from 1.5 to 2.4 and centres at least 11 apart, so they neither meet each
// other nor reach the plate's sides. The cylinders run from z = -1 to 5, past both sides of the
// plate, which avoids tool faces lying in the plate's own planes. The top and the bottom each end
// with one outer wire and 28 inner ones.
TopoDS_Shape plate_with_holes() {
  const TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 80, 50, 4).Shape();
  TopTools_ListOfShape plates, holes;
  plates.Append(plate);
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 4; ++j)
      holes.Append(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(6 + 11 * i, 7 + 12 * j, -1), gp_Dir(0, 0, 1)),
                                            1.5 + 0.3 * ((i + j) % 4), 6)
                       .Shape());
  // All the holes go in as tools of a single cut, which spares 28 successive operations, each on
  // the result of the one before.
  BRepAlgoAPI_Cut cut;
  cut.SetArguments(plates);
  cut.SetTools(holes);
  cut.Build();
  return cut.Shape();
}

TopoDS_Shape bosses() {
  TopoDS_Shape body = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40, 30, 8).Shape();
  // This cylinder starts at z = 8, exactly on the top of the box, so the fuse has to join two
  // faces in one plane and leaves a circular hole in the flat top around the boss.
  body = BRepAlgoAPI_Fuse(body, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(12, 15, 8), gp_Dir(0, 0, 1)), 6, 10).Shape())
             .Shape();
  // One standing half off the edge: its rim is cut by the box's side.
  return BRepAlgoAPI_Fuse(body, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(40, 20, 0), gp_Dir(0, 0, 1)), 5, 14).Shape())
      .Shape();
}

// The explorer reaches each of the twelve edges once from either of its two faces, 24 visits in
// all. Every third visit is taken, eight of them, so n counts visits and not edges. The fillets
// leave flat faces bounded by both lines and arcs.
TopoDS_Shape filleted() {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(2, -4, 1), 25, 18, 12).Shape();
  BRepFilletAPI_MakeFillet fillet(box);
  int n = 0;
  for (TopExp_Explorer ex(box, TopAbs_EDGE); ex.More(); ex.Next())
    if (n++ % 3 == 0) fillet.Add(2.5, TopoDS::Edge(ex.Current()));
  return fillet.Shape();
}

// Chamfers on the rims of a hole and a slot, so that flat bevels meet the cut circles.
TopoDS_Shape chamfered_with_hole() {
  TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, 0), 40, 20, 6).Shape();
  plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 5, -1), gp_Dir(0, 0, 1)), 3, 8)).Shape();
  plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeBox(gp_Pnt(22, 0, -1), 6, 10, 8).Shape()).Shape();
  BRepFilletAPI_MakeChamfer chamfer(plate);
  for (TopExp_Explorer ex(plate, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    // A full circle has one vertex, which is then both its first and its last, so the test below
    // works for the hole's rim as well as for the slot's straight edges. The plate's own corners
    // lie at x = -5 and x = 35, outside the range from 6 to 29, so its outer edges stay sharp.
    const gp_Pnt a = BRep_Tool::Pnt(TopExp::FirstVertex(e)), b = BRep_Tool::Pnt(TopExp::LastVertex(e));
    // The top rims of the hole and of the slot.
    if (a.Z() > 5.5 && b.Z() > 5.5 && a.X() > 6 && b.X() > 6 && a.X() < 29 && b.X() < 29) chamfer.Add(0.8, e);
  }
  return chamfer.Shape();
}

// A profile through the modeller's own entries: arcs bulging out and in, an ellipse and a spline hole.
TopoDS_Shape profile_prism(const std::vector<std::vector<Seg>>& loops, const PlaneFrame& plane) {
  // The last three numbers of the frame, a unit vector in the frames given below, set the
  // direction of the extrusion, so those prisms are 7 long. Going through the modeller's entries
  // gives bodies whose flat faces keep no parameter curves.
  const ShapeHandle face = testing::take(profile_face(plane, loops));
  const ShapeHandle prism = testing::take(extrude_profile(face, {plane[6] * 7, plane[7] * 7, plane[8] * 7}));
  return testing::shape_of(prism);
}

// Each segment starts where the one before ends, and the last returns to the first: the outline
// passes (0, 0), (30, 0), (30, 20) and (0, 20). The hole is made of two arcs that share the ends
// (10, 8) and (20, 8).
TopoDS_Shape arcs_of_both_senses() {
  return profile_prism({{seg::Line{{0, 0}, {30, 0}}, seg::Arc{{30, 0}, {30, 20}, {36, 10}},
                         seg::Line{{30, 20}, {0, 20}}, seg::Arc{{0, 20}, {0, 0}, {5, 10}}},
                        {seg::Arc{{10, 8}, {20, 8}, {15, 5}}, seg::Arc{{20, 8}, {10, 8}, {15, 13}}}},
                       {4, -3, 2, 0.6, 0.8, 0, 0, 0, 1});
}

// One outline with three holes, so a single face mixes whole closed curves, which have no corners,
// with a hole of one line and one arc. The extrusion runs along x, so the end faces are square to
// a different axis from those of arcs_of_both_senses.
TopoDS_Shape ellipse_with_holes() {
  return profile_prism({{seg::Ellipse{{0, 0}, 25, 12, 0.4}},
                        {seg::Circle{{-6, 1}, 3}},
                        {seg::Ellipse{{9, -1}, 4, 2, -1.1}},
                        {seg::Line{{0, -8}, {6, -8}}, seg::Arc{{6, -8}, {0, -8}, {3, -6}}}},
                       {-5, 7, 3, 0, 0.6, -0.8, 1, 0, 0});
}

// A copy of the shape whose flat faces keep no curves of their edges, as the modeller's own bodies are made: the
// integral then projects the 3D curves again on every call.
TopoDS_Shape without_plane_pcurves(const TopoDS_Shape& shape) {
  // The builder changes edges in place, and edges are shared between copies of a handle, so a true
  // copy is needed to leave the caller's shape as it was.
  const TopoDS_Shape copy = BRepBuilderAPI_Copy(shape).Shape();
  BRep_Builder builder;
  for (TopExp_Explorer f(copy, TopAbs_FACE); f.More(); f.Next()) {
    const TopoDS_Face& face = TopoDS::Face(f.Current());
    if (!on_plane(face)) continue;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
      // A null curve removes what the edge stores for this face's plane. Curves on a neighbouring
      // cylinder or fillet stay, and must: a missing curve can be made again by projection onto a
      // plane, but not onto those surfaces. Passing the edge's present tolerance leaves it
      // unchanged.
      builder.UpdateEdge(edge, Handle(Geom2d_Curve)(), face, BRep_Tool::Tolerance(edge));
    }
  }
  return copy;
}

// Faces on planes whose axes are right- and left-handed, on either side, bounded by lines, an arc and a circle.
TopoDS_Shape left_handed_faces() {
  // Four faces result: each of two planes gives one face and its reverse. They form no solid,
  // which is no matter, since shares are compared face by face.
  TopoDS_Compound all;
  BRep_Builder builder;
  builder.MakeCompound(all);
  for (int k = 0; k < 2; ++k) {
    gp_Ax3 axes(gp_Pnt(3, -2, 7), gp_Dir(0.3, 0.4, 1), gp_Dir(1, 0, -0.3));
    // Reversing y alone keeps the plane's main direction but makes its axes left-handed, so that
    // the cross product of u and v points against that direction. A sum that takes the normal from
    // the parameters without regard to this gets the wrong sign.
    if (k == 1) axes.YReverse();
    const gp_Pln plane(axes);
    const auto at = [&](double u, double v) { return ElSLib::Value(u, v, plane); };
    const Handle(Geom_TrimmedCurve) arc = GC_MakeArcOfCircle(at(10, 0), at(5, 7), at(0, 10)).Value();
    // The three edges are made apart, each with vertices of its own. The wire maker joins them
    // where their ends coincide, so the corners given here have to match those of the arc.
    BRepBuilderAPI_MakeWire outer(BRepBuilderAPI_MakeEdge(at(0, 0), at(10, 0)).Edge(),
                                  BRepBuilderAPI_MakeEdge(arc).Edge(),
                                  BRepBuilderAPI_MakeEdge(at(0, 10), at(0, 0)).Edge());
    const gp_Circ circle(gp_Ax2(at(3, 3), plane.Axis().Direction()), 1.2);
    TopoDS_Wire hole = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
    BRepBuilderAPI_MakeFace make(plane, outer.Wire(), Standard_True);
    make.Add(TopoDS::Wire(hole.Reversed()));
    const TopoDS_Face face = make.Face();
    builder.Add(all, face);
    builder.Add(all, face.Reversed());
  }
  return all;
}

// The body is held as a function, so it is built when its test runs and not when the table is
// registered. A lambda without captures converts to this pointer; one with captures would not.
struct BodyCase {
  const char* label;
  TopoDS_Shape (*shape)();
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the type.
// Without it a failing case is printed as the raw bytes of the struct.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.label; }

class FlatFaceShares : public testing::KernelTestP<BodyCase> {};

// As made (OpenCASCADE's own bodies keep the curves of their edges on their planes, the modeller's do not), and
// with every flat face's curves dropped.
TEST_P(FlatFaceShares, AgreeWithTheIntegralFaceByFace) {
  const BodyCase& c = GetParam();
  const TopoDS_Shape shape = c.shape();
  ASSERT_FALSE(shape.IsNull());
  const Tally made = expect_shares_agree(shape, std::string(c.label) + " as made");
  EXPECT_GT(made.flat, 0);
  EXPECT_EQ(made.answered, made.flat) << "flat faces left to the integral";
  const Tally bare = expect_shares_agree(without_plane_pcurves(shape), std::string(c.label) + " without curves");
  // Compared with the count from the body as made, not with its own, so a flat face lost in the
  // copying would show as well.
  EXPECT_EQ(bare.answered, made.flat) << "flat faces left to the integral";
  // Shows that the curves really were dropped. Without this the second pass could quietly repeat
  // the first and test nothing new.
  EXPECT_EQ(bare.kept, 0);
  EXPECT_GT(bare.laid, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlatFaceShares,
    ::testing::Values(BodyCase{"Box", plain_box}, BodyCase{"BoxMovedAndTurned", [] { return moved(plain_box()); }},
                      BodyCase{"BoxInsideOut", [] { return plain_box().Reversed(); }},
                      BodyCase{"MovedBoxInsideOut", [] { return moved(plain_box()).Reversed(); }},
                      BodyCase{"PlateWithManyHoles", plate_with_holes},
                      BodyCase{"PlateWithManyHolesMoved", [] { return moved(plate_with_holes()); }},
                      BodyCase{"Bosses", bosses}, BodyCase{"Fillets", filleted},
                      BodyCase{"FilletsMovedInsideOut", [] { return moved(filleted()).Reversed(); }},
                      BodyCase{"ChamferAndHole", chamfered_with_hole},
                      // A copy whose geometry itself moved, not only its place.
                      BodyCase{"FilletsCopiedElsewhere",
                               [] {
                                 gp_Trsf t;
                                 t.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 1)), 2.1);
                                 // SetTranslationPart keeps the rotation set above, where
                                 // SetTranslation would replace the whole transformation by a pure
                                 // shift.
                                 t.SetTranslationPart(gp_Vec(-300, 20, 900));
                                 return BRepBuilderAPI_Transform(filleted(), t, Standard_True).Shape();
                               }},
                      BodyCase{"ArcsOfBothSenses", arcs_of_both_senses},
                      BodyCase{"ArcsOfBothSensesInsideOut", [] { return arcs_of_both_senses().Reversed(); }},
                      BodyCase{"EllipsesCircleAndArc", ellipse_with_holes},
                      BodyCase{"LeftHandedPlanesBothSides", left_handed_faces}),
    testing::by_label);

// ---- sample files: flat faces of parts drawn elsewhere, whose edges keep their own curves on the planes ----

TopoDS_Shape read_sample(const std::string& name) {
  const std::string path = "/usr/share/opencascade/data/" + name;
  TopoDS_Shape shape;
  // A null shape tells the caller that there is nothing to test, whether the file is absent or a
  // STEP file cannot be read.
  if (!std::filesystem::exists(path)) return shape;
  if (name.ends_with(".brep")) {
    BRep_Builder builder;
    BRepTools::Read(shape, path.c_str(), builder);
  } else {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return shape;
    reader.TransferRoots();
    // A STEP file may hold several roots; OneShape gathers whatever was transferred into one
    // shape.
    shape = reader.OneShape();
  }
  return shape;
}

TEST(FlatFaceSharesOfSampleFiles, AgreeWithTheIntegralFaceByFace) {
  const char* const files[] = {"occ/solid.brep",
                               "occ/bottle.brep",
                               "occ/fuse.brep",
                               "occ/mal_ecrou.brep",
                               "occ/mal_vis.brep",
                               "occ/wedge_ok.brep",
                               "occ/Pump_Nut.brep",
                               "occ/CrankArm.brep",
                               "occ/Motor-c.brep",
                               "occ/MODERN_Table_1.brep",
                               "occ/MODERN_MVCooker_1.brep",
                               "occ/Room.brep",
                               "step/screw.step"};
  Tally all;
  int read = 0;
  for (const char* file : files) {
    const TopoDS_Shape shape = read_sample(file);
    if (shape.IsNull()) continue;
    ++read;
    const Tally t = expect_shares_agree(shape, file);
    all.flat += t.flat, all.answered += t.answered, all.kept += t.kept, all.laid += t.laid;
  }
  // The test is skipped only when no file at all could be read; a partial set is still checked
  // with what it has.
  if (read == 0) GTEST_SKIP() << "OpenCASCADE's sample files (occt-misc) are not installed";
  // Unlike the table of bodies, these parts need not have every flat face answered. The totals
  // show that some were, and that stored parameter curves were among the data used.
  EXPECT_GT(all.answered, 0);
  EXPECT_GT(all.kept, 0);
}

// ---- faces the boundary cannot answer: the integral does, the estimate sums its share ----

TopoDS_Face face_of_edges(const std::vector<TopoDS_Edge>& edges) {
  // BRep_Builder puts the parts together without checking them, which is what lets the cases below
  // hold open wires and edges without curves. The plane is the default one, z = 0, so the edges
  // must lie in it, and no parameter curves are added.
  BRep_Builder builder;
  TopoDS_Wire wire;
  builder.MakeWire(wire);
  for (const TopoDS_Edge& e : edges) builder.Add(wire, e);
  // The flag is worked out from how the edges share vertices, so edges whose ends merely coincide
  // in space do not count as closed.
  wire.Closed(BRep_Tool::IsClosed(wire));
  TopoDS_Face face;
  builder.MakeFace(face, new Geom_Plane(gp_Pln()), 1e-7);
  builder.Add(face, wire);
  return face;
}

struct RefusedCase {
  const char* label;
  TopoDS_Face (*face)();
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

class FlatFaceSharesRefused : public testing::KernelTestP<RefusedCase> {};

TEST_P(FlatFaceSharesRefused, LeaveTheFaceToTheIntegral) {
  const TopoDS_Face face = GetParam().face();
  ASSERT_FALSE(face.IsNull());
  // Starts from values no case would give by chance, so that a refusal that writes to its output
  // is noticed.
  FaceShare mine{7, 7, true};
  EXPECT_FALSE(flat_face_share(face, mine));
  EXPECT_EQ(mine.volume, 7);  // untouched
  const FaceShare summed = face_share(face), integrated = integrated_face_share(face);
  EXPECT_EQ(summed.follows, integrated.follows);
  // When the integral itself does not follow, its numbers mean nothing and only the flags are
  // compared.
  if (integrated.follows) {
    EXPECT_EQ(std::memcmp(&summed.volume, &integrated.volume, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&summed.area, &integrated.area, sizeof(double)), 0);
  }
}

TopoDS_Face box_top() {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
  TopExp_Explorer ex(box, TopAbs_FACE);
  // The explorer is declared outside the loop because the face is read from it after the break.
  // The face holds its own reference to the geometry, so it outlives the local box.
  for (; ex.More(); ex.Next())
    if (BRep_Tool::Pnt(TopExp::FirstVertex(TopoDS::Edge(TopExp_Explorer(ex.Current(), TopAbs_EDGE).Current()))).Z() >
            5 &&
        on_plane(TopoDS::Face(ex.Current())))
      break;
  return TopoDS::Face(ex.Current());
}

TopoDS_Face flat_face_of(const TopoDS_Shape& shape) {
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
    if (on_plane(TopoDS::Face(ex.Current()))) return TopoDS::Face(ex.Current());
  // A null face here, as in the cylinder case below, stops the test at its first assertion instead
  // of passing as a refusal.
  return {};
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlatFaceSharesRefused,
    ::testing::Values(
        RefusedCase{"CylinderSide",
                    [] {
                      const TopoDS_Shape c = BRepPrimAPI_MakeCylinder(3, 5).Shape();
                      for (TopExp_Explorer ex(c, TopAbs_FACE); ex.More(); ex.Next())
                        if (!on_plane(TopoDS::Face(ex.Current()))) return TopoDS::Face(ex.Current());
                      return TopoDS_Face();
                    }},
        RefusedCase{
            "EdgeWithoutCurves",
            [] {
              const TopoDS_Edge ab = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(4, 0, 0)).Edge();
              // The edge ends on the first vertex of ab itself, not on a new one at the same
              // point, so the two are truly joined.
              const TopoDS_Edge ca =
                  BRepBuilderAPI_MakeEdge(BRepBuilderAPI_MakeVertex(gp_Pnt(0, 3, 0)), TopExp::FirstVertex(ab)).Edge();
              // Between the others' vertices, with neither a 3D curve nor one on the plane.
              BRep_Builder builder;
              TopoDS_Edge bare;
              builder.MakeEdge(bare);
              // An edge expects its start vertex forward and its end vertex reversed, but
              // LastVertex returns the end of ab as it stands there, so both are oriented anew.
              // The range of 5 is the distance from (4, 0, 0) to (0, 3, 0). The wire closes, which
              // leaves the lack of curves as the reason to refuse.
              builder.Add(bare, TopExp::LastVertex(ab).Oriented(TopAbs_FORWARD));
              builder.Add(bare, TopExp::FirstVertex(ca).Oriented(TopAbs_REVERSED));
              builder.Range(bare, 0, 5);
              return face_of_edges({ab, bare, ca});
            }},
        RefusedCase{
            "OpenWire",
            [] {
              // The side from c back to a is left out.
              const gp_Pnt a(0, 0, 0), b(4, 0, 0), c(0, 3, 0);
              return face_of_edges({BRepBuilderAPI_MakeEdge(a, b).Edge(), BRepBuilderAPI_MakeEdge(b, c).Edge()});
            }},
        RefusedCase{"DegeneratedEdge",
                    [] {
                      const gp_Pnt a(0, 0, 0), b(4, 0, 0), c(0, 3, 0);
                      TopoDS_Edge ab = BRepBuilderAPI_MakeEdge(a, b).Edge();
                      // Each edge is built on the vertices of its neighbours, so the wire is
                      // closed and the refusal cannot come from a gap. The middle edge is then
                      // marked degenerated although its ends lie 5 apart.
                      TopoDS_Edge bc =
                          BRepBuilderAPI_MakeEdge(TopExp::LastVertex(ab), BRepBuilderAPI_MakeVertex(c)).Edge();
                      TopoDS_Edge ca = BRepBuilderAPI_MakeEdge(TopExp::LastVertex(bc), TopExp::FirstVertex(ab)).Edge();
                      BRep_Builder().Degenerated(bc, Standard_True);
                      return face_of_edges({ab, bc, ca});
                    }},
        RefusedCase{"OffsetCurveEdge",
                    [] {
                      const Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(), 4);
                      // The offset goes outwards, so the points form a plain circle of radius 5.
                      // Only the kind of curve differs from what the boundary route can answer.
                      const Handle(Geom_OffsetCurve) offset = new Geom_OffsetCurve(circle, 1, gp_Dir(0, 0, 1));
                      const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(offset).Edge();
                      return face_of_edges({edge});
                    }},
        // OpenCASCADE's default points miss a periodic spline's area by some thousandths: the sums follow them.
        RefusedCase{"SplineEdge",
                    [] {
                      const TopoDS_Shape prism = profile_prism(
                          {{seg::Spline{{{-8, -2}, {-4, 3}, {2, 4}, {7, 0}, {3, -4}, {-3, -5}, {-8, -2}}}}},
                          testing::kXY);
                      // The sides follow the spline and are not planes, so the first flat face
                      // found is one of the two ends.
                      return flat_face_of(prism);
                    }},
        RefusedCase{"BezierEdge",
                    [] {
                      const TopoDS_Shape prism = profile_prism(
                          {{seg::Bezier{{{10, 0}, {12, 3}, {15, 3}, {17, 0}, {15, -3}, {12, -3}, {10, 0}}}}},
                          testing::kXY);
                      return flat_face_of(prism);
                    }},
        RefusedCase{"EdgeWithTwoCurvesOnThePlane",
                    [] {
                      const TopoDS_Face top = box_top();
                      const TopoDS_Edge edge = TopoDS::Edge(TopExp_Explorer(top, TopAbs_EDGE).Current());
                      double f = 0, l = 0;
                      const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, top, f, l);
                      // The second curve is an exact copy, so the outline is the same and just the
                      // way it is stored differs: the edge now has a pair of curves on this face,
                      // as a seam has. The update reaches the face because its edge is shared, not
                      // copied.
                      const Handle(Geom2d_Curve) other = Handle(Geom2d_Curve)::DownCast(pcurve->Copy());
                      BRep_Builder().UpdateEdge(edge, pcurve, other, top, BRep_Tool::Tolerance(edge));
                      return top;
                    }},
        RefusedCase{"InternalFace", [] { return TopoDS::Face(box_top().Oriented(TopAbs_INTERNAL)); }},
        RefusedCase{"ScaledPlace",
                    [] {
                      gp_Trsf scale;
                      scale.SetScale(gp_Pnt(1, 2, 3), 2);
                      // A location that scales is refused with an exception by default; False
                      // turns that check off. The face then has twice the size through its place
                      // alone, while its stored geometry is unchanged.
                      return TopoDS::Face(box_top().Moved(TopLoc_Location(scale), Standard_False));
                    }},
        RefusedCase{"MirroredPlace",
                    [] {
                      gp_Trsf mirror;
                      // This form mirrors in the plane through the point and square to its
                      // direction, taking x to 2 - x. Lengths are kept but handedness is not,
                      // which again needs the check in Moved turned off.
                      mirror.SetMirror(gp_Ax2(gp_Pnt(1, 0, 0), gp_Dir(1, 0, 0)));
                      return TopoDS::Face(box_top().Moved(TopLoc_Location(mirror), Standard_False));
                    }},
        RefusedCase{"WireTurnedAgainstTheFace",
                    [] {
                      const TopoDS_Face top = box_top();
                      BRep_Builder builder;
                      TopoDS_Face face;
                      TopLoc_Location at;
                      // The new face uses the very same surface, and parameter curves are looked
                      // up by surface, so the edges keep theirs. The box was built in place, so
                      // the location returned in at is the identity and can be left out.
                      builder.MakeFace(face, BRep_Tool::Surface(top, at), 1e-7);
                      builder.Add(face, BRepTools::OuterWire(top).Reversed());
                      return face;
                    }}),
    testing::by_label);

}  // namespace
}  // namespace korvel
