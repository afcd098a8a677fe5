// The rebuild bundle's byte layout; all integers little-endian.
#include "rebuild/bundle.h"

#include <algorithm>

#include "kernel/base/large_buffer.h"

namespace korvel {

// Frames a bundle as length-prefixed pieces, writing integers byte by byte through shifts so the
// layout does not depend on the machine's byte order.
void append_u32(std::string& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  out.append(b, 4);
}

std::string begin_bundle(std::string_view header, uint32_t body_count, size_t records) {
  std::string out;
  reserve_large(out, std::max<size_t>(1u << 20, header.size() + 16 + records));
  append_u32(out, static_cast<uint32_t>(header.size()));
  out.append(header);
  // A 5-byte header makes 9 bytes with its length word, so 3 spaces follow; the outer % 4 adds
  // none when already aligned.
  out.append((4 - out.size() % 4) % 4, ' ');
  append_u32(out, body_count);
  return out;
}

void append_body_record(std::string& bundle, std::string_view blob) {
  append_u32(bundle, static_cast<uint32_t>(blob.size()));
  bundle.append(blob);
}

}  // namespace korvel
