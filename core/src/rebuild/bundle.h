// Framing of the rebuild bundle: header length, JSON header, space padding, body count, mesh records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

// Starts a bundle: u32 H, the H header bytes, spaces up to a multiple of 4, u32 body count.
// The buffer is reserved for `records` bytes of body records to follow (at least 1 MiB), in huge pages where
// the system gives them, so the meshes are copied in once, not again as it grows.
std::string begin_bundle(std::string_view header, uint32_t body_count, size_t records = 0);

// The bytes one body record of that blob length takes.
inline size_t body_record_size(size_t blob) { return 4 + blob; }

// Appends one body record: u32 length and the mesh blob (an empty blob writes length 0 alone).
void append_body_record(std::string& bundle, std::string_view blob);

void append_u32(std::string& out, uint32_t v);

}  // namespace korvel
