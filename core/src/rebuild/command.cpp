// The `rebuild` command's body: document text in, rebuild bundle out.
#include <algorithm>
#include <cmath>

#include "kernel/base/tolerances.h"
#include "occt/bindings.h"
#include "rebuild/apply.h"
#include "rebuild/bundle.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_cache.h"

namespace korvel {

// Turns document text into a bundle: the text is decoded and rebuilt, the box round the bodies
// sets one mesh deflection, and each body's mesh is framed behind the summary. A document that
// does not decode or a summary that cannot be written ends it with an error, while a body that
// cannot be meshed does not.
double display_deflection_for_diagonal(std::optional<double> diagonal) {
  namespace t = tolerance;
  if (!diagonal) return t::kDisplayDeflectionDefault;
  const double usual =
      std::min(t::kDisplayDeflectionMax, std::max(t::kDisplayDeflectionMin, t::kDisplayShareOfDiagonal * *diagonal));
  // The upper clamp does not bind this second share, so the deflection goes on growing with the
  // diagonal once this product passes the clamped value.
  return std::max(usual, t::kDisplayShareOfHugeDiagonal * *diagonal);
}

double display_deflection(const std::optional<std::array<double, 6>>& box) {
  if (!box) return display_deflection_for_diagonal(std::nullopt);
  // The box holds its three minima first, then its maxima; sides of 3, 4 and 12 give a diagonal of
  // 13.
  const double dx = (*box)[3] - (*box)[0], dy = (*box)[4] - (*box)[1], dz = (*box)[5] - (*box)[2];
  return display_deflection_for_diagonal(std::sqrt(dx * dx + dy * dy + dz * dz));
}

Result<std::string> build_rebuild_bundle(std::string_view doc_text, OverranFeatures overran) {
  return build_rebuild_bundle(doc_text, &process_rebuild_cache(), overran);
}

Result<std::string> build_rebuild_bundle(std::string_view doc_text, RebuildCache* cache, OverranFeatures overran) {
  auto doc = document_from_json(doc_text);
  if (!doc) return fail("document error: " + doc.error());
  RebuildOutput out = cache ? rebuild_document_cached(*doc, *cache, overran) : rebuild_document(*doc, 0, overran);
  const double linear = display_deflection(bodies_box(out.bodies));
  const MeshReuse reuse = cache ? MeshReuse::kept : MeshReuse::fresh;

  auto header = write_summary(out.features, out.infos, out.flat, out.flat_error);
  if (!header) return std::move(header).take_error();  // the bodies release themselves with `out`
  // The blobs stay in the kernel's buffers until the bundle, sized for all of them, takes each in one copy.
  std::vector<KernelBuffer> blobs;
  blobs.reserve(out.bodies.size());
  size_t records = 0;
  for (const auto& body : out.bodies) {
    auto blob = tessellate_shape_buffer(body, linear, tolerance::kDisplayAngular, reuse);
    // A failed mesh becomes an empty blob, so the records still match the body count and order
    // written in the bundle.
    blobs.push_back(blob ? std::move(*blob) : KernelBuffer());
    records += body_record_size(blobs.back().size());
  }
  std::string bundle = begin_bundle(*header, static_cast<uint32_t>(out.bodies.size()), records);
  for (KernelBuffer& blob : blobs) {
    append_body_record(bundle, std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    // Each blob is released once copied, so the meshes are not all held twice until the end.
    blob.reset();
  }
  for (auto& body : out.bodies) body.reset();
  return bundle;
}

}  // namespace korvel
