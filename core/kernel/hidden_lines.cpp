// The hidden-line projection entry; the drawings' projection replaces this body.
#include "kernel/guard.h"
#include "kernel/occt.h"
#include "kernel/registry.h"

using namespace korvel::kernel;

extern "C" int occt_hidden_lines(int shape, const double[3], const double[3], double, std::uint8_t** out,
                                 std::size_t* out_len) {
  return guarded(0, [&] {
    *out = nullptr;
    *out_len = 0;
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    set_last_error("hidden-line projection is not available in this build");
    return 0;
  });
}
