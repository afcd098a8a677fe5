// Form features in a kernel document: each adds a new last body, a bad cage fails its feature alone, and a
// rebuild through the cache gives the cold bundle byte for byte, also after the form-surface table dropped
// the kept bodies' surfaces.
#include <gtest/gtest.h>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <string>

#include "cages.h"
#include "form/build_form.h"
#include "kernel/form/form_surface.h"
#include "kernel/occt.h"
#include "model/document.h"
#include "rebuild/apply.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_cache.h"

namespace korvel {
namespace {

using testing::Cage;
using testing::form_feature;

Cage moved(Cage c, double dx) {
  for (auto& v : c.verts) v[0] += dx;
  return c;
}

std::string form_document() {
  return R"({"features":[)" + form_feature("box", testing::box_cage(10)) + "," +
         form_feature("creased", moved(testing::creased_box_cage(5), 40)) + "," +
         form_feature("fan", moved(testing::fan_cage(), -40)) + "," +
         form_feature("torus", moved(testing::torus_cage(6, 4, 12, 4), 90)) + "]}";
}

TEST(FormArm, EachFormAddsANewLastBodyAndABadCageFailsAlone) {
  Cage bad = testing::box_cage();
  bad.faces[2][1] = 8;  // one past the last vertex
  const std::string text = R"({"features":[)" + form_feature("box", testing::box_cage(10)) + "," +
                           form_feature("bad", bad) + "," + form_feature("fan", moved(testing::fan_cage(), 30)) + "]}";
  auto doc = document_from_json(text);
  ASSERT_TRUE(doc) << doc.error();
  const int before = occt_registry_count();
  {
    RebuildOutput out = rebuild_document(*doc);
    ASSERT_EQ(out.features.size(), 3u);
    EXPECT_TRUE(out.features[0].ok);
    EXPECT_FALSE(out.features[1].ok);
    EXPECT_EQ(out.features[1].error.value_or(""), "form face uses a missing vertex");
    EXPECT_TRUE(out.features[2].ok) << out.features[2].error.value_or("");
    ASSERT_EQ(out.bodies.size(), 2u);
    EXPECT_EQ(occt_count_solids(out.bodies[0].raw()), 1);
    EXPECT_EQ(occt_count_solids(out.bodies[1].raw()), 0) << "the open fan is the last body, a surface";
  }
  EXPECT_EQ(occt_registry_count(), before);
}

// A one-sided cut tells whether it bites from the volume it removed. A form body's known volume (exact) against
// its unchanged copy's integrated one (off by 1e-4) once made a tool far away seem to bite, so a cut drawn away
// from the material was never turned round into it.
TEST(FormArm, ACutFarFromAFormBodySeemedToBiteByTheIntegrationsDifference) {
  auto form = build_form(testing::box_cage(10).verts, testing::box_cage(10).faces, {});
  ASSERT_TRUE(form) << form.error();
  std::vector<ShapeHandle> bodies;
  bodies.push_back(std::move(*form));
  const double origin[3] = {100, 100, 100}, up[3] = {0, 0, 1};
  ShapeHandle far(static_cast<std::uint32_t>(occt_make_cylinder(origin, up, 5, 10)));
  ASSERT_TRUE(far) << occt_last_error();
  const auto trial = cut_every_body(bodies, far);
  ASSERT_TRUE(trial);
  EXPECT_FALSE(trial->bites) << "removed " << trial->removed;
  EXPECT_NEAR(trial->removed, 0, 1e-9);
}

std::string cold(const std::string& doc) { return build_rebuild_bundle(doc, nullptr).value(); }

void fill_table_past_its_cap() {
  const std::vector<std::uint8_t> open{1, 1, 1, 1};
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0), knots.SetValue(2, 1);
  TColStd_Array1OfInteger mults(1, 2);
  mults.SetValue(1, 4), mults.SetValue(2, 4);
  for (int i = 0; i < 30001; ++i) {
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c) poles.SetValue(r, c, gp_Pnt(r, c, i));
    kernel::register_form_surface(new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3), 1, 1, open);
  }
}

TEST(FormRebuildCache, KeptFormStatesGaveAnotherBundleOnceTheTableDroppedTheirSurfaces) {
  const std::string doc = form_document();
  RebuildCache cache(256.0 * 1024 * 1024);
  const std::string first = build_rebuild_bundle(doc, &cache).value();
  EXPECT_EQ(first, cold(doc));
  fill_table_past_its_cap();
  const std::string kept = build_rebuild_bundle(doc, &cache).value();
  EXPECT_GE(cache.stats().features_reused, 4u) << "the second rebuild started from the kept state";
  EXPECT_EQ(kept, first);
  EXPECT_EQ(kept, cold(doc));
  // An edit of the last form rebuilds only that feature on top of the kept ones.
  const std::string edited = R"({"features":[)" + form_feature("box", testing::box_cage(10)) + "," +
                             form_feature("creased", moved(testing::creased_box_cage(5), 40)) + "," +
                             form_feature("fan", moved(testing::fan_cage(), -40)) + "," +
                             form_feature("torus", moved(testing::torus_cage(6, 4, 12, 5), 90)) + "]}";
  fill_table_past_its_cap();
  EXPECT_EQ(build_rebuild_bundle(edited, &cache).value(), cold(edited));
}

}  // namespace
}  // namespace korvel
