// The form arm's check on bodies of patch faces: a sound form passes, and a form body with a gap, a face
// turned against its neighbours or its faces all pointing inwards fails with the arm's own text. The
// checker runs its checks on the worker's cores; its verdict must be the one it gives checking alone.
#include <gtest/gtest.h>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>

#include <algorithm>
#include <cmath>
#include <string>

#include "../kernel/kernel_test.h"
#include "cages.h"
#include "form_bodies.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "occt/bindings.h"
#include "rebuild/body_guard.h"

namespace korvel {
namespace {

using testing::body_of;
using testing::Cage;
using testing::shape_of;

ShapeHandle own(const TopoDS_Shape& s) { return ShapeHandle(static_cast<std::uint32_t>(kernel::registry_put(s))); }

// The form's faces gathered into a new solid's shell, leaving out face `skip` and turning face `flip` over (-1:
// none).
TopoDS_Shape reshelled(const TopoDS_Shape& form, int skip, int flip) {
  BRep_Builder b;
  TopoDS_Shell shell;
  b.MakeShell(shell);
  int n = 0;
  for (TopExp_Explorer ex(form, TopAbs_FACE); ex.More(); ex.Next(), ++n) {
    if (n == skip) continue;
    b.Add(shell, n == flip ? ex.Current().Reversed() : ex.Current());
  }
  shell.Closed(skip < 0);
  return BRepBuilderAPI_MakeSolid(shell).Solid();
}

struct FormGuardCase {
  const char* label;
  Cage cage;
  TopoDS_Shape (*broken)(const TopoDS_Shape& form);  // the form body made wrong, or as it is
  std::string error;                                 // empty: sound
};

void PrintTo(const FormGuardCase& c, std::ostream* os) { *os << c.label; }

class FormGuard : public testing::KernelTestP<FormGuardCase> {};

TEST_P(FormGuard, RefusesABrokenFormBodyWithTheArmsText) {
  const FormGuardCase& c = GetParam();
  ShapeHandle form = body_of(c.cage);
  ASSERT_TRUE(form);
  const TopoDS_Shape shape = c.broken(shape_of(form));
  ShapeHandle body = own(shape);
  auto checked = sound_body(std::move(body), kFormFaults);
  if (c.error.empty()) {
    EXPECT_TRUE(checked.ok()) << checked.error();
  } else {
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), c.error);
  }
  // The check the guard ran, against the checker working alone on the same shape.
  ShapeHandle again = own(shape);
  EXPECT_EQ(occt_check_valid(again.raw()) == 1,
            BRepCheck_Analyzer(shape, /*GeomControls=*/Standard_True, /*theIsParallel=*/Standard_False).IsValid());
}

TopoDS_Shape as_made(const TopoDS_Shape& form) { return form; }

INSTANTIATE_TEST_SUITE_P(Table, FormGuard,
                         ::testing::Values(FormGuardCase{"Box", testing::box_cage(10), as_made, ""},
                                           FormGuardCase{"Torus", testing::torus_cage(6, 4, 30, 10), as_made, ""},
                                           FormGuardCase{"Sheet", testing::fan_cage(), as_made, ""},
                                           FormGuardCase{"BoxWithAGap", testing::box_cage(10),
                                                         [](const TopoDS_Shape& f) { return reshelled(f, 0, -1); },
                                                         std::string(kFormFaults.not_valid)},
                                           FormGuardCase{"BoxWithAFaceTurned", testing::box_cage(10),
                                                         [](const TopoDS_Shape& f) { return reshelled(f, -1, 1); },
                                                         std::string(kFormFaults.not_valid)},
                                           FormGuardCase{"TorusWithAFaceTurned", testing::torus_cage(6, 4, 30, 10),
                                                         [](const TopoDS_Shape& f) { return reshelled(f, -1, 2); },
                                                         std::string(kFormFaults.not_valid)},
                                           FormGuardCase{"BoxInsideOut", testing::box_cage(10),
                                                         [](const TopoDS_Shape& f) { return f.Reversed(); },
                                                         std::string(kFormFaults.inside_out)}),
                         testing::by_label);

// The guard reads a form solid's volume from its patches, as its measures are; it must be the volume the faces
// enclose, sign included, or an inside-out form would pass (or a sound one fail).
struct VolumeCase {
  const char* label;
  Cage cage;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.label; }

Cage wound_inwards(Cage c) {
  for (auto& f : c.faces) std::reverse(f.begin(), f.end());
  return c;
}

class FormGuardVolume : public testing::KernelTestP<VolumeCase> {};

TEST_P(FormGuardVolume, IsTheVolumeItsFacesEnclose) {
  ShapeHandle form = body_of(GetParam().cage);
  ASSERT_TRUE(form);
  auto volumes = solid_volumes(form);
  auto faces = face_mass_properties(form);
  ASSERT_TRUE(volumes && faces);
  ASSERT_EQ(volumes->size(), 1u);
  EXPECT_NEAR((*volumes)[0], faces->volume, 1e-4 * std::abs(faces->volume));
  EXPECT_EQ((*volumes)[0] > 0, faces->volume > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cages, FormGuardVolume,
    ::testing::Values(VolumeCase{"Box", testing::box_cage(10)}, VolumeCase{"CreasedBox", testing::creased_box_cage(10)},
                      VolumeCase{"Torus", testing::torus_cage(6, 4, 30, 10)},
                      VolumeCase{"BoxWoundInwards", wound_inwards(testing::box_cage(10))},
                      VolumeCase{"TorusWoundInwards", wound_inwards(testing::torus_cage(6, 4, 30, 10))}),
    testing::by_label);

}  // namespace
}  // namespace korvel
