// The freeform body binding.
#include "occt/form.h"

#include <limits>

#include "kernel/base/large_buffer.h"
#include "kernel/occt_form.h"

namespace korvel {

// Turns checked patch grids into the parallel arrays the kernel layer reads, and owns the body it
// sews from them. Nothing in the arrays marks where a patch ends: the span counts tell how many
// poles and flags belong to each, so every array must keep the order of the patches. Both
// overloads share the checks and the call, and differ in whether the patches keep their poles.
std::vector<std::int32_t> collect_form_dims(const std::vector<FormPatch>& patches) {
  std::vector<std::int32_t> dims;
  dims.reserve(2 * patches.size());
  for (const FormPatch& p : patches) {
    dims.push_back(static_cast<std::int32_t>(p.u));
    dims.push_back(static_cast<std::int32_t>(p.v));
  }
  return dims;
}

std::vector<double> flatten_form_poles(const std::vector<FormPatch>& patches) {
  std::size_t n = 0;
  for (const FormPatch& p : patches) n += p.poles.size();
  std::vector<double> out;
  out.reserve(3 * n);
  for (const FormPatch& p : patches)
    for (const auto& q : p.poles) out.insert(out.end(), q.begin(), q.end());
  return out;
}

std::vector<std::uint8_t> collect_form_span_flags(const std::vector<FormPatch>& patches) {
  std::vector<std::uint8_t> out;
  // A vector of bool packs its bits and has no plain array to point at, so each flag becomes one
  // byte.
  for (const FormPatch& p : patches)
    for (bool f : p.flags) out.push_back(f ? 1 : 0);
  return out;
}

namespace {

// The patches checked and handed to the kernel layer, their poles flattened by `flatten` last.
template <class Flatten>
Result<ShapeHandle> form_solid(const std::vector<FormPatch>& patches, double tolerance, const Flatten& flatten) {
  if (patches.empty()) return fail("form has no faces");
  // There are two span counts per patch, so half the int range keeps both the patch count and the
  // length of dims within int.
  if (patches.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) return fail("form is too large");
  // The kernel layer reads as many poles and flags as the spans say: they must be there.
  constexpr std::uint32_t kMaxSpans = 1 << 14;
  for (const FormPatch& p : patches) {
    if (p.u < 1 || p.v < 1 || p.u > kMaxSpans || p.v > kMaxSpans)
      return fail("form patch has an invalid number of spans");
    // A patch with u = 2 and v = 1 needs 7 * 4 = 28 poles and 2 * 3 = 6 flags. The span limit
    // above keeps 3 * u + 1 within 32 bits, and the product is taken in size_t.
    if (p.poles.size() != std::size_t{3 * p.u + 1} * (3 * p.v + 1) || p.flags.size() != 2 * std::size_t{p.u + p.v})
      return fail("form patch poles do not match its spans");
  }
  const auto dims = collect_form_dims(patches);
  const auto flags = collect_form_span_flags(patches);
  std::vector<int> origins;
  origins.reserve(patches.size());
  for (const FormPatch& p : patches) origins.push_back(static_cast<int>(p.origin));
  // Flattening may empty the patches, so it comes after every check: a refused form still has its
  // poles.
  const std::vector<double> poles = flatten();
  return adopt_handle(
      occt_form(static_cast<int>(patches.size()), dims.data(), poles.data(), flags.data(), origins.data(), tolerance));
}

}  // namespace

Result<ShapeHandle> make_form_solid(const std::vector<FormPatch>& patches, double tolerance) {
  return form_solid(patches, tolerance, [&] { return flatten_form_poles(patches); });
}

Result<ShapeHandle> make_form_solid(std::vector<FormPatch>&& patches, double tolerance) {
  // Each patch's poles go as soon as they are flattened, so the kernel's work reuses their memory.
  return form_solid(patches, tolerance, [&] {
    std::size_t n = 0;
    for (const FormPatch& p : patches) n += p.poles.size();
    std::vector<double> out;
    reserve_large(out, 3 * n);
    for (FormPatch& p : patches) {
      for (const auto& q : p.poles) out.insert(out.end(), q.begin(), q.end());
      // Swapping with an empty vector gives the memory back, where clear() would keep the
      // capacity. The patch keeps its span counts without poles, so passing it in again fails the
      // pole check.
      std::vector<std::array<double, 3>>().swap(p.poles);
    }
    return out;
  });
}

}  // namespace korvel
