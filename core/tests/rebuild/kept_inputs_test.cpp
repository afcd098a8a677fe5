// Every operation that takes a body from an earlier feature leaves that body exactly as it was: the rebuild cache
// keeps the states after earlier features and hands their shapes to later features, so an operation that wrote
// into its input (a tolerance, a pcurve, a mark on a smooth edge, a mesh) would change what the next rebuild from
// the same state starts with.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <BRep_Curve3D.hxx>
#include <BRep_CurveOn2Surfaces.hxx>
#include <BRep_CurveOnClosedSurface.hxx>
#include <BRep_CurveOnSurface.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_PointRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_TVertex.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pnt2d.hxx>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "kernel_test.h"
#include "occt/bindings.h"
#include "occt/dressup.h"
#include "occt/exchange.h"
#include "occt/offset.h"
#include "occt/refs.h"
#include "occt/stitch.h"
#include "occt/sweep.h"
#include "occt/thread.h"
#include "outcome.h"
#include "plate_doc.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_cache.h"
#include "temp_dir.h"
#include "test_shapes.h"

namespace korvel {
namespace {

using testing::take;

std::string text(const char* format, auto... values) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, values...);
  return buf;
}

const char* orientation(TopAbs_Orientation o) {
  static const char* const names[] = {"+", "-", "i", "e"};
  return names[o];
}

std::string place(const TopLoc_Location& l) {
  if (l.IsIdentity()) return "at rest";
  const gp_Trsf t = l.Transformation();
  return text("moved %.12g %.12g %.12g", t.TranslationPart().X(), t.TranslationPart().Y(), t.TranslationPart().Z());
}

std::string point_text(const gp_Pnt& p) { return text(" (%.17g %.17g %.17g)", p.X(), p.Y(), p.Z()); }

// What an edge's representation holds: the kind, the geometry it points at and where that geometry lies at the
// ends and the middle of its parameter range (a curve or surface changed in place shows there).
std::string representation(const Handle(BRep_CurveRepresentation)& r) {
  std::string out = r->DynamicType()->Name();
  const auto g = Handle(BRep_GCurve)::DownCast(r);
  if (g.IsNull()) return out;
  double first, last;
  g->Range(first, last);
  out += text(" range %.17g %.17g", first, last);
  const double at[] = {first, 0.5 * (first + last), last};
  if (const auto c = Handle(BRep_Curve3D)::DownCast(r); !c.IsNull() && !c->Curve3D().IsNull()) {
    out += text(" curve %p", c->Curve3D().get());
    for (double t : at) out += point_text(c->Curve3D()->Value(t));
  }
  if (const auto c = Handle(BRep_CurveOnSurface)::DownCast(r)) {
    out += text(" on %p pcurve %p", c->Surface().get(), c->PCurve().get());
    for (double t : at) {
      const gp_Pnt2d uv = c->PCurve()->Value(t);
      out += text(" (%.17g %.17g)", uv.X(), uv.Y()) + point_text(c->Surface()->Value(uv.X(), uv.Y()));
    }
  }
  if (const auto c = Handle(BRep_CurveOnClosedSurface)::DownCast(r)) out += text(" pcurve2 %p", c->PCurve2().get());
  return out;
}

// The marks of smooth joins are no curves: the faces' surfaces and how smoothly they meet there.
std::string join_mark(const Handle(BRep_CurveRepresentation)& r) {
  const auto c = Handle(BRep_CurveOn2Surfaces)::DownCast(r);
  if (c.IsNull()) return {};
  return text(" between %p %p continuity %d", c->Surface().get(), c->Surface2().get(), int(c->Continuity()));
}

// Every element of the shape and everything its elements hold, one line each: the measure of the whole, each
// element's orientation, place, flags and children, each vertex's point and tolerance, each edge's tolerance,
// flags and representations (its 3D curve, its pcurve on each face, the marks of smooth joins, polygons), each
// face's surface, tolerance and mesh.
std::vector<std::string> fingerprint(const TopoDS_Shape& shape) {
  std::vector<std::string> lines;
  GProp_GProps volume, area;
  BRepGProp::VolumeProperties(shape, volume);
  BRepGProp::SurfaceProperties(shape, area);
  lines.push_back(text("volume %.12g area %.12g", volume.Mass(), area.Mass()));
  lines.push_back(std::string("shape ") + orientation(shape.Orientation()) + " " + place(shape.Location()));
  TopTools_IndexedMapOfShape all;
  for (int type = TopAbs_COMPOUND; type < TopAbs_SHAPE; ++type)
    TopExp::MapShapes(shape, static_cast<TopAbs_ShapeEnum>(type), all);
  for (int i = 1; i <= all.Extent(); ++i) {
    const TopoDS_Shape& s = all(i);
    const Handle(TopoDS_TShape)& t = s.TShape();
    std::string line = text("%d type %d %s closed %d orientable %d children", i, int(s.ShapeType()),
                            place(s.Location()).c_str(), int(t->Closed()), int(t->Orientable()));
    for (TopoDS_Iterator it(s, /*cumOri=*/Standard_False, /*cumLoc=*/Standard_False); it.More(); it.Next())
      line += text(" %d%s", all.FindIndex(it.Value()), orientation(it.Value().Orientation()));
    if (const auto v = Handle(BRep_TVertex)::DownCast(t)) {
      line +=
          text(" point %.17g %.17g %.17g tolerance %.17g", v->Pnt().X(), v->Pnt().Y(), v->Pnt().Z(), v->Tolerance());
      for (const Handle(BRep_PointRepresentation)& p : v->Points())
        line += text(" | %s at %.17g", p->DynamicType()->Name(), p->Parameter());
    }
    if (const auto e = Handle(BRep_TEdge)::DownCast(t)) {
      line += text(" tolerance %.17g same parameter %d same range %d degenerated %d", e->Tolerance(),
                   int(e->SameParameter()), int(e->SameRange()), int(e->Degenerated()));
      for (const Handle(BRep_CurveRepresentation)& r : e->Curves()) line += " | " + representation(r) + join_mark(r);
    }
    if (const auto f = Handle(BRep_TFace)::DownCast(t))
      line += text(" surface %p tolerance %.17g natural %d mesh %p", f->Surface().get(), f->Tolerance(),
                   int(f->NaturalRestriction()), f->Triangulation().get());
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> fingerprint(const ShapeHandle& h) {
  TopoDS_Shape s;
  EXPECT_TRUE(kernel::registry_get(h.raw(), s));
  return fingerprint(s);
}

// The first line where two fingerprints part, or the empty text when they agree.
std::string first_change(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (before[i] != after[i]) return "was:  " + before[i] + "\nnow:  " + after[i];
  if (before.size() != after.size()) return text("%zu lines became %zu", before.size(), after.size());
  return {};
}

using Inputs = std::vector<ShapeHandle>;

// A 20 x 30 x 10 block at the origin.
ShapeHandle block() { return testing::box(0, 0, 0, 20, 30, 10); }

// The block with its top edge at x = 20 rounded to radius 3: faces that meet smoothly.
ShapeHandle rounded_block() { return take(fillet_edges(block(), {{20, 15, 10}}, 3)); }

// A point on that round, halfway round it.
constexpr double kHalfRound = 3 * 0.7071067811865476;
const Vec3 kOnTheRound{17 + kHalfRound, 15, 7 + kHalfRound};
const std::string kOnTheRoundText = vec_text(kOnTheRound[0], kOnTheRound[1], kOnTheRound[2]);

// The block with a round hole of radius 4 through it at (10, 15).
ShapeHandle holed_block() {
  ShapeHandle drill = take(make_cylinder({10, 15, -1}, {0, 0, 1}, 4, 12));
  return take(boolean_shapes(block(), drill, BooleanOp::cut));
}

// A rod of radius 5 standing 20 high on the origin.
ShapeHandle rod() { return take(make_cylinder({0, 0, 0}, {0, 0, 1}, 5, 20)); }

// A slot 30 long and 10 wide with round ends, 5 high: its flat sides meet the round ends smoothly.
ShapeHandle slot() {
  const std::vector<Seg> loop{seg::Line{{0, 0}, {30, 0}}, seg::Arc{{30, 0}, {30, 10}, {35, 5}},
                              seg::Line{{30, 10}, {0, 10}}, seg::Arc{{0, 10}, {0, 0}, {-5, 5}}};
  return take(extrude_profile(take(profile_face(testing::kXY, {loop})), {0, 0, 5}));
}

// A vase turned about the z axis from a profile with a curved side: a surface of revolution, which the exchange
// files take as a B-spline.
ShapeHandle vase() {
  const PlaneFrame xz{0, 0, 0, 1, 0, 0, 0, -1, 0};
  const std::vector<Seg> loop{seg::Line{{0, 0}, {10, 0}}, seg::Spline{{{10, 0}, {6, 5}, {8, 10}}},
                              seg::Line{{8, 10}, {0, 10}}, seg::Line{{0, 10}, {0, 0}}};
  return take(revolve_profile(take(profile_face(xz, {loop})), {0, 0, 0}, {0, 0, 1}, 2 * 3.141592653589793));
}

// A floor 40 x 20 x 5 and a wall 5 thick rising to 40 at x = 0.
ShapeHandle l_part() { return take(fuse_shapes(testing::box(0, 0, 0, 40, 20, 5), testing::box(0, 0, 5, 5, 20, 35))); }

// A mesh box 20 x 30 x 10, its top a fan of four triangles about (10, 15, 10): coplanar faces meeting smoothly.
ShapeHandle mesh_box() {
  const std::vector<float> positions{0,  0,  0, 20, 0,  0,  20, 30, 0,  0,  30, 0,  0, 0,
                                     10, 20, 0, 10, 20, 30, 10, 0,  30, 10, 10, 15, 10};
  const std::vector<std::uint32_t> triangles{4, 5, 8, 5, 6, 8, 6, 7, 8, 7, 4, 8, 0, 2, 1, 0, 3, 2, 0, 1, 5,
                                             0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  return take(mesh_to_solid(positions, triangles));
}

// The freeform body of a cage box [-10, 10]^3 with its top four edges creased: B-spline faces.
const std::string kFormFeature =
    R"({"id":"f","type":"form","verts":[[-10,-10,-10],[10,-10,-10],[10,10,-10],[-10,10,-10],[-10,-10,10],[10,-10,10],)"
    R"([10,10,10],[-10,10,10]],"faces":[[0,3,2,1],[4,5,6,7],[0,1,5,4],[1,2,6,5],[2,3,7,6],[3,0,4,7]],)"
    R"("creases":[[4,5],[6,5],[6,7],[4,7]]})";

ShapeHandle form_body() {
  const RebuildOutput out = rebuild_text(features_doc({kFormFeature}));
  EXPECT_EQ(out.bodies.size(), 1u);
  return out.bodies.empty() ? ShapeHandle() : take(out.bodies[0].copy());
}

// The point of the body's element of that kind nearest `near`.
Vec3 point_on(const ShapeHandle& body, SnapKind kind, const Vec3& near) {
  const std::optional<RefGeometry> g = snap_reference(body, kind, near);
  EXPECT_TRUE(g.has_value());
  if (!g) return near;
  return std::visit(
      [](const auto& r) {
        if constexpr (requires { r.point; }) {
          return r.point;
        } else {
          return r.centre;
        }
      },
      *g);
}

template <class... Makers>
std::function<Inputs()> inputs(Makers... makers) {
  return [=] {
    Inputs out;
    (out.push_back(makers()), ...);
    return out;
  };
}

// Runs the operation on the inputs; the operation must succeed, or the row shows nothing.
struct OperationCase {
  const char* name;
  std::function<Inputs()> make;
  std::function<Result<ShapeHandle>(const Inputs&)> run;
};

// What a query or a file write comes to here: its failure's text, or no shape.
template <class T>
std::string failure_text(const Result<T>& r) {
  return r.ok() ? std::string() : r.error();
}

template <class T>
Result<ShapeHandle> no_shape(const Result<T>& r) {
  if (!r.ok()) return fail(r.error());
  return ShapeHandle();
}

const Transform3x4 kMirrorX{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

const std::vector<OperationCase>& operation_cases() {
  static const std::vector<OperationCase> cases = {
      {"fillet", inputs(block),
       [](const Inputs& in) {
         return fillet_edges(in[0], {{20, 15, 10}}, 2);
       }},
      {"fillet beside a round", inputs(rounded_block),
       [](const Inputs& in) {
         return fillet_edges(in[0], {{0, 15, 10}}, 2);
       }},
      {"fillet of a mesh box", inputs(mesh_box),
       [](const Inputs& in) {
         return fillet_edges(in[0], {{10, 0, 0}}, 1);
       }},
      {"chamfer", inputs(block),
       [](const Inputs& in) {
         return chamfer_edges(in[0], {{20, 15, 10}}, 1);
       }},
      {"chamfer beside a round", inputs(rounded_block),
       [](const Inputs& in) {
         return chamfer_edges(in[0], {{0, 15, 10}}, 1);
       }},
      {"draft of a slot", inputs(slot),
       [](const Inputs& in) {
         return draft_faces(in[0], {{15, 0, 2}}, {0, 0, 1}, 0.1, {0, 0, 0}, {0, 0, 1});
       }},
      {"draft", inputs(block),
       [](const Inputs& in) {
         return draft_faces(in[0], {{20, 15, 5}}, {0, 0, 1}, 0.1, {0, 0, 0}, {0, 0, 1});
       }},
      {"delete face", inputs(holed_block),
       [](const Inputs& in) {
         return delete_faces(in[0], {{14, 15, 5}});
       }},
      {"shell", inputs(block),
       [](const Inputs& in) {
         return shell_solid(in[0], {{10, 15, 10}}, 2);
       }},
      {"shell of a rounded body", inputs(rounded_block),
       [](const Inputs& in) {
         return shell_solid(in[0], {{10, 15, 0}}, 1);
       }},
      {"shell of a mesh box", inputs(mesh_box),
       [](const Inputs& in) {
         return shell_solid(in[0], {{10, 15, 0}}, 2);
       }},
      {"shell of a slot", inputs(slot),
       [](const Inputs& in) {
         return shell_solid(in[0], {{15, 5, 5}}, 1);
       }},
      {"closed shell", inputs(block), [](const Inputs& in) { return shell_solid(in[0], {}, 2); }},
      {"offset outwards", inputs(block), [](const Inputs& in) { return offset_shape(in[0], 1); }},
      {"offset inwards", inputs(block), [](const Inputs& in) { return offset_shape(in[0], -1); }},
      {"offset of a rounded body", inputs(rounded_block), [](const Inputs& in) { return offset_shape(in[0], 1); }},
      {"offset of a slot", inputs(slot), [](const Inputs& in) { return offset_shape(in[0], 1); }},
      {"offset of a slot inwards", inputs(slot), [](const Inputs& in) { return offset_shape(in[0], -1); }},
      {"offset of a holed block", inputs(holed_block), [](const Inputs& in) { return offset_shape(in[0], 1); }},
      {"offset of a holed block inwards", inputs(holed_block),
       [](const Inputs& in) { return offset_shape(in[0], -1); }},
      {"offset of an L", inputs(l_part), [](const Inputs& in) { return offset_shape(in[0], 2); }},
      {"offset of an L inwards", inputs(l_part), [](const Inputs& in) { return offset_shape(in[0], -1); }},
      {"offset of a freeform body", inputs(form_body), [](const Inputs& in) { return offset_shape(in[0], 1); }},
      {"shell of a freeform body", inputs(form_body),
       [](const Inputs& in) {
         return shell_solid(in[0], {point_on(in[0], SnapKind::Face, {0, 0, 30})}, 1);
       }},
      {"closed shell of a freeform body", inputs(form_body),
       [](const Inputs& in) { return shell_solid(in[0], {}, 1); }},
      {"fillet of a freeform body", inputs(form_body),
       [](const Inputs& in) {
         return fillet_edges(in[0], {point_on(in[0], SnapKind::Edge, {0, -12, 12})}, 1);
       }},
      {"chamfer of a freeform body", inputs(form_body),
       [](const Inputs& in) {
         return chamfer_edges(in[0], {point_on(in[0], SnapKind::Edge, {0, -12, 12})}, 1);
       }},
      {"thicken a freeform face", inputs(form_body),
       [](const Inputs& in) {
         return thicken_face(in[0], point_on(in[0], SnapKind::Face, {0, 0, 30}), 1);
       }},
      {"cut a freeform body", inputs(form_body, rod),
       [](const Inputs& in) { return boolean_shapes(in[0], in[1], BooleanOp::cut); }},
      {"split a freeform body", inputs(form_body),
       [](const Inputs& in) {
         return split_body(in[0], {0, 0, 1}, {0, 0, 1});
       }},
      {"thicken a surface", inputs([] { return testing::rect_face(0, 0, 20, 30); }),
       [](const Inputs& in) { return thicken_surface(in[0], 2); }},
      {"thicken a face", inputs(block),
       [](const Inputs& in) {
         return thicken_face(in[0], {10, 15, 10}, 2);
       }},
      {"thicken a round face", inputs(rounded_block),
       [](const Inputs& in) { return thicken_face(in[0], kOnTheRound, 1); }},
      {"thicken a mesh face", inputs(mesh_box),
       [](const Inputs& in) {
         return thicken_face(in[0], {12, 15, 10}, 2);
       }},
      {"thicken a face unoriented", inputs(block),
       [](const Inputs& in) {
         return thicken_face_unoriented(in[0], {10, 15, 0}, 2);
       }},
      {"fuse", inputs(block, rod), [](const Inputs& in) { return boolean_shapes(in[0], in[1], BooleanOp::fuse); }},
      {"cut", inputs(rounded_block, rod),
       [](const Inputs& in) { return boolean_shapes(in[0], in[1], BooleanOp::cut); }},
      {"common", inputs(block, rod), [](const Inputs& in) { return boolean_shapes(in[0], in[1], BooleanOp::common); }},
      {"fuse on coplanar faces", inputs(rounded_block, [] { return testing::box(-10, 5, 0, 15, 20, 10); }),
       [](const Inputs& in) { return boolean_shapes(in[0], in[1], BooleanOp::fuse); }},
      {"fuse all", inputs(block, rod, [] { return testing::box(15, 20, 5, 20, 20, 20); }),
       [](const Inputs& in) { return fuse_all(in); }},
      {"split a mesh box", inputs(mesh_box),
       [](const Inputs& in) {
         return split_body(in[0], {0, 0, 5}, {0, 0, 1});
       }},
      {"split", inputs(rounded_block),
       [](const Inputs& in) {
         return split_body(in[0], {10, 0, 0}, {1, 0, 0});
       }},
      {"section", inputs(holed_block),
       [](const Inputs& in) {
         return section_body(in[0], {0, 0, 5}, {0, 0, 1});
       }},
      {"mirror", inputs(rounded_block), [](const Inputs& in) { return transform_shape(in[0], kMirrorX); }},
      {"move", inputs(rounded_block),
       [](const Inputs& in) {
         return translate_shape(in[0], {1, 2, 3});
       }},
      {"compound", inputs(block, rod), [](const Inputs& in) { return make_compound(in); }},
      {"copies on the shape", inputs(holed_block),
       [](const Inputs& in) -> Result<ShapeHandle> {
         const Transform3x4 places[] = {kMirrorX, {1, 0, 0, 20, 0, 1, 0, 0, 0, 0, 1, 0}};
         return no_shape(copies_on_shape(in[0], places));
       }},
      {"stitch",
       inputs([] { return testing::rect_face(0, 0, 10, 10); }, [] { return testing::rect_face(10, 0, 20, 10); }),
       [](const Inputs& in) {
         return stitch_faces({in[0], in[1]}, 1e-3);
       }},
      {"thread", inputs(rod),
       [](const Inputs& in) {
         return cut_thread(in[0], {0, 0, 20}, {0, 0, -1}, 5, 1.5, 4, true);
       }},
      {"thread in a hole", inputs(holed_block),
       [](const Inputs& in) {
         return cut_thread(in[0], {10, 15, 10}, {0, 0, -1}, 4, 1, 5, false);
       }},
      {"rib", inputs(l_part),
       [](const Inputs& in) -> Result<ShapeHandle> {
         const PlaneFrame across{0, 10, 0, 1, 0, 0, 0, -1, 0};
         ShapeHandle line = take(path_wire(across, {seg::Line{{5, 30}, {35, 5}}}));
         return make_rib(in[0], line, across, 2);
       }},
      {"display mesh", inputs(rounded_block),
       [](const Inputs& in) -> Result<ShapeHandle> { return no_shape(tessellate_shape(in[0], 0.1, 0.3)); }},
      {"hidden lines", inputs(holed_block),
       [](const Inputs& in) -> Result<ShapeHandle> {
         return no_shape(project_edges_hlr(in[0], {0, -1, 0}, {1, 0, 0}, 0.1));
       }},
      {"measures", inputs(rounded_block, rod),
       [](const Inputs& in) -> Result<ShapeHandle> {
         for (const std::string& e :
              {failure_text(mass_properties(in[0])), failure_text(face_mass_properties(in[0])),
               failure_text(is_valid_shape(in[0])), failure_text(shape_distance(in[0], in[1])),
               failure_text(body_parts(in[0])), failure_text(solid_volumes(in[0])), failure_text(bounding_box(in[0]))})
           if (!e.empty()) return fail(e);
         return ShapeHandle();
       }},
      {"picks", inputs(rounded_block),
       [](const Inputs& in) -> Result<ShapeHandle> {
         if (!snap_reference(in[0], SnapKind::Edge, {10, 30, 10}) ||
             !snap_reference(in[0], SnapKind::Face, kOnTheRound))
           return fail("nothing to snap to");
         const std::optional<std::string> name = element_name_at(in[0], SnapKind::Face, kOnTheRound);
         if (const std::string e = failure_text(snap_axis_point(in[0], SnapKind::Face, {10, 15, 12}, {0, 0, 1}, 5));
             !e.empty())
           return fail(e);
         if (name && !name->empty()) {
           if (const std::string e = failure_text(find_named(in[0], SnapKind::Face, *name, kOnTheRound)); !e.empty())
             return fail(e);
         }
         return no_shape(named_copy(in[0], "copy"));
       }},
      {"STEP export", inputs(rounded_block, vase),
       [](const Inputs& in) {
         testing::TempDir dir;
         return no_shape(write_step_iges(in, {"block", "vase"}, {}, "part", false, dir.file("part.step")));
       }},
      {"IGES export", inputs(rounded_block, vase),
       [](const Inputs& in) {
         testing::TempDir dir;
         return no_shape(write_step_iges(in, {"block", "vase"}, {}, "part", true, dir.file("part.igs")));
       }},
      {"offset of a vase", inputs(vase), [](const Inputs& in) { return offset_shape(in[0], 1); }},
      {"STL export", inputs(rounded_block),
       [](const Inputs& in) {
         testing::TempDir dir;
         return no_shape(write_stl(in[0], dir.file("part.stl"), 0.1));
       }},
  };
  return cases;
}

// The inputs of each operation, measured before and after it ran, with the result still alive (a result that
// shares the input's elements and was changed after the operation would show too).
TEST(KeptInputs, EveryOperationLeavesItsInputsAsTheyWere) {
  for (const OperationCase& c : operation_cases()) {
    SCOPED_TRACE(c.name);
    const Inputs in = c.make();
    std::vector<std::vector<std::string>> before;
    for (const ShapeHandle& h : in) before.push_back(fingerprint(h));
    const Result<ShapeHandle> r = c.run(in);
    if (!r.ok()) {
      ADD_FAILURE() << c.name << " must succeed to show anything: " << r.error();
      continue;
    }
    for (std::size_t i = 0; i < in.size(); ++i)
      EXPECT_EQ(first_change(before[i], fingerprint(in[i])), "") << c.name << " changed input " << i;
  }
}

// A feature that changed the state it was given would change the state the cache keeps before it: the next
// rebuild from that state, with another feature after it, would then differ from a rebuild from nothing.
struct Base {
  std::string head, tail;  // the document around the feature under test
  std::size_t features;    // before the feature under test
  std::string follow;      // the other document's feature after the same state, with the id "c"
  std::string with(const std::string& feature) const { return head + "," + feature + tail; }
};

// The 20 x 30 x 10 block with its top edge at x = 20 rounded to radius 3; after it, a chamfer of the back top edge,
// which runs on round the round (a chamfer follows the edges that meet smoothly) and so reads the marks of smooth
// joins and the tolerances there.
const Base& rounded_block_base() {
  static const Base base{R"({"features":[)" + plate_features(20, 30, 10) +
                             R"(,{"id":"r","type":"fillet","edges":[{"body":0,"p":[20,15,10]}],"radius":3})",
                         "]}", 3, R"({"id":"c","type":"chamfer","edges":[{"body":0,"p":[10,30,10]}],"distance":1})"};
  return base;
}

// The mesh box of mesh_box() made into a solid; after it, a chamfer of its bottom edge at y = 0.
const Base& mesh_box_base() {
  static const Base base{
      R"({"features":[{"id":"ms","type":"meshSolid","mesh":"m1"})",
      R"(],"meshes":[{"id":"m1","positions":[0,0,0, 20,0,0, 20,30,0, 0,30,0, 0,0,10, 20,0,10, 20,30,10, 0,30,10, )"
      R"(10,15,10],"indices":[4,5,8, 5,6,8, 6,7,8, 7,4,8, 0,2,1, 0,3,2, 0,1,5, 0,5,4, 1,2,6, 1,6,5, 2,3,7, 2,7,6, )"
      R"(3,0,4, 3,4,7]}]})",
      1, R"({"id":"c","type":"chamfer","edges":[{"body":0,"p":[10,0,0]}],"distance":0.5})"};
  return base;
}

// The freeform body of form_body(); after it, a fillet of one of its creased top edges.
const Base& form_base() {
  static const Base base = [] {
    const Vec3 p = point_on(form_body(), SnapKind::Edge, {0, -12, 12});
    return Base{
        R"({"features":[)" + kFormFeature, "]}", 1,
        R"({"id":"c","type":"fillet","edges":[{"body":0,"p":)" + vec_text(p[0], p[1], p[2]) + R"(}],"radius":1})"};
  }();
  return base;
}

// A feature record with the picked point written in.
std::string with_point(const std::string& before, const Vec3& p, const std::string& after) {
  return before + vec_text(p[0], p[1], p[2]) + after;
}

struct CachedCase {
  const char* name;
  const Base& base;
  std::string feature;  // with the id "x"
};

TEST(KeptInputs, CachedRebuildsAfterEachOperationMatchFreshOnes) {
  const Base& rounded = rounded_block_base();
  const Base& mesh = mesh_box_base();
  const Base& form = form_base();
  const Vec3 form_top = point_on(form_body(), SnapKind::Face, {0, 0, 30});
  const std::vector<CachedCase> cases = {
      {"fillet", rounded, R"({"id":"x","type":"fillet","edges":[{"body":0,"p":[0,15,10]}],"radius":2})"},
      {"fillet of a mesh box", mesh, R"({"id":"x","type":"fillet","edges":[{"body":0,"p":[0,15,0]}],"radius":1})"},
      {"chamfer", rounded, R"({"id":"x","type":"chamfer","edges":[{"body":0,"p":[0,15,10]}],"distance":1})"},
      {"draft", rounded,
       R"({"id":"x","type":"draft","faces":[{"body":0,"p":[0,15,5]}],"pull":[0,0,1],"angle":5,)"
       R"("fixedOrigin":[0,0,0],"fixedNormal":[0,0,1]})"},
      {"delete face", rounded, R"({"id":"x","type":"deleteFace","faces":[{"body":0,"p":)" + kOnTheRoundText + "}]}"},
      {"shell", rounded, R"({"id":"x","type":"shell","faces":[{"body":0,"p":[10,15,0]}],"thickness":1})"},
      {"shell of a mesh box", mesh, R"({"id":"x","type":"shell","faces":[{"body":0,"p":[10,15,0]}],"thickness":2})"},
      {"offset", rounded, R"({"id":"x","type":"thicken","mode":"body","body":0,"distance":1})"},
      {"offset inwards", rounded, R"({"id":"x","type":"thicken","mode":"body","body":0,"distance":-1})"},
      {"thicken a face", rounded, R"({"id":"x","type":"thicken","faces":[{"body":0,"p":[10,15,0]}],"distance":2})"},
      {"thicken the round", rounded,
       R"({"id":"x","type":"thicken","faces":[{"body":0,"p":)" + kOnTheRoundText + R"(}],"distance":1})"},
      {"thicken a mesh face", mesh, R"({"id":"x","type":"thicken","faces":[{"body":0,"p":[12,15,10]}],"distance":2})"},
      {"split", rounded, R"({"id":"x","type":"split","body":0,"origin":[18,0,0],"normal":[1,0,0]})"},
      {"split a mesh box", mesh, R"({"id":"x","type":"split","body":0,"origin":[0,0,5],"normal":[0,0,1]})"},
      {"mirror", rounded, R"({"id":"x","type":"mirror","body":0,"origin":[0,0,0],"normal":[1,0,0]})"},
      {"pattern", rounded, R"({"id":"x","type":"patternRect","body":0,"dir1":[1,0,0],"count1":2,"spacing1":15})"},
      {"hole", rounded,
       R"({"id":"x","type":"hole","body":0,"normal":[0,0,1],"positions":[[10,15,10]],"diameter":4,"depth":5})"},
      {"move", rounded, R"({"id":"x","type":"moveBody","body":0,"copy":true,"translate":[30,0,0]})"},
      {"cut", rounded, rect_extrusion("s2", "x", 5, 5, 15, 25, 4, "cut")},
      {"join", rounded, rect_extrusion("s2", "x", 15, 5, 30, 25, 4, "join")},
      {"thread", rounded,
       R"({"id":"x","type":"thread","body":0,"origin":[10,30,5],"axis":[0,-1,0],"radius":3,"pitch":1,"length":4,)"
       R"("modeled":true})"},
      {"offset of a freeform body", form, R"({"id":"x","type":"thicken","mode":"body","body":0,"distance":1})"},
      {"shell of a freeform body", form,
       with_point(R"({"id":"x","type":"shell","faces":[{"body":0,"p":)", form_top, R"(}],"thickness":1})")},
      {"thicken a freeform face", form,
       with_point(R"({"id":"x","type":"thicken","faces":[{"body":0,"p":)", form_top, R"(}],"distance":1})")},
      {"split a freeform body", form, R"({"id":"x","type":"split","body":0,"origin":[0,0,1],"normal":[0,0,1]})"},
  };
  // The document with the feature after each state, built from nothing once per state.
  std::map<const Base*, std::string> fresh_afters;
  for (const Base* base : {&rounded, &mesh, &form}) {
    const std::string after = base->with(base->follow);
    ASSERT_EQ(error_of(rebuild_text(after), "c"), "");
    fresh_afters[base] = build_rebuild_bundle(after, nullptr).value();
  }
  for (const CachedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = c.base.with(c.feature), after = c.base.with(c.base.follow);
    if (const std::string failed = error_of(rebuild_text(doc), "x"); !failed.empty()) {
      ADD_FAILURE() << c.name << " must succeed to show anything: " << failed;
      continue;
    }
    const std::string fresh = build_rebuild_bundle(doc, nullptr).value();
    RebuildCache cache(256.0 * 1024 * 1024);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(build_rebuild_bundle(doc, &cache).value(), fresh) << "round " << round;
      EXPECT_EQ(build_rebuild_bundle(after, &cache).value(), fresh_afters.at(&c.base)) << "round " << round;
    }
    EXPECT_GE(cache.stats().features_reused, 3 * c.base.features) << "the state before it was not taken from the cache";
  }
}

}  // namespace
}  // namespace korvel
