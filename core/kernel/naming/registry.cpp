// The shape registry and the flat entries that manage handles and buffers.
#include "kernel/naming/registry.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "kernel/occt.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/guard.h"

namespace korvel::kernel {
namespace {

struct Registry {
  std::mutex mutex;
  std::int64_t next_id = 1;
  std::unordered_map<int, TopoDS_Shape> shapes;
  std::unordered_map<int, Names> names;         // only the shapes that have names
  std::unordered_map<int, KnownMeshPtr> known;  // only the shapes whose mesh is known
};

// Built on first use, after OpenCASCADE's own statics, so it is destroyed before them at exit.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

bool registry_get(int id, TopoDS_Shape& out) {
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    auto it = r.shapes.find(id);
    if (it != r.shapes.end()) {
      out = it->second;
      return true;
    }
  }
  set_last_error("invalid shape handle");
  return false;
}

int registry_put(const TopoDS_Shape& shape, Names names) { return registry_put(shape, std::move(names), nullptr); }

int registry_put(const TopoDS_Shape& shape, Names names, KnownMeshPtr known) {
  if (shape.IsNull()) {
    set_last_error("operation produced an empty shape");
    return 0;
  }
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Ids are never reused, so a process that has issued every positive 32-bit id can store no more.
  if (r.next_id > std::numeric_limits<int>::max()) {
    set_last_error("no shape handles left");
    return 0;
  }
  const int id = static_cast<int>(r.next_id++);
  r.shapes.emplace(id, shape);
  if (names && !names->map.IsEmpty() && naming_enabled()) r.names.emplace(id, std::move(names));
  if (known) r.known.emplace(id, std::move(known));
  return id;
}

void registry_erase(int id) {
  Registry& r = registry();
  // Taken out under the lock and let go after it: freeing a large body's shapes, names and mesh takes most of a
  // second, and every other thread's lookup would wait for it.
  TopoDS_Shape shape;
  Names names;
  KnownMeshPtr known;
  {
    std::lock_guard lock(r.mutex);
    if (auto it = r.shapes.find(id); it != r.shapes.end()) {
      shape = std::move(it->second);
      r.shapes.erase(it);
    }
    if (auto it = r.names.find(id); it != r.names.end()) {
      names = std::move(it->second);
      r.names.erase(it);
    }
    if (auto it = r.known.find(id); it != r.known.end()) {
      known = std::move(it->second);
      r.known.erase(it);
    }
  }
}

void registry_set_names(int id, Names names) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (!r.shapes.count(id)) return;
  if (names && !names->map.IsEmpty() && naming_enabled())
    r.names.insert_or_assign(id, std::move(names));
  else
    r.names.erase(id);
}

void registry_set_known(int id, KnownMeshPtr known) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (!r.shapes.count(id)) return;
  if (known)
    r.known.insert_or_assign(id, std::move(known));
  else
    r.known.erase(id);
}

Names registry_names(int id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.names.find(id);
  return it == r.names.end() ? nullptr : it->second;
}

KnownMeshPtr registry_known(int id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.known.find(id);
  return it == r.known.end() ? nullptr : it->second;
}

bool registry_get_named(int id, NamedInput& out) {
  if (!registry_get(id, out.shape)) return false;
  out.names = registry_names(id);
  return true;
}

std::size_t registry_size() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.shapes.size();
}

}  // namespace korvel::kernel

using namespace korvel::kernel;

extern "C" int occt_copy_handle(int shape) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    return registry_put(s, registry_names(shape), registry_known(shape));
  });
}

extern "C" int occt_named_copy(int shape, const char* prefix) {
  return guarded(0, [&] {
    NamedInput in;
    if (!registry_get_named(shape, in)) return 0;
    return registry_put(in.shape, prefixed_names(in.shape, in.names, prefix ? prefix : ""), registry_known(shape));
  });
}

// Releases run from destructors between a failing call and the reading of its text, so they leave it alone;
// and they are no modelling work: a release inside an operation past its time limit still lets go.
extern "C" void occt_release(int shape) {
  try {
    registry_erase(shape);
  } catch (...) {
  }
}

extern "C" void occt_free(void* buffer) { std::free(buffer); }

extern "C" int occt_registry_count() { return static_cast<int>(registry_size()); }
