// The `rebuild` command's body: document text in, rebuild bundle out.
#include <algorithm>
#include <cmath>

#include "occt/bindings.h"
#include "rebuild/apply.h"
#include "rebuild/bundle.h"
#include "rebuild/rebuild.h"

namespace korvel {

double display_deflection(const std::optional<std::array<double, 6>>& box) {
  double l = 0.06;
  if (box) {
    const double dx = (*box)[3] - (*box)[0], dy = (*box)[4] - (*box)[1], dz = (*box)[5] - (*box)[2];
    l = 0.0006 * std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return std::min(0.5, std::max(0.002, l));
}

namespace {
constexpr double kAngularDeflection = 0.35;
}  // namespace

Result<std::string> build_rebuild_bundle(std::string_view doc_text) {
  auto doc = document_from_json(doc_text);
  if (!doc) return fail("document error: " + doc.error());
  RebuildOutput out = rebuild_document(*doc, 0);
  const double linear = display_deflection(bodies_box(out.bodies));

  auto header = write_summary(out.features, out.infos, out.flat);
  if (!header) return std::move(header).take_error();  // the bodies release themselves with `out`
  std::string bundle = begin_bundle(*header, static_cast<uint32_t>(out.bodies.size()));
  for (const auto& body : out.bodies) {
    auto blob = tessellate_shape(body, linear, kAngularDeflection);
    append_body_record(bundle, blob ? std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size())
                                    : std::string_view());
  }
  for (auto& body : out.bodies) body.reset();
  return bundle;
}

}  // namespace korvel
