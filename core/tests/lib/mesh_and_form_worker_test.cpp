// Meshes and form cages that made wrong bodies reported as done (a solid of the wrong volume, an invalid one,
// one of no volume, a surface for a closed cage), sent to the kernel worker: each is now the right solid or
// refused with a text that says what is wrong. And a Mesh to Solid past the time limit fails alone, with the
// limit's text, while the rest of the rebuild stands and the same worker serves on.
#include <gtest/gtest.h>

#include <string>

#include "json.h"
#include "kernel/occt.h"
#include "kernel_worker.h"
#include "mesh_docs.h"
#include "rebuild/rebuild.h"
#include "worker_rebuild.h"

namespace korvel {
namespace {

using testing::kMeshSolidFeature;
using testing::mesh_document;
using testing::sphere_mesh;
using testing::TestMesh;

// What the bundle's summary says of one feature and of the bodies.
struct Told {
  std::string error;    // empty: the feature was built
  std::string warning;  // empty: none
  std::vector<double> volumes;
};

Told told(const Reply& r, const std::string& feature) {
  Told out;
  EXPECT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  if (r.kind != Reply::Kind::Bytes) return out;
  auto summary = json::parse_value(testing::bundle_summary(r.body));
  EXPECT_TRUE(summary.ok()) << summary.error();
  if (!summary.ok()) return out;
  bool found = false;
  for (const Value& s : json_member(*summary, "features")->items) {
    if (json_member(s, "id")->s != feature) continue;
    found = true;
    if (const Value* e = json_member(s, "error")) out.error = e->s;
    if (const Value* w = json_member(s, "warning")) out.warning = w->s;
  }
  EXPECT_TRUE(found) << "no status of " << feature;
  for (const Value& b : json_member(*summary, "bodies")->items)
    out.volumes.push_back(json_member(b, "volume")->number());
  return out;
}

// Every solid the document's rebuild reports is valid by OpenCASCADE's checker.
void expect_valid_solids(const std::string& text) {
  auto doc = document_from_json(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  const RebuildOutput out = rebuild_document(*doc);
  for (const ShapeHandle& body : out.bodies) {
    if (occt_count_solids(body.raw()) > 0) {
      EXPECT_EQ(occt_check_valid(body.raw()), 1);
    }
  }
}

struct BodyCase {
  const char* name;
  std::string doc;
  std::string error;  // empty: the body is made
  double volume = 0;  // of the body made
  std::string warning = {};
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class WrongBodiesInTheWorker : public testing::RowsInOneWorker<BodyCase> {};

TEST_P(WrongBodiesInTheWorker, AreTheRightSolidOrRefusedWithTheirText) {
  const BodyCase& c = GetParam();
  const std::string feature = c.doc.find(R"("type":"form")") != std::string::npos ? "f1" : "ms";
  const Told got = told(testing::rebuild_in(*worker_, c.doc), feature);
  EXPECT_EQ(got.error, c.error);
  EXPECT_EQ(got.warning, c.warning);
  if (c.error.empty()) {
    ASSERT_EQ(got.volumes.size(), 1u);
    EXPECT_NEAR(got.volumes[0], c.volume, 1e-6 * c.volume);
    expect_valid_solids(c.doc);
  } else {
    EXPECT_TRUE(got.volumes.empty());
  }
  EXPECT_EQ(worker_->pid(), pid_) << "the worker stayed up";
}

std::string mesh_solid_of(const TestMesh& m) { return mesh_document(kMeshSolidFeature, m); }

// A form of one cube cage of side 2·s, centred on the origin.
std::string cube_form(double s) {
  const std::string a = std::to_string(s), b = std::to_string(-s);
  return R"({"features":[{"id":"f1","type":"form","verts":[[)" + b + "," + b + "," + b + "],[" + a + "," + b + "," + b +
         "],[" + a + "," + a + "," + b + "],[" + b + "," + a + "," + b + "],[" + b + "," + b + "," + a + "],[" + a +
         "," + b + "," + a + "],[" + a + "," + a + "," + a + "],[" + b + "," + a + "," + a +
         R"(]],"faces":[[0,3,2,1],[4,5,6,7],[0,1,5,4],[1,2,6,5],[2,3,7,6],[3,0,4,7]]}]})";
}

std::vector<BodyCase> cases() {
  std::vector<BodyCase> out;
  for (const testing::WrongSolidMesh& m : testing::wrong_solid_meshes())
    out.push_back(BodyCase{m.name, mesh_solid_of(m.mesh), m.error, m.volume, m.warning});
  // Was a surface body of volume 0.
  out.push_back(
      BodyCase{"FormCageCubeOfSide2e-6", cube_form(1e-6), "form is smaller than the modelling tolerance (0.0001 mm)"});
  // A clean closed mesh: its polyhedron's volume.
  out.push_back(BodyCase{"CleanSphereOf6240Triangles", mesh_solid_of(sphere_mesh(40)), "", sphere_mesh(40).volume()});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, WrongBodiesInTheWorker, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BodyCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// A box, then Mesh to Solid of a sphere, under a worker's time limit: the box stands whatever happens, and
// the worker is never ended for the mesh.
std::string box_then_sphere(int rings) {
  const std::string line = R"({"k":"line","a":[A],"b":[B]})";
  auto seg = [&](const char* a, const char* b) {
    std::string s = line;
    s.replace(s.find('A'), 1, a);
    s.replace(s.find('B'), 1, b);
    return s;
  };
  const std::string box = R"({"id":"s1","type":"sketch","plane":{"origin":[30,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
                          R"("geom":[],"regions":[{"loops":[[)" +
                          seg("0,0", "10,0") + "," + seg("10,0", "10,10") + "," + seg("10,10", "0,10") + "," +
                          seg("0,10", "0,0") + R"(]]}]},{"id":"e1","type":"extrude","sketch":"s1","distance":10})";
  return mesh_document(box + "," + kMeshSolidFeature, sphere_mesh(rings));
}

// The audit's case was 39,600 triangles under a limit of 3 s, which ended the worker and lost the whole
// rebuild; 159,200 triangles under 1 s run past the limit inside the feature's own work on any machine.
TEST(MeshSolidPastTheLimit, FailsAloneWithTheLimitsTextAndTheWorkerServesOn) {
  KernelWorkerOptions o;
  o.time_limit = 1;
  KernelWorker worker(o);
  worker.start();
  const int pid = worker.pid();
  const Told got = told(testing::rebuild_in(worker, box_then_sphere(200)), "ms");
  EXPECT_EQ(got.error, "stopped after running past the time limit of 1 s");
  ASSERT_EQ(got.volumes.size(), 1u);
  EXPECT_NEAR(got.volumes[0], 1000, 1e-6) << "the box stands";
  EXPECT_EQ(worker.pid(), pid) << "the worker was ended for the mesh";
}

}  // namespace
}  // namespace korvel
