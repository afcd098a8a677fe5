// Framing of the rebuild bundle: header length, JSON header, space padding, body count, mesh records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

// Starts a bundle: u32 H, the H header bytes, spaces up to a multiple of 4, u32 body count.
// The buffer is reserved at 1 MiB up front since meshes follow.
std::string begin_bundle(std::string_view header, uint32_t body_count);

// Appends one body record: u32 length and the mesh blob (an empty blob writes length 0 alone).
void append_body_record(std::string& bundle, std::string_view blob);

void append_u32(std::string& out, uint32_t v);

}  // namespace korvel
