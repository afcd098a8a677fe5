// Answers kept by the shape they answer for (its surface or faces, place and side), bounded in number.
#pragma once

#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace korvel::kernel {

struct ShapeHash {
  std::size_t operator()(const TopoDS_Shape& s) const {
    return static_cast<std::size_t>(TopTools_ShapeMapHasher::HashCode(s, 0x7fffffff));
  }
};
struct SameShape {
  bool operator()(const TopoDS_Shape& a, const TopoDS_Shape& b) const { return a.IsEqual(b); }
};
template <class Value>
using ShapeMap = std::unordered_map<TopoDS_Shape, Value, ShapeHash, SameShape>;

// The key keeps the shape alive: a key's memory cannot be taken by another shape while its answer is kept. Past
// `most` shapes the answers kept go, whatever rebuild keeps them: they only save time.
template <class Answer>
struct KeptByShape {
  std::mutex lock;
  ShapeMap<Answer> answers;
  // The shapes answered since `added` was last emptied, so that a prune looks at those alone.
  std::vector<TopoDS_Shape> added;
  const std::size_t most;

  explicit KeptByShape(std::size_t most_kept) : most(most_kept) {}

  template <class Work>
  Answer get(const TopoDS_Shape& shape, Work work) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      if (const auto it = answers.find(shape); it != answers.end()) return it->second;
    }
    const Answer answer = work();
    const std::lock_guard<std::mutex> hold(lock);
    if (answers.size() >= most) {
      answers.clear();
      added.clear();
    }
    if (answers.emplace(shape, answer).second) added.push_back(shape);
    return answer;
  }
  // Drops every answer; the shapes they kept alive go outside the lock.
  void forget() {
    ShapeMap<Answer> gone;
    std::vector<TopoDS_Shape> gone_too;
    const std::lock_guard<std::mutex> hold(lock);
    gone.swap(answers);
    gone_too.swap(added);
  }
};

}  // namespace korvel::kernel
