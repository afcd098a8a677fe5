// The display mesh and measures of a solid of triangles, taken from its triangles in one pass: the volume,
// centre and area by the divergence theorem, the box from the corners.
#include "kernel/mesh/known_mesh.h"

#include <algorithm>
#include <limits>

namespace korvel::kernel {
namespace {

// Builds the mesh and measures of a triangle solid as its faces are fed in. The constructor
// reserves room and opens an inverted box; each add_face appends three vertices of its own, a face
// record and the edges not met before, and adds to the running sums. finish turns those sums into
// measures and moves the result out, so nothing may be added after it.
void push(std::vector<float>& out, const gp_XYZ& p) {
  out.push_back(static_cast<float>(p.X()));
  out.push_back(static_cast<float>(p.Y()));
  out.push_back(static_cast<float>(p.Z()));
}

std::array<float, 3> f3(const gp_XYZ& p) {
  return {static_cast<float>(p.X()), static_cast<float>(p.Y()), static_cast<float>(p.Z())};
}

}  // namespace

TriangleSolidMesh::TriangleSolidMesh(std::size_t faces, std::size_t edges)
    : known_(std::make_shared<KnownMesh>()), edge_slot_(edges, -1) {
  DisplayMesh& d = known_->display;
  d.positions.reserve(9 * faces);
  d.normals.reserve(9 * faces);
  d.indices.reserve(3 * faces);
  d.tri_face.reserve(faces);
  d.faces.reserve(faces);
  d.first_vertex.reserve(faces);
  d.edges.reserve(edges);
  const double inf = std::numeric_limits<double>::infinity();
  // Inverted, so that the first corner sets both the minimum and the maximum.
  known_->box = {inf, inf, inf, -inf, -inf, -inf};
}

void TriangleSolidMesh::add_face(const std::array<gp_Pnt, 3>& corners, const gp_Dir& normal,
                                 const std::array<std::uint32_t, 3>& edges, const std::array<bool, 3>& edge_backwards) {
  DisplayMesh& d = known_->display;
  const auto face = static_cast<std::uint32_t>(d.faces.size());
  const auto base = static_cast<std::uint32_t>(d.positions.size() / 3);
  if (face == 0) origin_ = corners[0].XYZ();
  d.first_vertex.push_back(static_cast<int>(base));
  gp_XYZ sum(0, 0, 0);
  for (const gp_Pnt& p : corners) {
    push(d.positions, p.XYZ());
    push(d.normals, normal.XYZ());
    sum += p.XYZ();
    for (int k = 0; k < 3; ++k) {
      // gp_Pnt counts its coordinates from 1, the box from 0.
      known_->box[k] = std::min(known_->box[k], p.Coord(k + 1));
      known_->box[k + 3] = std::max(known_->box[k + 3], p.Coord(k + 1));
    }
  }
  for (std::uint32_t k = 0; k < 3; ++k) d.indices.push_back(base + k);
  d.tri_face.push_back(face);
  FaceRecord record;
  record.type = 0;
  record.centre = f3(sum / 3);
  record.dir = f3(normal.XYZ());
  d.faces.push_back(record);

  // The body's edge order is the order in which its faces' sides first meet each edge.
  for (int k = 0; k < 3; ++k) {
    // An edge id not below the count given to the constructor throws here.
    std::int64_t& slot = edge_slot_.at(edges[k]);
    if (slot >= 0) continue;
    slot = static_cast<std::int64_t>(d.edges.size());
    // Side 2 runs from corner 2 to corner 0; with edge_backwards set, its line is written from
    // corner 0 to corner 2.
    const gp_Pnt& from = corners[edge_backwards[k] ? (k + 1) % 3 : k];
    const gp_Pnt& to = corners[edge_backwards[k] ? k : (k + 1) % 3];
    std::vector<float> line;
    push(line, from.XYZ());
    push(line, to.XYZ());
    d.edges.push_back(std::move(line));
  }

  const gp_XYZ a = corners[0].XYZ() - origin_, b = corners[1].XYZ() - origin_, c = corners[2].XYZ() - origin_;
  // Six times the signed volume of the tetrahedron from origin_ to this face, whose centroid lies
  // at (a + b + c) / 4. Corners at the three unit points give det 1, so volume 1/6 and centre 1/4
  // on each axis.
  const double det = a.Dot(b.Crossed(c));
  six_volume_ += det;
  moment_ += (a + b + c) * (det / 4);
  twice_area_ += (b - a).Crossed(c - a).Modulus();
}

KnownMeshPtr TriangleSolidMesh::finish() {
  std::array<double, 5>& m = known_->mass;
  m[0] = six_volume_ / 6;
  m[1] = twice_area_ / 2;
  // A sum of zero has no centre to divide out, so the origin of coordinates is reported.
  const gp_XYZ centre = six_volume_ != 0 ? origin_ + moment_ / six_volume_ : gp_XYZ(0, 0, 0);
  m[2] = centre.X();
  m[3] = centre.Y();
  m[4] = centre.Z();
  // Without faces the box would still hold the infinities.
  if (known_->display.faces.empty()) known_->box = {};
  return std::move(known_);
}

}  // namespace korvel::kernel
