// Fuzz target: the kernel-document and assembly-request readers must answer every input with a record or
// one positioned error text, never a crash, a hang or an error without a position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/document.h"
#include "model/requests.h"

namespace {

bool positioned(const std::string& e) {
  auto at = e.rfind(" at line ");
  if (at == std::string::npos) return false;
  return e.find(" column ", at) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = korvel::document_from_json(text);
  if (!doc.ok() && !positioned(doc.error())) std::abort();
  auto req = korvel::assembly_request_from_json(text);
  if (!req.ok() && !positioned(req.error())) std::abort();
  return 0;
}
