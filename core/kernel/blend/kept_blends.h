// The last few fillets and chamfers built, kept with everything their solid and names were made from, so the same
// blend asked again gives the solid and names built the first time.
#pragma once

#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "kernel/naming/naming.h"

namespace korvel::kernel {

// A fillet or chamfer with everything its solid and names are made from: the body (its shapes shared, not
// equal copies), the names it carries, the edges in the order given, the size and the naming settings.
struct BlendInput {
  enum class Kind { fillet, chamfer } kind;
  TopoDS_Shape body;
  Names names;
  std::vector<TopoDS_Shape> edges;
  double size;
  NamingSettings naming;
  bool operator==(const BlendInput& o) const;
};

// The rebuild states kept between rebuilds share their bodies' shapes, so the same blend on the same body comes up
// again whenever two rebuilds differ only after it, or only in how a pick found the same edges; it then takes the
// solid and names built the first time, which a new build would make again (the blend builders are deterministic
// and run one at a time). The entries hold their shapes, so a body's shapes are never freed and reused for another
// while an entry names them. Past a rebuild, only blends on bodies that kept rebuild states hold stay
// (keep_only_on), so they hold no memory of their own.
class KeptBlends {
 public:
  // The solid and names kept for this input; false when none is kept, or while the watch on names given twice is
  // on (the names are then given afresh, so that the watch sees them).
  bool find(const BlendInput& in, TopoDS_Shape& shape, Names& names);
  // Keeps the result `built` (a handle; 0 keeps nothing) of this input, the oldest kept going past a few.
  void keep(BlendInput in, int built);
  // Forgets every blend but those built on one of the bodies given by their handles; a handle no longer held is
  // passed over.
  void keep_only_on(int count, const int* bodies);
  // How many are kept, and how many times one was given in place of a new build.
  std::pair<int, long long> count();

 private:
  struct Entry {
    BlendInput in;
    TopoDS_Shape shape;
    Names names;
  };
  // Enough for the rebuilds on every core to find their last blend again.
  static constexpr std::size_t kKept = 8;
  std::mutex mutex_;
  std::deque<Entry> kept_;
  long long taken_ = 0;
};

}  // namespace korvel::kernel
