// The kept faces' shares and their pruning to the faces of the bodies the rebuild caches hold.
#include "kernel/measure/face_shares.h"

#include <TopExp_Explorer.hxx>

#include <iterator>

namespace korvel::kernel {

void FaceShares::keep_only_of(const std::vector<TopoDS_Shape>& bodies) {
  ShapeMap<char> now;
  for (const TopoDS_Shape& body : bodies)
    if (!body.IsNull()) now.emplace(body, 0);
  ShapeMap<std::vector<TopoDS_Shape>> bodies_gone;
  std::vector<TopoDS_Shape> let_go, added;
  ShapeMap<FaceShare> gone;
  const std::lock_guard<std::mutex> hold_faces(held_lock_);
  for (auto it = bodies_.begin(); it != bodies_.end();) {
    if (now.count(it->first) != 0) {
      ++it;
      continue;
    }
    for (const TopoDS_Shape& face : it->second) {
      const auto f = faces_.find(face);
      if (--f->second == 0) {
        let_go.push_back(face);
        faces_.erase(f);
      }
    }
    auto next = std::next(it);
    bodies_gone.insert(bodies_.extract(it));
    it = next;
  }
  for (const auto& [body, unused] : now) {
    if (bodies_.count(body) != 0) continue;
    std::vector<TopoDS_Shape> faces;
    for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
      faces.push_back(ex.Current());
      ++faces_[ex.Current()];
    }
    bodies_.emplace(body, std::move(faces));
  }
  {
    const std::lock_guard<std::mutex> hold(shares_.lock);
    added.swap(shares_.added);
    if (faces_.empty()) {
      gone.swap(shares_.answers);
    } else {
      // Every share kept before this prune is of a face held then: only those let go since and the shares added
      // since can be of a face no body holds now.
      for (const std::vector<TopoDS_Shape>* list : {&let_go, &added})
        for (const TopoDS_Shape& face : *list) {
          if (faces_.count(face) != 0) continue;
          if (const auto it = shares_.answers.find(face); it != shares_.answers.end())
            gone.insert(shares_.answers.extract(it));
        }
    }
  }
  // `gone`, the bodies let go and their faces go here, outside the kept shares' lock.
}

std::size_t FaceShares::count(const TopoDS_Shape* of) {
  const std::lock_guard<std::mutex> hold(shares_.lock);
  if (of == nullptr) return shares_.answers.size();
  std::size_t n = 0;
  for (TopExp_Explorer ex(*of, TopAbs_FACE); ex.More(); ex.Next()) n += shares_.answers.count(ex.Current());
  return n;
}

std::vector<std::pair<TopoDS_Shape, FaceShare>> FaceShares::all() {
  const std::lock_guard<std::mutex> hold(shares_.lock);
  return {shares_.answers.begin(), shares_.answers.end()};
}

}  // namespace korvel::kernel
