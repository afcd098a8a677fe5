// The kept fillets and chamfers: found again by their whole input, pruned to the bodies the rebuild caches hold.
#include "kernel/blend/kept_blends.h"

#include <algorithm>
#include <iterator>

#include "kernel/naming/name_watch.h"
#include "kernel/naming/registry.h"

namespace korvel::kernel {

bool BlendInput::operator==(const BlendInput& o) const {
  return kind == o.kind && body.IsEqual(o.body) && names == o.names && size == o.size && naming == o.naming &&
         std::equal(edges.begin(), edges.end(), o.edges.begin(), o.edges.end(),
                    [](const TopoDS_Shape& a, const TopoDS_Shape& b) { return a.IsEqual(b); });
}

bool KeptBlends::find(const BlendInput& in, TopoDS_Shape& shape, Names& names) {
  if (watching_names_given_twice()) return false;
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Entry& e) { return e.in == in; });
  if (it == kept_.end()) return false;
  shape = it->shape;
  names = it->names;
  ++taken_;
  // The last one asked for goes last out.
  std::rotate(kept_.begin(), it, std::next(it));
  return true;
}

void KeptBlends::keep(BlendInput in, int built) {
  Entry e{std::move(in), {}, registry_names(built)};
  if (built == 0 || !registry_get(built, e.shape)) return;
  std::deque<Entry> gone;  // lets its shapes go outside the lock
  std::lock_guard lock(mutex_);
  kept_.push_front(std::move(e));
  if (kept_.size() > kKept) {
    gone.push_back(std::move(kept_.back()));
    kept_.pop_back();
  }
}

void KeptBlends::keep_only_on(int count, const int* bodies) {
  std::vector<TopoDS_Shape> built_on;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : kept_) built_on.push_back(e.in.body);
  }
  // The blends are most often on the bodies of the states kept last, which come last: the search stops once
  // every blend's body is found.
  std::vector<bool> held(built_on.size(), false);
  std::size_t found = 0;
  for (int i = count; i-- > 0 && found < built_on.size();) {
    TopoDS_Shape body;
    if (!registry_get(bodies[i], body)) continue;
    for (std::size_t k = 0; k < built_on.size(); ++k)
      if (!held[k] && built_on[k].IsEqual(body)) {
        held[k] = true;
        ++found;
      }
  }
  const auto is_held = [&](const TopoDS_Shape& body) {
    for (std::size_t k = 0; k < built_on.size(); ++k)
      if (held[k] && built_on[k].IsEqual(body)) return true;
    return false;
  };
  std::deque<Entry> gone;  // lets its shapes go outside the lock
  std::lock_guard lock(mutex_);
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (is_held(it->in.body)) {
      ++it;
      continue;
    }
    gone.push_back(std::move(*it));
    it = kept_.erase(it);
  }
}

std::pair<int, long long> KeptBlends::count() {
  std::lock_guard lock(mutex_);
  return {static_cast<int>(kept_.size()), taken_};
}

}  // namespace korvel::kernel
