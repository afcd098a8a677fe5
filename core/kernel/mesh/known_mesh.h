// Bodies whose display mesh and measures are known from how they were made, so a rebuild neither meshes
// nor integrates their faces again. The knowledge belongs to the one shape it was made with: a shape made
// from it (moved, cut, filleted) is meshed and measured like any other.
#pragma once

#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/mesh/display_mesh.h"

namespace korvel::kernel {

// A display mesh that depends on the deflection it is asked for: made on request at that deflection and kept
// for the next request at the same one, never served for another.
class DeflectedMesh {
 public:
  virtual ~DeflectedMesh() = default;
  // Null when it cannot be made at that deflection; the body is then meshed from its faces.
  virtual std::shared_ptr<const DisplayMesh> at(double linear, double angular) const = 0;
};

struct KnownMesh {
  // The mesh the tessellation would write at any deflection: the body's faces are flat triangles and its
  // edges straight, so nothing of it depends on the deflection. Unused when `deflected` is set.
  DisplayMesh display;
  std::shared_ptr<const DeflectedMesh> deflected;
  std::array<double, 5> mass{};  // volume, area, centre x, y, z
  std::array<double, 6> box{};   // xmin, ymin, zmin, xmax, ymax, zmax
};
using KnownMeshPtr = std::shared_ptr<const KnownMesh>;

// Collects a closed solid of triangular planar faces, face by face in the body's face order.
class TriangleSolidMesh {
 public:
  TriangleSolidMesh(std::size_t faces, std::size_t edges);

  // One face: its corners counter-clockwise seen from outside, its outward normal, and per side k (corner k
  // to k + 1) the side's edge and whether that edge's curve runs from corner k + 1 to corner k.
  void add_face(const std::array<gp_Pnt, 3>& corners, const gp_Dir& normal, const std::array<std::uint32_t, 3>& edges,
                const std::array<bool, 3>& edge_backwards);

  KnownMeshPtr finish();

 private:
  std::shared_ptr<KnownMesh> known_;
  std::vector<std::int64_t> edge_slot_;  // per edge id, its place in the body's edge order (-1: not met yet)
  gp_XYZ origin_;                        // the first corner: sums taken about it lose less to rounding
  double six_volume_ = 0, twice_area_ = 0;
  gp_XYZ moment_{0, 0, 0};
};

}  // namespace korvel::kernel
