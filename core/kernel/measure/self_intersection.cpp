// The self-intersection check of a body, kept apart from the soundness check, which costs far less.
#include "kernel/measure/self_intersection.h"

#include <BOPAlgo_ArgumentAnalyzer.hxx>

#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {

bool runs_through_itself(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return false;
  BOPAlgo_ArgumentAnalyzer analyzer;
  analyzer.SetShape1(shape);
  analyzer.SelfInterMode() = true;
  analyzer.Perform(thread_progress());
  return analyzer.HasFaulty();
}

}  // namespace korvel::kernel

using namespace korvel::kernel;

extern "C" int occt_self_intersects(int shape) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    return runs_through_itself(s) ? 1 : 0;
  });
}
