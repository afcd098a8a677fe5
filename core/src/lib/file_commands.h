// The file commands: whole files read and written by path, saves made atomic.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/utf8.h"

namespace korvel {

// Errors read "<path>: <system error text> (os error <errno>)", the path exactly as given; the number
// lets the page tell a refused write from a missing folder or a full disk without reading the words.
// The reads never wait on anything but the disk: a path that is not a regular file (a pipe, a device, a
// socket) is refused at once ("<path> is not a regular file"), and so is a file past the read's limit
// ("<path> is larger than the 512 MB a document can be"), before anything is read.
struct ReadLimit {
  std::uint64_t bytes;
  std::string_view text;  // what the limit is, after "is larger than the "
};
// A document travels to the page as one JSON string, which a page's script engine holds up to about 512 MB.
inline constexpr ReadLimit kLoadTextLimit{std::uint64_t(512) << 20, "512 MB a document can be"};
// Whole files for the page's own readers (mesh imports, the STEP check), which take far less.
inline constexpr ReadLimit kLoadBytesLimit{std::uint64_t(1) << 30, "1 GB a file read whole can be"};
Result<std::string> load_text(const std::string& path);  // refuses data that is not valid UTF-8
Result<std::string> load_bytes(const std::string& path);
Result<void> save_text(const std::string& path, std::string_view text);
// Decodes completely before touching the file: a decoding failure answers the decoder's text alone.
Result<void> save_base64(const std::string& path, std::string_view data);

// A last look at the target before the new file replaces it, and what was written.
struct ReplaceCheck {
  // Called with the target's path (a symlink's target) just before the rename; false keeps the target as it
  // is and the new file is thrown away.
  std::function<bool(const std::string& target)> may_replace;
  bool kept = false;       // may_replace said no: nothing was written
  struct stat written {};  // the new file's status, once it stands at the target
};

// Writes a temporary file beside the target, flushes it to disk and renames it over the target, so a
// failed save leaves the old file as it was. Keeps the old file's permissions; writes through a symlink.
Result<void> write_file_atomic(const std::string& path, std::string_view bytes, ReplaceCheck* check = nullptr);

// Strict standard Base64: the "+/" alphabet, canonical "=" padding, no white space.
Result<std::string> base64_decode(std::string_view data);

// The system's text for an errno value followed by " (os error N)".
std::string os_error_text(int err);

}  // namespace korvel
