// The faces' shares of their solids' volume and area kept between rebuilds, and the bodies whose faces keep them.
#pragma once

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "kernel/measure/kept_by_shape.h"
#include "kernel/measure/measures.h"

namespace korvel::kernel {

// A share is kept by its face (place and side too), so that a face met again (the same face of a body a later
// feature changed elsewhere) is not integrated again. The shares stay only for the faces of the bodies last given to
// keep_only_of: those the rebuild caches' states hold.
class FaceShares {
 public:
  // The face's share, kept or worked out by `work` and kept.
  template <class Work>
  FaceShare get(const TopoDS_Face& face, Work work) {
    return shares_.get(face, work);
  }

  // Drops the kept shares of every face but those of the bodies (the faces as the bodies hold them).
  void keep_only_of(const std::vector<TopoDS_Shape>& bodies);
  // How many shares are kept: of the shape's faces, or in all when `of` is null.
  std::size_t count(const TopoDS_Shape* of);
  // Every kept share with its face.
  std::vector<std::pair<TopoDS_Shape, FaceShare>> all();

 private:
  KeptByShape<FaceShare> shares_{200000};
  // The bodies whose faces keep their shares, each with its faces as it holds them (place and side composed, as an
  // explorer of a body gives them), and how many of those bodies hold each face. Kept from one prune to the next, so
  // a prune explores only the bodies new since the last and looks only at the faces let go and the shares added
  // since.
  std::mutex held_lock_;
  ShapeMap<std::vector<TopoDS_Shape>> bodies_;
  ShapeMap<int> faces_;
};

}  // namespace korvel::kernel
